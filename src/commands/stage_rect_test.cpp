/*
 * Checks the stage record from the command's JSON text to the values read, and the clamping by
 * itself. The reading tests go through read_args with a declaration like that of `set_layout`, so
 * they cover the exact refusal text around the reader's reason as well as the reader. The clamping
 * test calls normalise_stage_rect directly, because JSON text has no way to write a NaN.
 */
#include "commands/stage_rect.h"

#include "commands/arguments.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>

namespace ombrix::commands {
namespace {

// Positions matter here: the tests fetch `rect` as argument 0 and `animateMs` as argument 1.
constexpr ArgDecl SET_LAYOUT[] = {{"rect", ArgType::record, RecordKind::stage_rect}, {"animateMs", ArgType::optional_count}};

// Passes the parsed value together with its source text, because a key written twice is looked for
// in the text.
std::expected<ReadArgs, std::string> read(std::string_view text)
{
    auto value = json::parse(text);
    EXPECT_TRUE(value.has_value()) << text;
    return read_args("set_layout", SET_LAYOUT, RawArgs{*value, text});
}

std::string refusal(std::string_view key, std::string_view reason)
{
    return fmt::format("invalid args `{}` for command `set_layout`: {}", key, reason);
}

TEST(StageRect, BadRecordsAreRefusedWithTheReadersWords)
{
    // `key` names the argument the refusal blames: a bad field inside the record is still reported
    // under `rect`, with the field named in the reason at most.
    struct Case {
        const char* args;
        const char* key;
        const char* reason;
    };
    const Case cases[] = {
        {R"({"rect":{"left":0,"top":0,"right":0,"bottom":0,"radius":0,"hole":[1,2,3]}})", "rect",
         "invalid length 3, expected an array of length 4"},
        {R"({"rect":{"left":0,"top":0,"right":0,"bottom":0,"radius":0,"hole":null}})", "rect",
         "invalid type: null, expected an array of length 4"},
        {R"({"rect":{"left":0,"top":0,"right":0,"bottom":0}})", "rect", "missing field `radius`"},
        {R"({"rect":{"left":0,"left":1,"top":0,"right":0,"bottom":0,"radius":0}})", "rect", "duplicate field `left`"},
        {R"({"rect":[0,0,0,0,0],"animateMs":240.5})", "animateMs",
         "invalid type: floating point `240.5`, expected u32"},
        {R"({"rect":[0,0,0,0,0],"animateMs":-1})", "animateMs", "invalid value: integer `-1`, expected u32"},
        {R"({"rect":[0,0,0,0]})", "rect", "invalid length 4, expected struct StageRect with 6 elements"},
        {R"({"rect":"x"})", "rect", "invalid type: string \"x\", expected struct StageRect"},
        {R"({"rect":{"left":"1","top":0,"right":0,"bottom":0,"radius":0}})", "rect",
         "invalid type: string \"1\", expected f64"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.args), std::unexpected(refusal(c.key, c.reason))) << c.args;
}

TEST(StageRect, BothFormsReadTheSameRecordAndUnknownKeysAreIgnored)
{
    // The key `x` appears twice on purpose: neither an unknown key nor its repetition may refuse
    // the record. The fractional 8.5 shows that the numbers are not rounded.
    auto object = read(R"({"rect":{"left":240,"top":8,"right":8.5,"bottom":8,"radius":8,"hole":[1,2,3,4],"x":1,"x":2}})");
    auto array = read(R"({"rect":[240,8,8.5,8,8,[1,2,3,4]],"animateMs":240})");
    ASSERT_TRUE(object) << object.error();
    ASSERT_TRUE(array) << array.error();
    StageRect want{240, 8, 8.5, 8, 8, {1, 2, 3, 4}};
    EXPECT_EQ(object->get<StageRect>(0), want);
    EXPECT_EQ(array->get<StageRect>(0), want);
    EXPECT_EQ(array->optional<std::uint32_t>(1), 240U);
    // Five items are the short array form; the hole then keeps its default of four zeros.
    auto no_hole = read(R"({"rect":[1,2,3,4,5]})");
    ASSERT_TRUE(no_hole);
    EXPECT_EQ(no_hole->get<StageRect>(0).hole, (std::array<double, 4>{}));
}

TEST(StageRect, NormalisingClampsEachValueIntoItsRange)
{
    constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        StageRect in;
        StageRect out;
    };
    // Each row pushes on one rule: radius above 32, a negative inset, an inset above 4096, hole
    // values beyond both ends, and NaN in an inset, the radius and the hole. The 7.5 must come
    // through untouched.
    const Case cases[] = {
        {{0, 0, 0, 0, 50, {}}, {0, 0, 0, 0, 32, {}}},
        {{-5, 0, 0, 0, 0, {}}, {0, 0, 0, 0, 0, {}}},
        {{5000, 0, 0, 0, 0, {}}, {4096, 0, 0, 0, 0, {}}},
        {{0, 0, 0, 0, 0, {1e9, 0, 1e9, -3}}, {0, 0, 0, 0, 0, {16384, 0, 16384, 0}}},
        {{NAN_, 7.5, 0, 0, NAN_, {NAN_, 0, 0, 0}}, {0, 7.5, 0, 0, 0, {0, 0, 0, 0}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalise_stage_rect(c.in), c.out);
}

} // namespace
} // namespace ombrix::commands
