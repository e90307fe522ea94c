/*
 * Feeds argument texts through the same two steps: a scan of the raw text for a key given twice,
 * then a read of the parsed value that is told the scan's result. The outcome is compared as a
 * whole struct or as the exact error sentence. The scan needs the text itself, since the read gets
 * no more than the parsed value.
 */
#include "commands/new_service.h"

#include <gtest/gtest.h>

namespace ombrix::commands {
namespace {

ReadResult<NewService> read_text(std::string_view args_text)
{
    auto args = json::parse(args_text);
    EXPECT_TRUE(args.has_value()) << args_text;
    const auto& v = (*args)["service"];
    // An array or a bare string has no keys to repeat, so the scan is skipped and the read alone
    // decides.
    std::optional<std::string> repeated = v.is_object() ? first_repeated_key(args_text, "service") : std::nullopt;
    return new_service_from_value(v, repeated);
}

TEST(NewService, OnlyRecipeNameAndAddressAreRequired)
{
    auto read = read_text(R"({"service":{"recipeId":"gmail","name":"Mail","url":"https://mail.google.com","foo":1}})");
    ASSERT_TRUE(read.has_value()) << read.error();
    // The fields left out here keep their defaults, so the comparison also shows that `foo`
    // changed nothing.
    EXPECT_EQ(*read, (NewService{.recipe_id = "gmail", .name = "Mail", .url = "https://mail.google.com"}));
    EXPECT_FALSE(read->brand.has_value());
}

// The outer optional tells whether the key was given, the inner one whether it held a mark: null
// fills the outer and leaves the inner empty.
TEST(NewService, BrandKeepsAbsentNullAndAValueApart)
{
    auto null_brand = read_text(R"({"service":{"recipeId":"r","name":"n","url":"u","brand":null}})");
    ASSERT_TRUE(null_brand.has_value());
    ASSERT_TRUE(null_brand->brand.has_value());
    EXPECT_FALSE(null_brand->brand->has_value());

    auto brand = read_text(R"({"service":{"recipeId":"r","name":"n","url":"u","brand":{"color":"#ff0000","path":"M0 0"}}})");
    ASSERT_TRUE(brand.has_value());
    EXPECT_EQ(brand->brand, std::optional<std::optional<Brand>>(Brand{"#ff0000", "M0 0"}));
}

struct Refusal {
    const char* args;
    const char* reason;
};

TEST(NewService, RefusalsUseTheReadersWords)
{
    // Two values stop short of the address, yet the sentence names the full length of 7; eight
    // values are one too many and get a different sentence.
    const Refusal cases[] = {
        {R"({"service":{"name":"n","url":"u"}})", "missing field `recipeId`"},
        {R"({"service":{"recipeId":"r","url":"u"}})", "missing field `name`"},
        {R"({"service":{"recipeId":"r","name":"a","name":"b","url":"u"}})", "duplicate field `name`"},
        {R"({"service":{"recipeId":"r","name":"n","url":"u","brand":{"color":"#fff"}}})", "missing field `path`"},
        {R"({"service":{"recipeId":"r","name":"n","url":"u","brand":"red"}})",
         "invalid type: string \"red\", expected struct Brand"},
        {R"({"service":{"recipeId":"r","name":"n","url":"u","private":"no"}})",
         "invalid type: string \"no\", expected a boolean"},
        {R"({"service":{"recipeId":"r","name":"n","url":"u","workspaceIds":[1]}})",
         "invalid type: integer `1`, expected a string"},
        {R"({"service":["r","n"]})", "invalid length 2, expected struct NewService with 7 elements"},
        {R"({"service":["r","n","u",null,null,[],false,1]})", "invalid length 8, expected fewer elements in array"},
        {R"({"service":"gmail"})", "invalid type: string \"gmail\", expected struct NewService"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_text(c.args), std::unexpected(std::string(c.reason))) << c.args;
}

// The repeated `x` is no field of the service, the repeated `name` sits in another argument and
// the repeated `path` belongs to the brand, so `url` is the one repeat reported.
TEST(NewService, RepeatsOnlyCountForKnownKeysOfTheServiceObject)
{
    EXPECT_EQ(first_repeated_key(R"({"service":{"x":1,"x":2,"name":"a"}})", "service"), std::nullopt);
    EXPECT_EQ(first_repeated_key(R"({"other":{"name":1,"name":2},"service":{"name":"a"}})", "service"), std::nullopt);
    EXPECT_EQ(first_repeated_key(R"({"service":{"brand":{"path":1,"path":2},"url":"a","url":"b"}})", "service"),
              std::optional<std::string>("url"));
}

TEST(NewService, TheArrayFormFillsTrailingValuesWithDefaults)
{
    auto three = read_text(R"({"service":["r","n","u"]})");
    ASSERT_TRUE(three.has_value());
    EXPECT_EQ(*three, (NewService{.recipe_id = "r", .name = "n", .url = "u"}));

    // The null in fifth place counts as a given brand without a mark, unlike the three-value list,
    // where the brand stays absent.
    auto seven = read_text(R"({"service":["r","n","u","data:image/png;base64,AAAA",null,["w"],true]})");
    ASSERT_TRUE(seven.has_value());
    EXPECT_EQ(seven->icon, std::optional<std::string>("data:image/png;base64,AAAA"));
    EXPECT_EQ(seven->brand, std::optional<std::optional<Brand>>(std::optional<Brand>{}));
    EXPECT_EQ(seven->workspace_ids, std::vector<std::string>{"w"});
    EXPECT_TRUE(seven->is_private);
}

} // namespace
} // namespace ombrix::commands
