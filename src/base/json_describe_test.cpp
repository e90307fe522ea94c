/*
 * Pins the exact sentences describe_unexpected builds, since callers and log readers see them word
 * for word. One test walks a table of values and wordings, one checks where long texts are cut,
 * and one checks that the words before the first quotation mark or backquote give nothing of the
 * value away.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix::json {
namespace {

TEST(JsonDescribe, FormsOfEveryKindOfValue)
{
    struct Case {
        Value value;
        std::string expected_word;
        std::string kind;
        std::string description;
    };
    // The same -5 appears under two kinds because the kind is passed through, not worked out from
    // the value. 4294967296 is 2^32, one more than a u32 holds. 3.0 keeps its ".0" so that it does
    // not read as an integer.
    const std::vector<Case> cases = {
        {Value("abc"), "a boolean", "invalid type", R"(invalid type: string "abc", expected a boolean)"},
        {Value(-5), "u32", "invalid type", "invalid type: integer `-5`, expected u32"},
        {Value(-5), "u32", "invalid value", "invalid value: integer `-5`, expected u32"},
        {Value(std::uint64_t{4294967296u}), "u32", "invalid value", "invalid value: integer `4294967296`, expected u32"},
        {Value(3.0), "u32", "invalid type", "invalid type: floating point `3.0`, expected u32"},
        {Value(1e20), "u64", "invalid type", "invalid type: floating point `1e20`, expected u64"},
        {Value(true), "a string", "invalid type", "invalid type: boolean `true`, expected a string"},
        {Value(false), "a string", "invalid type", "invalid type: boolean `false`, expected a string"},
        {Value(nullptr), "a boolean", "invalid type", "invalid type: null, expected a boolean"},
        {Value::object(), "a sequence", "invalid type", "invalid type: map, expected a sequence"},
        {Value::array({1}), "a string", "invalid type", "invalid type: sequence, expected a string"},
        {Value("tab\tquote\"nl\n\x01\x7F"), "a boolean", "invalid type",
         R"(invalid type: string "tab\tquote\"nl\n\u{1}\u{7f}", expected a boolean)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(describe_unexpected(c.value, c.expected_word, c.kind), c.description);
    }
    // Without a third argument the kind is "invalid type".
    EXPECT_EQ(describe_unexpected(Value(1), "a string"), "invalid type: integer `1`, expected a string");
}

TEST(JsonDescribe, LongTextsAreCutOnACharacterBoundary)
{
    // 39 ASCII bytes then a two-byte letter that would end past the cut.
    const std::string text = std::string(39, 'a') + "\xC3\xA9" + std::string(100, 'b');
    // The cut at 40 falls on the letter's second byte and moves back to 39, so the letter goes
    // too.
    EXPECT_EQ(describe_unexpected(Value(text), "a boolean"),
              "invalid type: string \"" + std::string(39, 'a') + "\"..., expected a boolean");
    // Exactly 40 bytes is still a whole text and gets no dots.
    const std::string exact(40, 'c');
    EXPECT_EQ(describe_unexpected(Value(exact), "a boolean"), "invalid type: string \"" + exact + "\", expected a boolean");
}

TEST(JsonDescribe, ValueAlwaysSitsBehindAQuoteOrBackquote)
{
    // A cleaner cuts before the first quotation mark or backquote; what stays must name no stored value.
    const std::vector<Value> values = {Value("secret"), Value(-7), Value(2.5), Value(true), Value(std::uint64_t{9})};
    for (const auto& value : values) {
        const std::string d = describe_unexpected(value, "a boolean");
        const std::string kept = d.substr(0, d.find_first_of("\"`"));
        SCOPED_TRACE(d);
        // With no mark found, substr would return the whole sentence; differing sizes prove that
        // there was one.
        EXPECT_NE(kept.size(), d.size());
        // A string is compared by its bare text: dump() would add quotation marks, which the kept
        // part cannot contain, and the check would pass whatever was leaked.
        EXPECT_EQ(kept.find(value.is_string() ? value.get<std::string>() : value.dump()), std::string::npos);
    }
}

} // namespace
} // namespace ombrix::json
