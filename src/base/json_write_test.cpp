/*
 * Checks the JSON writer by comparing its output byte for byte with literal texts, at three
 * levels: single strings and doubles, whole Value trees in compact and pretty style, and records
 * sent through a Writer call by call. Many results are also parsed again, which shows that the
 * text can be read back and that a double keeps its exact value. Each test writes into strings of
 * its own, and the writers append to what such a string already holds. The record helpers make the
 * same calls for both styles and for both kinds of key, so two outputs can differ only through the
 * style or the key path.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace ombrix::json {
namespace {

using namespace std::string_literals;

// Starts from an empty string, so the result is exactly what write_string appended, quotes
// included.
std::string string_text(std::string_view s)
{
    std::string out;
    write_string(out, s);
    return out;
}

std::string double_text(double d)
{
    std::string out;
    write_double(out, d);
    return out;
}

TEST(JsonWrite, StringEscapes)
{
    struct Case {
        std::string input;
        std::string expected;
    };
    std::string controls;
    for (char c = 0; c < 0x20; ++c)
        controls.push_back(c);
    // Only the quote, the backslash and the control bytes change. The slash, DEL, the two-byte
    // UTF-8 letter and the separator U+2028 go out as they came in. The NUL case needs the s
    // suffix, since a plain literal would be cut at the NUL.
    const std::vector<Case> cases = {
        {controls, R"("\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f)"
                   R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f")"},
        {"", R"("")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\dir\\", R"("C:\\dir\\")"},
        {"a/b</script>", R"("a/b</script>")"},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"line\xE2\x80\xA8sep", "\"line\xE2\x80\xA8sep\""},
        {"del\x7F", "\"del\x7F\""},
        {"nul\0in the middle"s, R"("nul\u0000in the middle")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        EXPECT_EQ(string_text(c.input), c.expected);
    }
}

// The scan reads four, eight or sixteen bytes at a time, the last ones overlapping those before: every
// character that must be escaped is found at every place of a word or block and across their ends, beside
// bytes that look close to it (0x20, 0x80 and up, the bytes next to the quote and the backslash).
TEST(JsonWrite, StringEscapesAtEveryPlaceOfAWord)
{
    const std::vector<std::pair<char, std::string>> specials = {
        {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\x01', "\\u0001"}, {'\0', "\\u0000"}, {'\x1f', "\\u001f"}};
    // The filler has 21 bytes, an odd number, so its repeats fall on different places of a word
    // each time. The ~ must stay behind \xff: a digit there would be read as part of the hex
    // escape.
    const std::string filler = "a!#[]\x20\x7f\xc3\xa9\xff~0123456789";
    for (const auto& [special, escaped] : specials) {
        for (std::size_t at = 0; at < 40; ++at) {
            // With at + 1 the special byte is the last of the input; the longer lengths put 3, 8
            // and 16 bytes behind it. The fixed lengths 24 and 48 end on a multiple of eight
            // wherever the special byte stands.
            for (std::size_t length : {at + 1, at + 4, at + 9, at + 17, std::size_t{24}, std::size_t{48}}) {
                // Length 24 does not reach places 24 to 39, and input[at] would then lie outside
                // the string.
                if (length <= at)
                    continue;
                std::string input;
                for (std::size_t i = 0; i < length; ++i)
                    input.push_back(filler[i % filler.size()]);
                input[at] = special;
                // Only the special byte is replaced by its escape; the text on both sides must
                // come out unchanged, so a byte lost or doubled where blocks overlap shows up
                // here.
                const std::string expected =
                    "\"" + input.substr(0, at) + escaped + input.substr(at + 1) + "\"";
                SCOPED_TRACE(testing::Message() << "byte " << int(special) << " at " << at << " of " << length);
                EXPECT_EQ(string_text(input), expected);
            }
        }
    }
    // 63 bytes with nothing to escape: three blocks of sixteen and a rest of 15.
    const std::string plain = filler + filler + filler;
    EXPECT_EQ(string_text(plain), "\"" + plain + "\"");
}

TEST(JsonWrite, StringAppendsToWhatIsThere)
{
    std::string out = "x=";
    write_string(out, "a\tb");
    EXPECT_EQ(out, "x=\"a\\tb\"");
}

TEST(JsonWrite, DoublesInShortestForm)
{
    struct Case {
        double value;
        std::string expected;
    };
    // A whole number written without an exponent gets ".0", so it does not look like an integer.
    // The cases pin both ends of the plain form: 0.00001 still has it and 0.000001 becomes 1e-6,
    // while 1234567890123456.0 still has it and 1e16 does not. 9007199254740993 is 2^53 + 1, which
    // a double cannot hold, so the literal itself is already 9007199254740992.
    const std::vector<Case> cases = {
        {2.50, "2.5"},
        {-2.5, "-2.5"},
        {3.0, "3.0"},
        {100.0, "100.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {0.3, "0.3"},
        {123.456, "123.456"},
        {12345678.9, "12345678.9"},
        {1e15, "1000000000000000.0"},
        {1234567890123456.0, "1234567890123456.0"},
        {9007199254740993.0, "9007199254740992.0"},
        {9007199254740991.0, "9007199254740991.0"},
        {-9007199254740991.0, "-9007199254740991.0"},
        {-3.0, "-3.0"},
        {-1e15, "-1000000000000000.0"},
        {4503599627370497.0, "4503599627370497.0"},
        {1e16, "1e16"},
        {1e20, "1e20"},
        {1e21, "1e21"},
        {123456789012345680.0, "1.2345678901234568e17"},
        {12345678901234567890.0, "1.2345678901234567e19"},
        {1.5e300, "1.5e300"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000015, "0.000015"},
        {0.000001, "1e-6"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {5e-324, "5e-324"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {-1.7976931348623157e308, "-1.7976931348623157e308"},
        // No JSON form: written as null.
        {std::numeric_limits<double>::infinity(), "null"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string text = double_text(c.value);
        EXPECT_EQ(text, c.expected);
        // A null does not read back as a number, and NaN is unequal even to itself. For the rest
        // the short text must give back the same double; since 0.0 == -0.0, the sign of zero is
        // checked by the text comparison alone.
        if (c.expected != "null") {
            const auto back = parse(text);
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(back->get<double>(), c.value);
        }
    }
}

// Keys are added out of order on both levels (b before a, z before y) to show that the output is
// sorted. The sample also holds empty containers, a negative number and the largest 64-bit
// unsigned value.
Value nested_sample()
{
    Value v = Value::object();
    v["b"] = Value::array({1u, Value::object(), Value::array(), Value({{"z", nullptr}, {"y", Value::array({true})}})});
    v["a"] = "x";
    v["e"] = Value::object();
    v["n"] = Value::array({-3, 0.5, std::uint64_t{18446744073709551615u}});
    return v;
}

TEST(JsonWrite, CompactAndPrettyForms)
{
    const Value v = nested_sample();
    EXPECT_EQ(to_text(v, Style::compact),
              R"({"a":"x","b":[1,{},[],{"y":[true],"z":null}],"e":{},"n":[-3,0.5,18446744073709551615]})");
    // Two spaces for each level and one entry on each line, but an empty object or array stays
    // closed on the line of its key.
    EXPECT_EQ(to_text(v, Style::pretty), R"({
  "a": "x",
  "b": [
    1,
    {},
    [],
    {
      "y": [
        true
      ],
      "z": null
    }
  ],
  "e": {},
  "n": [
    -3,
    0.5,
    18446744073709551615
  ]
})");
    EXPECT_EQ(to_text(Value::object(), Style::pretty), "{}");
    EXPECT_EQ(to_text(Value::array(), Style::pretty), "[]");
    EXPECT_EQ(to_text(Value("s"), Style::pretty), "\"s\"");
}

TEST(JsonWrite, PrettyValueInsideAnIndentedText)
{
    std::string out = "  \"k\": ";
    // The 1 is the level of the line the value starts on. The opening brace follows the text
    // already there without indentation; the member then stands at 4 spaces, the element at 6 and
    // the closing brace at 2.
    write_value(out, Value({{"a", Value::array({1u})}}), Style::pretty, 1);
    EXPECT_EQ(out, "  \"k\": {\n    \"a\": [\n      1\n    ]\n  }");
}

TEST(JsonWrite, ReadTextComesBackInNormalForm)
{
    // Each token here has another spelling in the output: 2.50 becomes 2.5, 3e0 becomes 3.0, and
    // the escaped slash a plain one. -0 comes back as -0.0, since an integer has no negative zero,
    // and 18446744073709551616 is one more than 64 bits hold, so it turns into a double.
    const std::string text = " {\"zeta\": {\"b\": 1, \"a\": 2.50},\n \"alpha\": [1.0, 3e0, -0, 1E2, \"\\u00e9\\/\\u0001\"],"
                             " \"big\": 18446744073709551616, \"deep\": {\"x\": [[], {}]}} ";
    const auto value = parse(text);
    ASSERT_TRUE(value.has_value()) << value.error().message();
    const std::string compact = to_text(*value);
    EXPECT_EQ(compact, "{\"alpha\":[1.0,3.0,-0.0,100.0,\"\xC3\xA9/\\u0001\"],\"big\":1.8446744073709552e19,"
                       "\"deep\":{\"x\":[[],{}]},\"zeta\":{\"a\":2.5,\"b\":1}}");
    // The compact text is a fixed point: reading either style and writing it compactly must give
    // the same bytes again.
    for (Style style : {Style::compact, Style::pretty}) {
        const auto again = parse(to_text(*value, style));
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(to_text(*again), compact);
    }
}

// One fixed-order record, written through the streaming writer.
void write_record(Writer& w)
{
    w.begin_object();
    // A literal converts to bool more readily than to string_view, so the "t" in the expected text
    // also shows that it is not taken for a boolean.
    w.field("zeta", "t");
    w.field("count", 3);
    // A key is followed by exactly one value, which may be a whole container: everything up to the
    // matching end_array belongs to "list".
    w.key("list");
    w.begin_array();
    w.number(std::int64_t{-1});
    w.number(std::uint64_t{2});
    w.number(2.5);
    w.null();
    w.begin_object();
    w.end_object();
    w.begin_array();
    w.end_array();
    w.end_array();
    w.field("flag", true);
    w.key("inner");
    w.begin_object();
    w.field("u32", std::uint32_t{7});
    w.field("text", std::string_view("a\"b"));
    w.key("extra");
    // A Value tree goes in at the writer's current depth. Its members come out sorted, a before b,
    // while the fields around it keep the order of the calls.
    w.value(Value({{"b", 1u}, {"a", Value::array({1u})}}));
    w.end_object();
    w.key("none");
    w.null();
    w.end_object();
}

TEST(JsonWrite, WriterPlacesSeparatorsAndIndentation)
{
    std::string compact;
    Writer c(compact, Style::compact);
    write_record(c);
    // Compared while the writer still exists: the text is complete after the last end_object, with
    // no flush or destructor needed.
    EXPECT_EQ(compact, R"({"zeta":"t","count":3,"list":[-1,2,2.5,null,{},[]],"flag":true,)"
                       R"("inner":{"u32":7,"text":"a\"b","extra":{"a":[1],"b":1}},"none":null})");

    std::string pretty;
    Writer p(pretty, Style::pretty);
    write_record(p);
    EXPECT_EQ(pretty, R"({
  "zeta": "t",
  "count": 3,
  "list": [
    -1,
    2,
    2.5,
    null,
    {},
    []
  ],
  "flag": true,
  "inner": {
    "u32": 7,
    "text": "a\"b",
    "extra": {
      "a": [
        1
      ],
      "b": 1
    }
  },
  "none": null
})");

    // Both forms hold the same tokens.
    EXPECT_EQ(parse(pretty).value(), parse(compact).value());
}

// A key or a value that needs escapes still goes out whole, with the separators before and after it, in
// both styles; a clean one beside it is not disturbed.
TEST(JsonWrite, WriterEscapesNextToSeparators)
{
    struct Case {
        std::string key;
        std::string value;
        std::string compact;
        std::string pretty;
    };
    // The escape stands in the key only, in the value only, in both, and as the last character of
    // each. The compact column uses raw literals; in the pretty column each backslash of the
    // output is doubled.
    const std::vector<Case> cases = {
        {"a\"b", "plain", R"({"k":1,"a\"b":"plain"})", "{\n  \"k\": 1,\n  \"a\\\"b\": \"plain\"\n}"},
        {"plain", "tab\there", R"({"k":1,"plain":"tab\there"})", "{\n  \"k\": 1,\n  \"plain\": \"tab\\there\"\n}"},
        {"\\", "\"", R"({"k":1,"\\":"\""})", "{\n  \"k\": 1,\n  \"\\\\\": \"\\\"\"\n}"},
        {"long key of twenty\n", "ends with a quote \"", R"({"k":1,"long key of twenty\n":"ends with a quote \""})",
         "{\n  \"k\": 1,\n  \"long key of twenty\\n\": \"ends with a quote \\\"\"\n}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.key));
        for (Style style : {Style::compact, Style::pretty}) {
            std::string out;
            Writer w(out, style);
            w.begin_object();
            // An earlier field, so that the one under test needs a comma before it.
            w.field("k", 1);
            w.field(c.key, c.value);
            w.end_object();
            EXPECT_EQ(out, style == Style::compact ? c.compact : c.pretty);
            // The extra parentheses keep the commas inside the braces from splitting the macro's
            // arguments.
            EXPECT_EQ(parse(out).value(), (Value{{"k", 1}, {c.key, c.value}}));
        }
    }
}

// The keys of one record, as texts or as fixed keys.
template <class K>
struct RecordKeys {
    // Filled by position in the test below, so both lists must follow this order. The name `empty`
    // refers to the value written under that key; the key itself has text.
    K k, a, longest, empty, yes, no, n, z, list, none, word;
};

// Both key types run through the same calls, so a difference between two outputs comes from the
// key type alone. With `first` set the leading field is left out, and the next one comes directly
// behind the brace, without a comma.
template <class K>
void write_keyed_record(Writer& w, const RecordKeys<K>& keys, bool first)
{
    w.begin_object();
    if (!first)
        w.field(keys.k, 1);
    w.field(keys.a, std::string_view("plain"));
    w.field(keys.longest, std::string_view("tab\there \"quoted\""));
    w.field(keys.empty, std::string_view());
    w.field(keys.yes, true);
    w.field(keys.no, false);
    w.field(keys.n, 42);
    w.field(keys.z, 1.5);
    w.key(keys.list);
    w.begin_array();
    w.string("x");
    w.end_array();
    w.key(keys.none);
    w.null();
    w.field(keys.word, "c-string");
    w.end_object();
}

// A fixed key goes out through its own path (its form copied whole, a string or boolean in the same append):
// every entry it can start gives the text the same entry with the key's text gives, first in its object or
// after another, in both styles, appended to what is there, with values that need escapes, an empty one,
// and the longest key there can be.
TEST(JsonWrite, FixedKeysWriteWhatTheirTextWrites)
{
    constexpr Key LONGEST = "twenty-nine bytes of key name"_key;
    // Ties the sample to the limit: if MOST_NAME changes, this stops compiling instead of quietly
    // testing a key that is no longer the longest.
    static_assert(LONGEST.name().size() == Key::MOST_NAME);
    const RecordKeys<std::string_view> texts{"k", "a", LONGEST.name(), "empty", "yes", "no",
                                             "n", "z", "list",         "none",  "word"};
    const RecordKeys<Key> fixed{"k"_key, "a"_key, LONGEST,   "empty"_key, "yes"_key, "no"_key,
                                "n"_key, "z"_key, "list"_key, "none"_key, "word"_key};
    for (Style style : {Style::compact, Style::pretty}) {
        for (bool first : {true, false}) {
            SCOPED_TRACE(testing::Message() << (style == Style::compact ? "compact" : "pretty") << ", first " << first);
            std::string expected;
            Writer by_text(expected, style);
            write_keyed_record(by_text, texts, first);
            // The two outputs are only compared with each other, so the reference is first shown
            // to be readable JSON.
            ASSERT_TRUE(parse(expected).has_value()) << expected;
            // The bracket is plain text to the writer: it must survive, and it must cause neither
            // a comma nor a deeper level.
            std::string out = "[";
            Writer by_key(out, style);
            write_keyed_record(by_key, fixed, first);
            EXPECT_EQ(out, "[" + expected);
        }
    }
    // 29 bytes of name, two quotes and the colon: the size of the compact form is 32.
    EXPECT_EQ(std::string_view(LONGEST.compact(), LONGEST.size()), "\"twenty-nine bytes of key name\":");
}

TEST(JsonWrite, WriterStartingAtADeeperLevel)
{
    std::string out = "{\n  \"record\": ";
    // Level 1 matches the hand-written line before it: fields go to 4 spaces and the closing brace
    // to 2. The outer object is not known to the writer, so its brace is added by hand below.
    Writer w(out, Style::pretty, 1);
    w.begin_object();
    w.field("a", 1);
    w.key("b");
    w.begin_array();
    w.string("x");
    w.end_array();
    w.end_object();
    out += "\n}";
    EXPECT_EQ(out, "{\n  \"record\": {\n    \"a\": 1,\n    \"b\": [\n      \"x\"\n    ]\n  }\n}");
    EXPECT_TRUE(parse(out).has_value());
}

} // namespace
} // namespace ombrix::json
