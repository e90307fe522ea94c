/*
 * These tests run patches through patch_settings and compare both the resulting record and the
 * notes left on the way. They cover a refused key keeping its base value, a damaged lock keeping
 * the app locked, and lists losing only their bad entries. Several cases feed the output of
 * settings_to_value back in as a patch, to show that what is written reads again without a note.
 * Notes are compared in order, so the ascending key order of the patch is part of what is tested.
 */
#include "state/settings_value.h"

#include "state/test_notes.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using testing_notes::notes_of;

// Bad test input is reported here with its text and becomes a null value, which patch_settings
// would then treat as a patch that is not an object.
json::Value parsed(std::string_view text)
{
    auto v = json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : json::Value();
}

// The notes argument is assigned, not appended to, so a vector used for a second call holds only
// that call's notes.
Settings patched(const Settings& base, std::string_view patch, std::vector<std::string>& notes)
{
    Settings out;
    notes = notes_of([&] { out = patch_settings(base, parsed(patch)); });
    return out;
}

// Unset optional values are present as null and empty lists as [], so a reader of the value can
// rely on the keys being there. The one field missing from the count is extensionInstalls, which
// is left out while empty.
TEST(SettingsToValue, DefaultRecord)
{
    auto v = settings_to_value(settings_default());
    ASSERT_TRUE(v);
    for (const char* key : {"quietHours", "dndUntil", "downloadDir", "lock"}) {
        EXPECT_TRUE(v->at(key).is_null()) << key;
    }
    EXPECT_EQ(v->at("spellLanguages"), json::Value::array());
    EXPECT_EQ(v->at("disabledKeys"), json::Value::array());
    EXPECT_EQ(v->at("extensions"), json::Value::array());
    EXPECT_EQ(v->at("keyMap"), json::Value::object());
    EXPECT_FALSE(v->contains("extensionInstalls"));
    EXPECT_EQ(v->size(), SETTINGS_FIELD_COUNT - 1);
}

// An extension follows mixed rules: key and reinstall disappear when they hold nothing, while wvId
// stays as null.
TEST(SettingsToValue, ExtensionOmissions)
{
    Settings s;
    s.extensions.push_back(Extension{.id = "e"});
    auto v = settings_to_value(s);
    ASSERT_TRUE(v);
    const auto& e = v->at("extensions").at(0);
    EXPECT_FALSE(e.contains("key"));
    EXPECT_FALSE(e.contains("reinstall"));
    EXPECT_TRUE(e.at("wvId").is_null());
}

// Each case gives a patch, the exact notes in order, and an optional look at the record.
TEST(PatchSettings, KeyByKey)
{
    struct Case {
        std::string_view patch;
        std::vector<std::string> notes;
        std::function<void(const Settings&)> check;
    };
    const Settings base = settings_empty_object();
    // The expected notes are shorter than the reader's own reasons. The strict reader would quote
    // "wide" for sidebarWidth, but the note stops at "invalid type: string", so the stored text
    // does not end up in it. Reasons that quote no value, such as the one for null, keep their
    // "expected" part.
    const std::vector<Case> cases = {
        {"[]", {"reset settings that weren't an object"}, [&](const Settings& s) { EXPECT_EQ(s, base); }},
        {R"("x")", {"reset settings that weren't an object"}, [&](const Settings& s) { EXPECT_EQ(s, base); }},
        {"null", {"reset settings that weren't an object"}, [&](const Settings& s) { EXPECT_EQ(s, base); }},
        {"{}", {}, [&](const Settings& s) { EXPECT_EQ(s, base); }},
        {R"({"theme":"dark","sidebarWidth":"wide"})",
         {"reset a bad setting sidebarWidth: invalid type: string"},
         [](const Settings& s) {
             EXPECT_EQ(s.theme, "dark");
             EXPECT_EQ(s.sidebar_width, 232u);
         }},
        {R"({"sidebarWidth":-1})", {"reset a bad setting sidebarWidth: invalid value: integer"}, nullptr},
        {R"({"theme":null})", {"reset a bad setting theme: invalid type: null, expected a string"}, nullptr},
        {R"({"lock":null,"downloadDir":null,"dndUntil":null,"quietHours":null})", {},
         [](const Settings& s) { EXPECT_FALSE(s.lock); }},
        {R"({"quietHours":{"from":60,"to":120,"days":0}})",
         {"reset a bad setting quietHours: quiet days 0: want 1 to 127"},
         [](const Settings& s) { EXPECT_FALSE(s.quiet_hours); }},
        {R"({"muteAll":"yes","dnd":true})", {"reset a bad setting muteAll: invalid type: string"},
         [](const Settings& s) {
             EXPECT_FALSE(s.mute_all);
             EXPECT_TRUE(s.dnd);
         }},
        {R"({"foo":{"b":null,"a":[1]}})", {},
         [](const Settings& s) { EXPECT_EQ(s.extra.at("foo"), parsed(R"({"a":[1],"b":null})")); }},
        // Notes come in byte order of the refused keys.
        {R"({"uiZoom":"x","accent":1,"dnd":2})",
         {"reset a bad setting accent: invalid type: integer", "reset a bad setting dnd: invalid type: integer",
          "reset a bad setting uiZoom: invalid type: string"},
         nullptr},
        {R"({"defaultsRev":3})", {}, [](const Settings& s) { EXPECT_EQ(s.defaults_rev, 3u); }},
    };
    for (const auto& c : cases) {
        std::vector<std::string> notes;
        Settings s = patched(base, c.patch, notes);
        EXPECT_EQ(notes, c.notes) << c.patch;
        // An empty std::function throws when called, so cases with nullptr stop at the notes.
        if (c.check) {
            c.check(s);
        }
    }
}

// The base differs from the default width of 232 on purpose, so a reset to the default would show
// up. quietHours is not one of the keys read entry by entry, so its list is refused whole and
// leaves a single note.
TEST(PatchSettings, RefusedKeyKeepsTheBaseValueNotTheDefault)
{
    Settings base;
    base.sidebar_width = 300;
    base.quiet_hours = QuietHours{60, 120, 3};
    std::vector<std::string> notes;
    Settings s = patched(base, R"({"sidebarWidth":1.5,"quietHours":[1]})", notes);
    EXPECT_EQ(s.sidebar_width, 300u);
    EXPECT_EQ(s.quiet_hours, base.quiet_hours);
    EXPECT_EQ(notes.size(), 2u);
}

// A lock that cannot be read must never open the app: its JSON text is kept as a verifier that no password
// matches, so the app starts locked, and the next start reads that text back without a note.
TEST(PatchSettings, UnreadableLockKeepsTheAppLocked)
{
    struct Case {
        std::string_view patch;
        std::string lock;
        std::string reason;
    };
    // The object case shows that the kept text is rewritten with sorted keys, digest before salt.
    // The list case is the closest to a real verifier, since it has a "$" followed by hexadecimal
    // digits, but its text ends in "]".
    const std::vector<Case> cases = {
        {R"({"lock":12345})", "12345", "invalid type: integer"},
        {R"({"lock":false})", "false", "invalid type: boolean"},
        {R"({"lock":{"salt":"s","digest":"d"}})", R"({"digest":"d","salt":"s"})", "invalid type: map, expected a string"},
        {R"({"lock":["a$0f"]})", R"(["a$0f"])", "invalid type: sequence, expected a string"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> notes;
        Settings s = patched(settings_empty_object(), c.patch, notes);
        EXPECT_EQ(s.lock, c.lock) << c.patch;
        EXPECT_EQ(notes, std::vector<std::string>{"kept a bad setting lock, so the app stays locked: " + c.reason})
            << c.patch;

        // The number 12345 is now stored as the string "12345", so the second read accepts it as
        // text. The lock must come out the same, or a restart would change or drop it.
        auto value = settings_to_value(s);
        ASSERT_TRUE(value);
        Settings again = patched(settings_empty_object(), json::to_text(*value), notes);
        EXPECT_EQ(again.lock, c.lock) << c.patch;
        EXPECT_TRUE(notes.empty()) << c.patch;
    }

    // A base that holds a verifier keeps it: the app is locked by the real one.
    Settings base;
    // With a lock already in the base, the branch that keeps damaged text is skipped and the
    // ordinary refusal applies, which is why the note says "reset" and not "kept".
    base.lock = "salt$0123";
    std::vector<std::string> notes;
    EXPECT_EQ(patched(base, R"({"lock":7})", notes).lock, base.lock);
    EXPECT_EQ(notes, std::vector<std::string>{"reset a bad setting lock: invalid type: integer"});
}

// The base fills nested and unknown parts too: an extension with its own extra key and a top-level
// key the record does not know. The record is equal only if both survive the trip through JSON.
TEST(PatchSettings, OwnValuePatchesToAnEqualRecordWithoutNotes)
{
    Settings base;
    base.theme = "dark";
    base.extensions.push_back(Extension{.id = "e", .folder = "f", .reinstall = {"s"}, .extra = {{"x", 1}}});
    base.key_map = {{"find", "mod+f"}};
    base.extra = {{"later", json::Value::array({1, 2})}};
    auto value = settings_to_value(base);
    ASSERT_TRUE(value);
    Settings out;
    auto notes = notes_of([&] { out = patch_settings(settings_empty_object(), *value); });
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(out, base);
}

// One bad entry of a list or of the key map would cost every other entry of the key if the key were
// refused whole; the readable entries are kept instead and each bad one is noted as skipped.
TEST(PatchSettings, BadEntriesOfListsAreSkippedNotTheWholeKey)
{
    // The expected number is the count of notes; their reasons are not fixed here, only the common
    // prefix.
    struct Case {
        std::string_view patch;
        std::size_t skipped;
        std::function<void(const Settings&)> check;
    };
    // In the extensions case the string is no object and the folder "../x" is refused, while an
    // entry with only an id reads fine. Kept entries stay in input order, so "a" is followed by
    // "c". The last case has one bad entry in each of two keys, which makes two notes.
    const std::vector<Case> cases = {
        {R"({"extensions":[{"id":"a","folder":"fa"},"junk",{"id":"b","folder":"../x"},{"id":"c"}]})", 2,
         [](const Settings& s) {
             ASSERT_EQ(s.extensions.size(), 2u);
             EXPECT_EQ(s.extensions[0].id, "a");
             EXPECT_EQ(s.extensions[1].id, "c");
         }},
        {R"({"keyMap":{"find":"mod+f","zoomIn":5}})", 1,
         [](const Settings& s) { EXPECT_EQ(s.key_map, (KeyMap{{"find", "mod+f"}})); }},
        {R"({"spellLanguages":["en",5,"de"]})", 1,
         [](const Settings& s) { EXPECT_EQ(s.spell_languages, (std::vector<std::string>{"en", "de"})); }},
        {R"({"disabledKeys":[null,"find"],"extensionInstalls":["x",{}]})", 2,
         [](const Settings& s) {
             EXPECT_EQ(s.disabled_keys, std::vector<std::string>{"find"});
             EXPECT_EQ(s.extension_installs, std::vector<std::string>{"x"});
         }},
    };
    for (const auto& c : cases) {
        std::vector<std::string> notes;
        Settings s = patched(settings_empty_object(), c.patch, notes);
        // A wrong count ends the test here, before the record is looked at.
        ASSERT_EQ(notes.size(), c.skipped) << c.patch;
        for (const auto& note : notes) {
            EXPECT_TRUE(note.starts_with("skipped a bad entry in state: ")) << note;
        }
        c.check(s);
    }
}

// Neither key can be rescued. No entry of [1,2] reads, so nothing is kept and the first reason
// stands for the whole key; a list for keyMap is the wrong container and is never split. The base
// languages remain.
TEST(PatchSettings, ListWithNothingReadableIsRefusedAsOneKey)
{
    Settings base;
    base.spell_languages = {"fr"};
    std::vector<std::string> notes;
    Settings s = patched(base, R"({"spellLanguages":[1,2],"keyMap":["x"]})", notes);
    EXPECT_EQ(s.spell_languages, std::vector<std::string>{"fr"});
    EXPECT_EQ(notes, (std::vector<std::string>{"reset a bad setting keyMap: invalid type: sequence, expected a map",
                                               "reset a bad setting spellLanguages: invalid type: integer"}));
}

// Case counts, and an empty set answers false even for an empty text.
TEST(StringSet, ExactMembership)
{
    const std::unordered_set<std::string> set = {"a", "Bb"};
    EXPECT_TRUE(string_set_contains(set, "Bb"));
    EXPECT_FALSE(string_set_contains(set, "bb"));
    EXPECT_FALSE(string_set_contains({}, ""));
}

} // namespace
} // namespace ombrix
