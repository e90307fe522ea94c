/*
 * These tests fix the exact text settings_to_json writes and the values and refusals
 * settings_from_value gives for a parsed object. The checks run in both directions: the default
 * record against a literal text, that text back to an equal record, and single keys for their
 * types, ranges and null handling. The writer comparisons are on text, so key order, spacing and
 * number form are all part of what is held fixed.
 */
#include "state/settings.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

// A text that does not parse marks the test as failed and yields a null value, so the caller
// carries on without dereferencing an empty result.
json::Value parsed(std::string_view text)
{
    auto v = json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : json::Value();
}

// The adjacent raw literals join into one string without a break. A new or moved key has to be
// changed here at the same position as in the writer, since the comparison is byte for byte.
constexpr std::string_view DEFAULT_SETTINGS_TEXT =
    R"({"theme":"system","accent":"#7c5cff","sidebar":"expanded","sidebarWidth":232,"iconSize":"normal",)"
    R"("hibernateAfterMinutes":30,"maxBackground":5,"checkAsleepMinutes":0,"hardwareAcceleration":true,)"
    R"("notifications":true,"dnd":false,"darkPagesForNew":false,"uiZoom":1.0,"muteAll":false,)"
    R"("notificationPreviews":true,"notificationSound":true,"dockBadge":true,"flashTaskbar":true,)"
    R"("closeToTray":true,"startMinimized":false,"launchAtLogin":false,"navBar":true,"showDisabled":true,)"
    R"("quietHours":null,"dndUntil":null,"downloadDir":null,"askWhereToSave":false,"openLinksInServices":true,)"
    R"("lock":null,"lockAfterMinutes":0,"lockOnSessionLock":false,"lockHello":false,"defaultsRev":3,)"
    R"("systemAccent":false,"spellLanguages":[],"autoUpdate":true,"extensionsOn":false,"extensions":[],)"
    R"("disabledKeys":[],"keyMap":{}})";

TEST(Settings, DefaultRecordText)
{
    EXPECT_EQ(settings_to_json(settings_default()), DEFAULT_SETTINGS_TEXT);
}

// A missing key takes its default, except defaultsRev, which reads as 0 and not 3. A stored object
// that never had a revision thus stays distinguishable from a fresh default record.
TEST(Settings, EmptyObjectReadsDefaultsWithRevisionZero)
{
    auto s = settings_from_value(json::Value::object());
    ASSERT_TRUE(s);
    Settings want = settings_default();
    want.defaults_rev = 0;
    EXPECT_EQ(*s, want);
    EXPECT_NE(settings_to_json(*s).find(R"("defaultsRev":0,)"), std::string::npos);
}

TEST(Settings, DefaultTextReadsBackToTheDefaultRecord)
{
    auto s = settings_from_value(parsed(DEFAULT_SETTINGS_TEXT));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(*s, settings_default());
}

TEST(Settings, StrictReaderReasons)
{
    struct Case {
        std::string_view object;
        std::string_view reason;
    };
    // The reasons separate a wrong type from a value out of range: 232.0 is refused as floating
    // point although it is whole, while -5 and 4294967296, one above the largest 32-bit value, are
    // integers that do not fit.
    const Case cases[] = {
        {R"({"sidebarWidth":232.0})", "invalid type: floating point `232.0`, expected u32"},
        {R"({"lockAfterMinutes":-5})", "invalid value: integer `-5`, expected u32"},
        {R"({"maxBackground":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"dnd":null})", "invalid type: null, expected a boolean"},
        {R"({"theme":null})", "invalid type: null, expected a string"},
        {R"({"uiZoom":null})", "invalid type: null, expected f64"},
        {R"({"dndUntil":"soon"})", "invalid type: string \"soon\", expected u64"},
        {R"({"downloadDir":5})", "invalid type: integer `5`, expected a string"},
        {R"({"spellLanguages":null})", "invalid type: null, expected a sequence"},
        {R"({"disabledKeys":["a",1]})", "invalid type: integer `1`, expected a string"},
        {R"({"keyMap":[]})", "invalid type: sequence, expected a map"},
        {R"({"keyMap":{"find":3}})", "invalid type: integer `3`, expected a string"},
        {R"({"extensions":{}})", "invalid type: map, expected a sequence"},
        {R"({"extensions":[{},"x"]})", "invalid type: string \"x\", expected struct Extension"},
        // With two bad keys the one that sorts first is reported.
        {R"({"theme":1,"accent":false})", "invalid type: boolean `false`, expected a string"},
    };
    // The assertion on the refusal comes first because reading error() is only valid when no
    // record was returned.
    for (const auto& c : cases) {
        auto s = settings_from_value(parsed(c.object));
        ASSERT_FALSE(s) << c.object;
        EXPECT_EQ(s.error(), c.reason) << c.object;
    }
    auto not_object = settings_from_value(parsed("[]"));
    ASSERT_FALSE(not_object);
    EXPECT_EQ(not_object.error(), "invalid type: sequence, expected struct Settings");
}

// Null stands for "not set" only on optional keys. An integer zoom is accepted, but it is written
// with a fraction, so 1 comes back as 1.0.
TEST(Settings, NullableKeysAndNumberForms)
{
    auto s = settings_from_value(parsed(R"({"dndUntil":null,"lock":null,"downloadDir":null,"quietHours":null,"uiZoom":1})"));
    ASSERT_TRUE(s) << s.error();
    EXPECT_FALSE(s->dnd_until);
    EXPECT_FALSE(s->lock);
    EXPECT_EQ(s->ui_zoom, 1.0);
    const auto text = settings_to_json(*s);
    EXPECT_NE(text.find(R"("uiZoom":1.0,)"), std::string::npos);
    EXPECT_NE(text.find(R"("dndUntil":null,)"), std::string::npos);

    // The number is 2^64 - 1, the largest value a u64 holds. It would be lost on a detour through
    // a double, which rounds it up to 2^64.
    auto zoomed = settings_from_value(parsed(R"({"uiZoom":1.25,"dndUntil":18446744073709551615})"));
    ASSERT_TRUE(zoomed);
    EXPECT_EQ(zoomed->ui_zoom, 1.25);
    EXPECT_EQ(zoomed->dnd_until, std::uint64_t{18446744073709551615u});
}

// Keys match by exact case, so "Theme" is unknown and leaves theme at "system". Capital letters
// sort before small ones in byte order, hence Theme, alpha, zeta. The nested object is sorted too,
// and 2.50 is written as 2.5.
TEST(Settings, UnknownKeysAreKeptAfterKeyMapInByteOrder)
{
    auto s = settings_from_value(parsed(R"({"zeta":1,"Theme":"dark","alpha":{"b":1,"a":2.50}})"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->theme, "system");
    const auto text = settings_to_json(*s);
    EXPECT_TRUE(text.ends_with(R"("keyMap":{},"Theme":"dark","alpha":{"a":2.5,"b":1},"zeta":1})")) << text;
}

// An empty list leaves the key out altogether, which is why the default text has none. When
// written, its place is between extensions and disabledKeys.
TEST(Settings, ExtensionInstallsWrittenOnlyWhenNotEmpty)
{
    Settings s;
    EXPECT_EQ(settings_to_json(s).find("extensionInstalls"), std::string::npos);
    s.extension_installs = {"abc"};
    EXPECT_NE(settings_to_json(s).find(R"("extensions":[],"extensionInstalls":["abc"],"disabledKeys":[])"),
              std::string::npos);
}

// The reader checks only that these are strings; an unknown theme or action name is stored as it
// came.
TEST(Settings, TextsAreNotJudgedByTheReader)
{
    auto s = settings_from_value(parsed(R"({"theme":"purple","keyMap":{"noSuchAction":"ctrl+q"}})"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->theme, "purple");
    EXPECT_EQ(s->key_map.at("noSuchAction"), "ctrl+q");
}

// JSON has no form for infinity, so the writer puts null in its place and the text stays
// parseable.
TEST(Settings, NonFiniteZoomIsWrittenAsNull)
{
    Settings s;
    s.ui_zoom = std::numeric_limits<double>::infinity();
    EXPECT_NE(settings_to_json(s).find(R"("uiZoom":null,)"), std::string::npos);
}

} // namespace
} // namespace ombrix
