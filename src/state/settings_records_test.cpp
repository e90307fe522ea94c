/*
 * Checks the readers and writers of the structured settings against exact JSON text and exact
 * reasons, and the quiet-hours rule against chosen minutes and weekdays. Most tests run a table of
 * cases through one loop and stream the input into the message, so a failure shows which case it
 * was. The key map is tested through the whole Settings record, which also exercises the field
 * table.
 */
#include "state/settings.h"
#include "state/settings_records.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

// Uses EXPECT because gtest's ASSERT macros return without a value and so do not compile in a
// function that returns one. Text that does not parse marks the test failed, and the caller goes
// on with a default value.
json::Value parsed(std::string_view text)
{
    auto v = json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : json::Value();
}

std::string quiet_text(const std::optional<QuietHours>& q)
{
    std::string out;
    json::Writer w(out, json::Style::compact);
    ser_quiet_hours(w, q);
    return out;
}

TEST(QuietHours, Reading)
{
    // A row fills either `written` or `reason`: an empty `written` makes the loop expect a failure
    // and compare the reason.
    struct Case {
        std::string_view value;
        std::string_view written; // empty when the read fails
        std::string_view reason = {};
    };
    // The first rows show that missing days become 127, unknown keys vanish and the output order
    // is fixed. Times of 2000 and 65535 are accepted on purpose, since reading checks just the u16
    // range.
    const Case cases[] = {
        {R"({"from":1320,"to":420})", R"({"from":1320,"to":420,"days":127})"},
        {R"({"from":60,"to":120,"note":"x"})", R"({"from":60,"to":120,"days":127})"},
        {R"({"days":3,"to":2000,"from":65535})", R"({"from":65535,"to":2000,"days":3})"},
        {"[60,120]", R"({"from":60,"to":120,"days":127})"},
        {"[60,120,5]", R"({"from":60,"to":120,"days":5})"},
        {"null", "null"},
        {R"({"from":60,"to":120,"days":0})", "", "quiet days 0: want 1 to 127"},
        {R"({"from":60,"to":120,"days":200})", "", "quiet days 200: want 1 to 127"},
        {R"({"from":60,"to":120,"days":300})", "", "invalid value: integer `300`, expected u8"},
        {R"({"to":120})", "", "missing field `from`"},
        {R"({"from":120})", "", "missing field `to`"},
        {R"({"from":70000,"to":1})", "", "invalid value: integer `70000`, expected u16"},
        {R"({"from":"1","to":1})", "", "invalid type: string \"1\", expected u16"},
        {"[60]", "", "invalid length 1, expected struct QuietHours with 3 elements"},
        {"[1,2,3,4]", "", "invalid length 4, expected fewer elements in array"},
        {"true", "", "invalid type: boolean `true`, expected struct QuietHours"},
    };
    for (const auto& c : cases) {
        auto q = quiet_hours_from_value(parsed(c.value));
        if (c.written.empty()) {
            ASSERT_FALSE(q) << c.value;
            EXPECT_EQ(q.error(), c.reason) << c.value;
        } else {
            // ASSERT is needed before `*q` is used. Streaming q.error() is fine here because gtest
            // evaluates the message only when the check fails, and then there is an error to show.
            ASSERT_TRUE(q) << c.value << ": " << q.error();
            EXPECT_EQ(quiet_text(*q), c.written) << c.value;
        }
    }
}

TEST(QuietHours, CoversByMinuteAndWeekday)
{
    constexpr unsigned MON = 0, TUE = 1, SUN = 6;
    struct Case {
        QuietHours q;
        unsigned minute;
        unsigned weekday;
        bool quiet;
    };
    // In clock time these are 22:00 to 07:00 starting on Monday, 09:00 to 17:00 on all days, and
    // 23:00 to 01:00 starting on Sunday. The last one tests the wrap from bit 6 to weekday 0.
    const QuietHours night_from_monday{1320, 420, 0b0000001};
    const QuietHours office{540, 1020, ALL_DAYS};
    const QuietHours sunday_night{1380, 60, 0b1000000};
    const Case cases[] = {
        {night_from_monday, 6 * 60, TUE, true},   // the period Monday evening runs into Tuesday morning
        {night_from_monday, 6 * 60, MON, false},  // Sunday's bit is not set
        {night_from_monday, 1320, MON, true},
        {night_from_monday, 1319, MON, false},
        {night_from_monday, 420, TUE, false},     // the end is exclusive
        {night_from_monday, 1330, TUE, false},    // Tuesday starts no period
        {sunday_night, 30, MON, true},            // after Sunday comes Monday
        {sunday_night, 1390, SUN, true},
        {office, 540, SUN, true},
        {office, 1020, SUN, false},
        {{600, 600, ALL_DAYS}, 600, MON, false},  // from equal to to: never
        {{1440, 60, ALL_DAYS}, 30, MON, false},   // out of the day: the record is off
        {{60, 1440, ALL_DAYS}, 70, MON, false},
    };
    for (const auto& c : cases) {
        // `days` is cast to int because a std::uint8_t would be streamed as a character.
        EXPECT_EQ(c.q.covers(c.minute, c.weekday), c.quiet)
            << c.q.from << "-" << c.q.to << " days " << int(c.q.days) << " at " << c.minute << " on " << c.weekday;
    }
}

// Fixes what is left out and what is not: `key` and an empty `reinstall` have no entry, while
// `wvId` appears as null.
TEST(Extension, EmptyObjectReadsAndWritesBackWithItsOmissions)
{
    auto e = extension_from_value(json::Value::object());
    ASSERT_TRUE(e) << e.error();
    std::string out;
    json::Writer w(out, json::Style::compact);
    ser_extension(w, *e);
    EXPECT_EQ(out, R"({"id":"","name":"","version":"","folder":"","wvId":null,"added":0})");
}

TEST(Extension, FullEntryKeepsItsOrderAndExtraKeys)
{
    // The keys come in reverse of the written order, with an unknown one at either end. The output
    // must follow the fixed order and then list the extra keys sorted, "aa" before "zz".
    auto e = extension_from_value(parsed(
        R"({"zz":[1],"reinstall":["s1"],"added":5,"wvId":"wv","folder":"abc","key":"K","version":"1.2","name":"N","id":"u","aa":null})"));
    ASSERT_TRUE(e) << e.error();
    std::string out;
    json::Writer w(out, json::Style::compact);
    ser_extension(w, *e);
    EXPECT_EQ(out,
              R"({"id":"u","name":"N","version":"1.2","key":"K","folder":"abc","wvId":"wv","added":5,"reinstall":["s1"],"aa":null,"zz":[1]})");
}

TEST(Extension, FolderMustBeOnePlainName)
{
    struct Case {
        std::string_view folder;
        bool ok;
    };
    // "..." passes because just the exact names "." and ".." are special, and the empty text
    // passes as the value of a record without a folder.
    const Case cases[] = {
        {"abc-123", true}, {"", true},       {".", false},     {"..", false},  {"../up", false},
        {"a/b", false},    {"a\\b", false},  {"C:x", false},   {"/abs", false}, {"...", true},
    };
    for (const auto& c : cases) {
        json::Value v = json::Value::object();
        v["folder"] = std::string(c.folder);
        auto e = extension_from_value(v);
        EXPECT_EQ(e.has_value(), c.ok) << c.folder;
        if (!e) {
            // Reached for refused names alone, so the empty folder, which would be found in any
            // text, does not get here.
            EXPECT_EQ(e.error().find(c.folder), std::string::npos) << "the reason must not repeat the folder";
        }
    }
    json::Value with_nul = json::Value::object();
    // The length 3 keeps the NUL and the "b"; without it the string would be "a", a name that is
    // accepted.
    with_nul["folder"] = std::string("a\0b", 3);
    EXPECT_FALSE(extension_from_value(with_nul));
}

TEST(Extension, FieldTypes)
{
    // One wrong type for each kind of reader, with a negative and a fractional number for `added`,
    // and an array in place of the whole object.
    const std::string_view bad[] = {
        R"({"id":1})", R"({"key":true})", R"({"wvId":[]})", R"({"added":-1})", R"({"added":1.5})",
        R"({"reinstall":"s1"})", R"({"reinstall":[1]})", "[]",
    };
    for (auto text : bad) {
        EXPECT_FALSE(extension_from_value(parsed(text))) << text;
    }
    // null is a valid value for the two optional texts and reads the same as a missing key.
    auto nulls = extension_from_value(parsed(R"({"key":null,"wvId":null})"));
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(nulls->key);
    EXPECT_FALSE(nulls->wv_id);
}

TEST(RememberOnce, AppendsOnceAndKeepsTheNewest256)
{
    std::vector<std::string> list;
    // Fills the list exactly to its limit, so nothing has been dropped when "id7" is tried again.
    for (int i = 0; i < 256; ++i) {
        EXPECT_TRUE(remember_once(list, "id" + std::to_string(i)));
    }
    EXPECT_FALSE(remember_once(list, "id7"));
    EXPECT_EQ(list.size(), 256u);
    // The 257th entry pushes out "id0", which leaves "id1" at the front.
    EXPECT_TRUE(remember_once(list, "new"));
    ASSERT_EQ(list.size(), 256u);
    EXPECT_EQ(list.front(), "id1");
    EXPECT_EQ(list.back(), "new");
}

TEST(KeyMap, WrittenInActionOrder)
{
    // "zoomIn" is given before "find" to show that the output is sorted. The check looks for a
    // part of the text because the rest of the record is written too, with its defaults.
    auto s = settings_from_value(parsed(R"({"keyMap":{"zoomIn":"mod+=","find":"mod+f"}})"));
    ASSERT_TRUE(s);
    EXPECT_NE(settings_to_json(*s).find(R"("keyMap":{"find":"mod+f","zoomIn":"mod+="})"), std::string::npos);
}

} // namespace
} // namespace ombrix
