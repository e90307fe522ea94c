/*
 * These tests feed JSON text to the argument readers and pin both the typed values that come out
 * and the exact refusal texts. Single values go through read_one, which parses the text and hands
 * it to read_arg_value with a declaration. The table tests loop over RangeCase rows, while the
 * last test calls read_args with several declarations and a whole argument object. Refusals are
 * compared as complete strings, so rewording a message in the reader breaks these cases.
 */
#include "commands/arguments.h"

#include <gtest/gtest.h>

namespace ombrix::commands {
namespace {

constexpr std::string_view CHOICES[] = {"preview", "without", "everything"};

// The raw arguments are an empty object, so a result here depends only on the declaration and the
// value, not on any sibling argument.
std::expected<ArgValue, std::string> read_one(ArgDecl decl, std::string_view value_text)
{
    auto value = json::parse(value_text);
    EXPECT_TRUE(value.has_value()) << value_text;
    RawArgs raw{json::Value::object(), "{}"};
    return read_arg_value(decl, *value, raw);
}

struct RangeCase {
    ArgType type;
    const char* value;
    const char* reason; // null: accepted
};

TEST(Arguments, NumbersAreCheckedAgainstTheirWidth)
{
    // Each width is probed at its edge: 4294967295 is the largest u32 and passes, one more is
    // refused, and i32 is tried on both ends. An integer outside the range is an "invalid value",
    // while another JSON kind is an "invalid type". That second group includes 1.0, which is
    // refused although it is a whole number.
    const RangeCase cases[] = {
        {ArgType::count, "0", nullptr},
        {ArgType::count, "4294967295", nullptr},
        {ArgType::count, "4294967296", "invalid value: integer `4294967296`, expected u32"},
        {ArgType::count, "-1", "invalid value: integer `-1`, expected u32"},
        {ArgType::count, "1.0", "invalid type: floating point `1.0`, expected u32"},
        {ArgType::count, "true", "invalid type: boolean `true`, expected u32"},
        {ArgType::number, "18446744073709551615", nullptr},
        {ArgType::number, "-1", "invalid value: integer `-1`, expected u64"},
        {ArgType::signed_number, "-2147483648", nullptr},
        {ArgType::signed_number, "2147483647", nullptr},
        {ArgType::signed_number, "-2147483649", "invalid value: integer `-2147483649`, expected i32"},
        {ArgType::signed_number, "2147483648", "invalid value: integer `2147483648`, expected i32"},
        {ArgType::signed_number, "\"1\"", "invalid type: string \"1\", expected i32"},
        {ArgType::optional_count, "null", nullptr},
        {ArgType::optional_count, "-1", "invalid value: integer `-1`, expected u32"},
    };
    for (const auto& c : cases) {
        auto read = read_one({"n", c.type}, c.value);
        // Comparing with std::unexpected holds only when the read failed with exactly this text,
        // so a wrongly accepted value fails here too.
        if (c.reason)
            EXPECT_EQ(read, std::unexpected(std::string(c.reason))) << c.value;
        else
            EXPECT_TRUE(read.has_value()) << c.value;
    }
}

TEST(Arguments, ValuesKeepTheirType)
{
    // std::get throws when the variant holds another alternative, so these lines check the stored
    // type as well as the value.
    EXPECT_EQ(std::get<std::int32_t>(*read_one({"d", ArgType::signed_number}, "-1")), -1);
    EXPECT_EQ(std::get<std::uint32_t>(*read_one({"d", ArgType::count}, "7")), 7u);
    EXPECT_EQ(std::get<bool>(*read_one({"d", ArgType::optional_flag}, "false")), false);
    // A null for an optional kind becomes monostate, while the empty string on the next line stays
    // a string: absent and empty must remain distinguishable.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(*read_one({"d", ArgType::optional_text}, "null")));
    EXPECT_EQ(std::get<std::string>(*read_one({"d", ArgType::optional_text}, "\"\"")), "");
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(std::get<Pairs>(*read_one({"d", ArgType::pair_list}, R"([["a","Mail"],["b","Chat"]])")),
              (Pairs{{"a", "Mail"}, {"b", "Chat"}}));
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(*read_one({"d", ArgType::rgb}, "[0,128,255]")),
              (std::vector<std::uint8_t>{0, 128, 255}));
}

TEST(Arguments, ListsFailOnTheFirstBadElement)
{
    // A list is refused with the text of the offending element, without its position: in
    // [0,255,-1] the first two fit a u8 and only -1 is named. The string "ab" has two characters
    // but does not pass as a pair.
    const RangeCase cases[] = {
        {ArgType::text_list, "[\"a\",2]", "invalid type: integer `2`, expected a string"},
        {ArgType::text_list, "\"a\"", "invalid type: string \"a\", expected a sequence"},
        {ArgType::pair_list, "[[\"a\",\"b\",\"c\"]]", "invalid length 3, expected a tuple of size 2"},
        {ArgType::pair_list, "[\"ab\"]", "invalid type: string \"ab\", expected a tuple of size 2"},
        {ArgType::pair_list, "[[\"a\",1]]", "invalid type: integer `1`, expected a string"},
        {ArgType::optional_bytes, "[0,255,-1]", "invalid value: integer `-1`, expected u8"},
        {ArgType::optional_bytes, "null", nullptr},
        {ArgType::rgb, "[1,2,3,4]", "invalid length 4, expected an array of length 3"},
        {ArgType::rgb, "{}", "invalid type: map, expected an array of length 3"},
    };
    for (const auto& c : cases) {
        auto read = read_one({"l", c.type}, c.value);
        if (c.reason)
            EXPECT_EQ(read, std::unexpected(std::string(c.reason))) << c.value;
        else
            EXPECT_TRUE(read.has_value()) << c.value;
    }
}

TEST(Arguments, ChoicesNameTheirWordsAndNeverEchoMoreThanAWord)
{
    ArgDecl decl{"choice", ArgType::choice, {}, CHOICES};
    EXPECT_EQ(std::get<std::string>(*read_one(decl, "\"without\"")), "without");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(*read_one(decl, "null")));
    // Matching is case-sensitive, so "Preview" is unknown although "preview" is a choice. As a
    // single word it is quoted back, and the choices follow in the order of CHOICES.
    EXPECT_EQ(read_one(decl, "\"Preview\""),
              std::unexpected(std::string("unknown variant `Preview`, expected one of `preview`, `without`, `everything`")));
    // A text that is no plain word is described, cut, never quoted whole.
    auto long_text = read_one(decl, "\"" + std::string(60, 'p') + " secret\"");
    // Stops the test here on an accepted value, since error() may only be read from a failed
    // result.
    ASSERT_FALSE(long_text.has_value());
    // The input is 60 letters plus " secret", 67 characters in all. Only the first 40 are shown
    // before the dots, so the tail stays out of the message.
    EXPECT_EQ(long_text.error(), "invalid value: string \"" + std::string(40, 'p') +
                                     "\"..., expected one of `preview`, `without`, `everything`");
    EXPECT_EQ(read_one(decl, "3"), std::unexpected(std::string("invalid type: integer `3`, expected string or map")));
}

TEST(Arguments, TheFirstUnreadableArgumentInDeclaredOrderDecides)
{
    const ArgDecl decls[] = {{"id", ArgType::text}, {"dir", ArgType::signed_number}, {"focus", ArgType::optional_flag}};
    // All three declarations have a problem here or lack a value: id is missing, dir and focus are
    // strings. The text lists focus first, yet id is reported because it is declared first.
    auto text = R"({"focus":"x","dir":"y"})";
    RawArgs raw{json::parse(text).value(), text};
    EXPECT_EQ(read_args("zoom_service", decls, raw),
              std::unexpected(std::string(
                  "invalid args `id` for command `zoom_service`: command zoom_service missing required key id")));

    // The undeclared key "other" is ignored, and the missing optional focus is no error.
    auto good = R"({"id":"a","dir":-2,"other":1})";
    RawArgs raw_good{json::parse(good).value(), good};
    auto read = read_args("zoom_service", decls, raw_good);
    ASSERT_TRUE(read.has_value());
    // Values are fetched by their position in decls, so reordering the declarations changes which
    // index a command must use.
    EXPECT_EQ(read->get<std::string>(0), "a");
    EXPECT_EQ(read->get<std::int32_t>(1), -2);
    EXPECT_EQ(read->optional<bool>(2), std::nullopt);
}

} // namespace
} // namespace ombrix::commands
