/*
 * Fixes the behaviour of the JSON reader: which values a text gives, and for refused texts the
 * exact description, line and column. Accepted texts are compared with values built by hand, while
 * most refused ones sit in tables that go through expect_refusals. parse and parse_object_members
 * share the same syntax errors, but the latter takes only a map at the top and keeps its members
 * as a list, repeats included.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ombrix::json {
namespace {

using namespace std::string_literals;

// Lines count from 1 and columns are bytes within the line, the first being 1. Column 0 appears
// when the text ends before any byte of the line was read.
struct Refusal {
    std::string text;
    std::string description;
    std::size_t line;
    std::size_t column;
};

// The ASSERT leaves only this helper at the first text that is wrongly accepted, so the cases
// after it do not run, but the calling test goes on.
void expect_refusals(const std::vector<Refusal>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        const auto result = parse(c.text);
        ASSERT_FALSE(result.has_value()) << result->dump();
        EXPECT_EQ(result.error().description, c.description);
        EXPECT_EQ(result.error().line, c.line);
        EXPECT_EQ(result.error().column, c.column);
    }
}

// Balanced brackets, so depth is the only thing that can make the text fail.
std::string nested_lists(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonRead, NumbersKeepTheirKind)
{
    struct Case {
        std::string text;
        Value::value_t type;
    };
    const std::vector<Case> cases = {
        {"0", Value::value_t::number_unsigned},
        {"5", Value::value_t::number_unsigned},
        {"18446744073709551615", Value::value_t::number_unsigned},
        {"-5", Value::value_t::number_integer},
        {"-9223372036854775808", Value::value_t::number_integer},
        {"1.0", Value::value_t::number_float},
        {"3e0", Value::value_t::number_float},
        {"2.50", Value::value_t::number_float},
        // Beyond the 64-bit integers a number is kept as the nearest double.
        {"18446744073709551616", Value::value_t::number_float},
        {"-9223372036854775809", Value::value_t::number_float},
        {"-0", Value::value_t::number_float},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = parse(c.text);
        ASSERT_TRUE(result.has_value()) << result.error().message();
        EXPECT_EQ(result->type(), c.type);
    }
    // The type alone would not show a rounded or wrapped number, so the extremes are read back
    // exactly. 18446744073709551616 is 2^64, which a double holds without loss.
    EXPECT_EQ(parse("18446744073709551615")->get<std::uint64_t>(), UINT64_MAX);
    EXPECT_EQ(parse("-9223372036854775808")->get<std::int64_t>(), INT64_MIN);
    EXPECT_EQ(parse("18446744073709551616")->get<double>(), 18446744073709551616.0);
    // An integer has no negative zero, which is why "-0" becomes a float; -0.0 == 0.0 holds, so
    // only the sign bit can show that the minus survived.
    EXPECT_TRUE(std::signbit(parse("-0")->get<double>()));
    // Underflow is a plain zero, not an error and never a non-finite value.
    EXPECT_EQ(parse("1e-400")->get<double>(), 0.0);
}

TEST(JsonRead, BuildsNestedValues)
{
    const auto result = parse(" {\"b\": [1, -2, 2.5, \"x\\u00e9\\/\", true, false, null, {}, []], \"a\": {\"c\": {}}}\r\n\t");
    ASSERT_TRUE(result.has_value()) << result.error().message();
    Value expected = Value::object();
    expected["b"] = Value::array({1u, -2, 2.5, "x\xC3\xA9/", true, false, nullptr, Value::object(), Value::array()});
    expected["a"]["c"] = Value::object();
    EXPECT_EQ(*result, expected);
}

TEST(JsonRead, RepeatedKeyKeepsTheLaterValueAtEveryLevel)
{
    // A later value replaces the earlier one whole, whatever its type, and nothing is merged: "k"
    // goes from 1 to a map to "last", and "y" from a list to an empty map.
    const auto result = parse(R"({"a":{"x":1},"b":[{"k":1,"k":{"deep":true},"k":"last"}],"a":2,"c":{"y":[1],"y":{}}})");
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ((*result)["a"], Value(2u));
    EXPECT_EQ((*result)["b"][0]["k"], Value("last"));
    EXPECT_EQ((*result)["b"][0].size(), 1u);
    EXPECT_EQ((*result)["c"]["y"], Value::object());
}

TEST(JsonRead, MembersKeepTextOrderAndRepeats)
{
    // The list form is what lets a caller see that "z" came twice, and in which order; a map would
    // have kept one of them.
    const auto result = parse_object_members(R"( {"z":1, "a":{"q":1,"q":2}, "z":[true], "m":null} )");
    ASSERT_TRUE(result.has_value()) << result.error().message();
    ASSERT_EQ(result->size(), 4u);
    const std::vector<std::string> keys = {(*result)[0].key, (*result)[1].key, (*result)[2].key, (*result)[3].key};
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "z", "m"}));
    EXPECT_EQ((*result)[0].value, Value(1u));
    // Below the top level the ordinary rule holds.
    EXPECT_EQ((*result)[1].value, Value({{"q", 2u}}));
    EXPECT_EQ((*result)[2].value, Value::array({true}));
    EXPECT_TRUE((*result)[3].value.is_null());

    const auto empty = parse_object_members("{}");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST(JsonRead, MembersRefuseOtherTopLevelValuesAndBadText)
{
    const std::vector<Refusal> cases = {
        {"[]", "invalid type: sequence, expected a map", 1, 1},
        {"\n  \"abc\"", "invalid type: string \"abc\", expected a map", 2, 3},
        {"42", "invalid type: integer `42`, expected a map", 1, 1},
        {"null", "invalid type: null, expected a map", 1, 1},
        {"{}{}", "trailing characters", 1, 3},
        {"\xEF\xBB\xBF{}", "expected value", 1, 1},
        {"{\"a\":1e400}", "number out of range", 1, 10},
        {"", "EOF while parsing a value", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        const auto result = parse_object_members(c.text);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().description, c.description);
        EXPECT_EQ(result.error().line, c.line);
        EXPECT_EQ(result.error().column, c.column);
    }
    // The outer map counts as one level, so 127 lists still fit and the 128th is refused. Its
    // bracket follows the five bytes of {"a": and 127 others, at column 133.
    const auto deep = parse_object_members("{\"a\":" + nested_lists(128) + "}");
    ASSERT_FALSE(deep.has_value());
    EXPECT_EQ(deep.error().description, "recursion limit exceeded");
    EXPECT_EQ(deep.error().column, 6u + 127u);
}

TEST(JsonRead, NestingIsCappedAtMaxDepth)
{
    const auto at_limit = parse(nested_lists(MAX_DEPTH));
    ASSERT_TRUE(at_limit.has_value()) << at_limit.error().message();

    std::string mixed;
    // Maps and lists share one depth count. 64 maps of five bytes and 64 lists of one byte use up
    // the limit in 384 bytes, so the next bracket, at column 385, is refused. The text is left
    // unclosed, as reading stops before that matters.
    for (std::size_t i = 0; i < MAX_DEPTH; ++i)
        mixed += i % 2 == 0 ? "{\"k\":" : "[";
    mixed += "[]";
    expect_refusals({
        {nested_lists(MAX_DEPTH + 1), "recursion limit exceeded", 1, 129},
        {mixed, "recursion limit exceeded", 1, 64 * 5 + 64 + 1},
        // Far deeper than any stack would survive if the reader recursed.
        {std::string(1'000'000, '['), "recursion limit exceeded", 1, 129},
    });
}

TEST(JsonRead, RefusesTextOutsideTheValue)
{
    // The position is that of the first byte that is neither part of the value nor whitespace. The
    // s suffix keeps the NUL in the string; without it the text would end at "{}" and be accepted.
    // A byte order mark is not skipped.
    expect_refusals({
        {"", "EOF while parsing a value", 1, 0},
        {" \n ", "EOF while parsing a value", 2, 1},
        {"{}{}", "trailing characters", 1, 3},
        {"[1]\n  garbage", "trailing characters", 2, 3},
        {"\"a\" \"b\"", "trailing characters", 1, 5},
        {"{}\0"s, "trailing characters", 1, 3},
        {"\xEF\xBB\xBF{}", "expected value", 1, 1},
        {"\xEF\xBB{}", "expected value", 1, 1},
    });
}

TEST(JsonRead, RefusesBrokenStructureWhereItBreaks)
{
    // At the end of the text the column is that of the last byte read, otherwise that of the byte
    // that does not fit. After a comma the reader already wants a value, so "{\"a\":1," reports a
    // missing value and not an unfinished object.
    expect_refusals({
        {"[", "EOF while parsing a list", 1, 1},
        {"[1", "EOF while parsing a list", 1, 2},
        {"[1,", "EOF while parsing a value", 1, 3},
        {"{", "EOF while parsing an object", 1, 1},
        {"{\"a\"", "EOF while parsing an object", 1, 4},
        {"{\"a\":", "EOF while parsing a value", 1, 5},
        {"{\"a\":1", "EOF while parsing an object", 1, 6},
        {"{\"a\":1,", "EOF while parsing a value", 1, 7},
        {"[1,]", "trailing comma", 1, 4},
        {"{\"a\":1,}", "trailing comma", 1, 8},
        {"[,1]", "expected value", 1, 2},
        {"{\"a\":]", "expected value", 1, 6},
        {"{1:2}", "key must be a string", 1, 2},
        {"{\"a\":1,\n  b:2}", "key must be a string", 2, 3},
        {"{\"a\" 1}", "expected `:`", 1, 6},
        {"[1 2]", "expected `,` or `]`", 1, 4},
        {"[1}", "expected `,` or `]`", 1, 3},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
        {"[1,\0]"s, "expected value", 1, 4},
        {"x", "expected value", 1, 1},
        {"[tru]", "expected ident", 1, 5},
        {"[nul", "EOF while parsing a value", 1, 4},
    });
}

TEST(JsonRead, RefusesBadNumbers)
{
    // Out of range is known only once the number is complete, so the column is its last digit: a
    // space, a 1 and 400 zeros end at 402. A malformed number is reported at the byte that breaks
    // it, such as the second digit of "01".
    expect_refusals({
        {"1e400", "number out of range", 1, 5},
        {"-1e400", "number out of range", 1, 6},
        {"[1,\n 1" + std::string(400, '0') + "]", "number out of range", 2, 402},
        {"[-]", "invalid number", 1, 3},
        {"01", "invalid number", 1, 2},
        {"1.e3", "invalid number", 1, 3},
        {"[1e+]", "invalid number", 1, 5},
        {"-", "EOF while parsing a value", 1, 1},
    });
}

TEST(JsonRead, RefusesBadStrings)
{
    // A bad surrogate is reported at the last hex digit of the escape that settles it: 7 for a
    // lone low one, 13 when a second escape fails to complete the pair. ED A0 would encode a
    // surrogate and C0 can only start an overlong form, so both are refused as UTF-8. A character
    // cut off by the end of the text counts as an unfinished string.
    expect_refusals({
        {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
        {"[\"ab\nc\"]", "control character (\\u0000-\\u001F) found while parsing a string", 1, 5},
        {"\"\0\""s, "control character (\\u0000-\\u001F) found while parsing a string", 1, 2},
        {"\"\\x\"", "invalid escape", 1, 3},
        {"\"\\u12\"", "invalid escape", 1, 6},
        {"\"\\udc00\"", "lone leading surrogate in hex escape", 1, 7},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape", 1, 13},
        {"\"\\ud800x\"", "unexpected end of hex escape", 1, 8},
        {"\"\xC3\x28\"", "invalid unicode code point", 1, 3},
        {"{\"k\xFF\":1}", "invalid unicode code point", 1, 4},
        {"\"\xED\xA0\x80\"", "invalid unicode code point", 1, 3},
        {"\"\xC0\xAF\"", "invalid unicode code point", 1, 2},
        {"\"abc", "EOF while parsing a string", 1, 4},
        {"\"ab\xC3", "EOF while parsing a string", 1, 4},
        {"\"\\", "EOF while parsing a string", 1, 2},
    });
    // The two halves join into one code point, 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, stored as
    // four UTF-8 bytes.
    const auto pair = parse("\"\\ud83d\\ude00\"");
    ASSERT_TRUE(pair.has_value()) << pair.error().message();
    EXPECT_EQ(pair->get<std::string>(), "\xF0\x9F\x98\x80");
}

TEST(JsonRead, MessageCarriesThePositionOnlyWhenThereIsOne)
{
    EXPECT_EQ(parse("{}{}").error().message(), "trailing characters at line 1 column 3");
    // Only the description is given, so line and column keep their defaults and the message leaves
    // the position out.
    const ReadError without{"invalid type: null, expected a boolean"};
    EXPECT_EQ(without.message(), "invalid type: null, expected a boolean");
}

} // namespace
} // namespace ombrix::json
