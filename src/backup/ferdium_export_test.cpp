/*
 * Checks the reading of export texts at its edges: what is refused and with which sentence, where
 * the two lists and the text size are cut off, and how loosely typed records pass through
 * untouched. The helpers build texts of a chosen length or number of records, and the tests feed
 * them to the parser and look at the result. The last test covers the recipe id lookup by itself.
 */
#include "backup/ferdium_export.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix {
namespace {

// Each record carries its own index, so the last one kept shows both the cut and the order: 350
// services cut to 300 must end in "s299".
std::string services_text(std::size_t services, std::size_t workspaces)
{
    std::string text = R"({"services":[)";
    for (std::size_t i = 0; i < services; ++i)
        text += (i ? "," : "") + std::string(R"({"serviceId":"s)") + std::to_string(i) + R"("})";
    text += R"(],"workspaces":[)";
    for (std::size_t i = 0; i < workspaces; ++i)
        text += (i ? "," : "") + std::string(R"({"name":"w)") + std::to_string(i) + R"("})";
    return text + "]}";
}

// A valid export padded with a string member to exactly `size` bytes.
std::string export_of_size(std::size_t size)
{
    // `size` must be at least the length of head and tail together, or the unsigned subtraction
    // wraps round to a huge count.
    const std::string head = R"({"services":[{"recipeId":"slack"}],"pad":")";
    const std::string tail = "\"}";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

TEST(FerdiumExport, RefusesWhatIsNoExportWithTheSentenceTheUserSees)
{
    // The last row is both too big and not JSON, and expects the size sentence: the size has to be
    // checked before the parse. The fourth row holds a lone 0xE9 byte, which is not valid UTF-8.
    const struct {
        const char* what;
        std::string text;
        std::string_view sentence;
    } cases[] = {
        {"a JSON array", R"([{"services":[{"recipeId":"slack"}]}])", FERDIUM_NOT_AN_EXPORT},
        {"a JSON string", R"("services")", FERDIUM_NOT_AN_EXPORT},
        {"not JSON", "services: slack", FERDIUM_NOT_AN_EXPORT},
        {"text that is not UTF-8", "{\"services\":[{\"name\":\"Caf\xe9\"}]}", FERDIUM_NOT_AN_EXPORT},
        {"an empty text", "", FERDIUM_NOT_AN_EXPORT},
        {"services an object and no workspaces", R"({"services":{"a":{"recipeId":"slack"}},"workspaces":[]})",
         FERDIUM_EMPTY},
        {"neither member", R"({"username":"ada"})", FERDIUM_EMPTY},
        {"both lists empty", R"({"services":[],"workspaces":[]})", FERDIUM_EMPTY},
        {"one byte over 8 MiB", export_of_size(FERDIUM_EXPORT_MAX_BYTES + 1), FERDIUM_TOO_BIG},
        {"over 8 MiB and not JSON either", std::string(FERDIUM_EXPORT_MAX_BYTES + 1, '['), FERDIUM_TOO_BIG},
    };
    for (const auto& c : cases) {
        auto read = parse_ferdium_export(c.text);
        ASSERT_FALSE(read.has_value()) << c.what;
        EXPECT_EQ(read.error(), c.sentence) << c.what;
    }
}

TEST(FerdiumExport, ReadsTheFirst300ServicesAnd50WorkspacesInFileOrder)
{
    const struct {
        std::size_t services, workspaces;
        std::size_t read_services, read_workspaces;
    } cases[] = {
        {350, 60, 300, 50},
        {300, 50, 300, 50},
        {1, 0, 1, 0},
        {0, 1, 0, 1},
    };
    for (const auto& c : cases) {
        auto read = parse_ferdium_export(services_text(c.services, c.workspaces));
        // The error is read only when the assertion fails, since a result that holds a value has
        // no error to read.
        ASSERT_TRUE(read.has_value()) << c.services << ": " << read.error();
        ASSERT_EQ(read->services.size(), c.read_services);
        ASSERT_EQ(read->workspaces.size(), c.read_workspaces);
        // back() needs a list that is not empty, and two of the rows leave one list without
        // elements.
        if (c.read_services) {
            EXPECT_EQ(read->services.back()["serviceId"], "s" + std::to_string(c.read_services - 1));
        }
        if (c.read_workspaces) {
            EXPECT_EQ(read->workspaces.back()["name"], "w" + std::to_string(c.read_workspaces - 1));
        }
        EXPECT_TRUE(read->user_files.empty());
    }
}

TEST(FerdiumExport, KeepsEveryElementAsItStandsAndIgnoresOtherMembers)
{
    auto read = parse_ferdium_export(
        R"({"services":[1,null,"x",{"recipeId":"slack","settings":"{\"team\":\"acme\"}"}],"workspaces":{"a":1},)"
        R"("username":"ada","recipes":[{"id":"x"}]})");
    ASSERT_TRUE(read.has_value()) << read.error();
    ASSERT_EQ(read->services.size(), 4u);
    EXPECT_EQ(read->services[0], 1);
    EXPECT_TRUE(read->services[1].is_null());
    EXPECT_EQ(read->services[3]["settings"], R"({"team":"acme"})");
    EXPECT_TRUE(read->workspaces.empty());
}

TEST(FerdiumExport, ATextOfExactly8MiBIsRead)
{
    // The limit itself is still allowed; one byte more is refused in the first test.
    auto read = parse_ferdium_export(export_of_size(FERDIUM_EXPORT_MAX_BYTES));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->services.size(), 1u);
}

TEST(FerdiumExport, TheRecipeIdIsTheFirstOfItsTwoNamesThatIsAText)
{
    const struct {
        const char* record;
        std::optional<std::string_view> id;
    } cases[] = {
        {R"({"recipeId":"slack","recipe_id":"gmail"})", "slack"},
        {R"({"recipeId":7,"recipe_id":"gmail"})", "gmail"},
        {R"({"recipe_id":"gmail"})", "gmail"},
        {R"({"recipeId":null})", std::nullopt},
        {R"({})", std::nullopt},
        {R"(["recipeId","slack"])", std::nullopt},
    };
    // The parsed record is a temporary and the returned view points into it. The comparison ends
    // within the same expression, so the view must not be stored for later.
    for (const auto& c : cases)
        EXPECT_EQ(exported_recipe_id(json::Value::parse(c.record)), c.id) << c.record;
}

} // namespace
} // namespace ombrix
