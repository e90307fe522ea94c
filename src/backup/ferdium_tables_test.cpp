/*
 * Checks the built-in Ferdium tables against the rest of the program, and the reader against small
 * hand-written texts. The first three tests go through the shared tables, so text that does not
 * read ends the whole run in abort() rather than failing a single test. Rows are compared with the
 * catalogue and with the address check that services go through, so a change to either can fail
 * here without the tables having changed.
 */
#include "backup/ferdium_tables.h"

#include "base/json.h"
#include "base/text.h"
#include "base/service_address.h"
#include "base/url.h"
#include "state/catalogue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace ombrix {
namespace {

// Every row must lead somewhere real: a mapping to a recipe the catalogue has, a template that becomes an
// https address once a team name is put in, a site address the services accept.
TEST(FerdiumTables, EveryRowHoldsToItsForm)
{
    const FerdiumTables& tables = ferdium_tables();
    // The loops below pass trivially over an empty table, so each table is first required to hold
    // something.
    ASSERT_FALSE(tables.recipe_ids.empty());
    for (const auto& [from, to] : tables.recipe_ids) {
        // Lookups fold the id they are given, so a key with a capital letter could never be found.
        EXPECT_EQ(from, ascii_lower(from));
        // "custom" is accepted as a target without asking the catalogue for it.
        EXPECT_TRUE(to == "custom" || catalogue_recipes(to)) << from << " -> " << to;
    }

    ASSERT_FALSE(tables.team_templates.empty());
    for (const auto& [id, tmpl] : tables.team_templates) {
        EXPECT_TRUE(catalogue_recipes(id)) << id;
        EXPECT_TRUE(tmpl.starts_with("https://")) << id;
        EXPECT_NE(tmpl.find(TEAM_PLACEHOLDER), std::string::npos) << id;
        // The sample name carries a hyphen, an underscore and a digit, so the last check of this
        // loop shows whether the address check alters or escapes any of them.
        const std::string address = replace_all(tmpl, TEAM_PLACEHOLDER, "acme-team_1");
        auto checked = check_service_url(address);
        // An ASSERT, since the lines below dereference the result.
        ASSERT_TRUE(checked.has_value()) << id << ": " << address;
        auto url = parse_url(*checked);
        ASSERT_TRUE(url) << id;
        EXPECT_EQ(url->scheme, "https") << id;
        EXPECT_NE(checked->find("acme-team_1"), std::string::npos) << id << ": the name must survive as it is";
    }

    ASSERT_FALSE(tables.known_sites.empty());
    for (const auto& [id, address] : tables.known_sites) {
        EXPECT_EQ(id, ascii_lower(id));
        EXPECT_TRUE(address.starts_with("https://")) << id;
        auto checked = check_service_url(address);
        ASSERT_TRUE(checked.has_value()) << id << ": " << address;
        EXPECT_EQ(*checked, address) << id << ": written in the form the services store";
        // A site row is used only when the id reaches no recipe; one that does would never be read.
        auto mapped = mapped_recipe_id(id);
        // An id without a mapping is tried as a catalogue id itself, so a site row must not share
        // its name with a recipe either.
        EXPECT_FALSE(catalogue_recipes(mapped ? *mapped : id)) << id;
    }
}

TEST(FerdiumTables, TemplatesAgreeWithTheCatalogueWhereItHasOne)
{
    std::ifstream in(std::string(OMBRIX_RESOURCES_DIR) + "/recipes.json", std::ios::binary);
    std::stringstream text;
    // A file that cannot be opened leaves the text empty, which is not JSON, so the assertion
    // below reports it.
    text << in.rdbuf();
    auto catalogue = json::parse(text.str());
    ASSERT_TRUE(catalogue.has_value());
    for (const auto& recipe : *catalogue) {
        auto tmpl = recipe.find("urlTemplate");
        if (tmpl == recipe.end() || !tmpl->is_string())
            continue;
        // Only recipes with a template on both sides are compared; one that the tables lack is
        // passed over.
        auto ours = team_template(recipe["id"].get<std::string>());
        if (ours) {
            EXPECT_EQ(std::string(*ours), replace_all(tmpl->get<std::string>(), "{}", TEAM_PLACEHOLDER))
                << recipe["id"];
        }
    }
}

TEST(FerdiumTables, RecipeIdsMatchIgnoringLetterCase)
{
    // "iCloud" and "mailbox.org" need named rows: folding removes only hyphens, and would give
    // "icloud" and "mailbox.org". "google-calendarx" shows that the whole id must match, not just
    // its beginning.
    const struct {
        const char* ferdium;
        std::optional<std::string_view> catalogue;
    } cases[] = {
        {"google-calendar", "googlecalendar"},
        {"Google-Calendar", "googlecalendar"},
        {"TickTick", "ticktick"},
        {"ticktick", "ticktick"},
        {"BLUEBUBBLES", "bluebubbles"},
        {"iCloud", "icloudmail"},
        {"icloud", "icloudmail"},
        {"msteams", "teams"},
        {"franz-custom-website", "custom"},
        {"mailbox.org", "mailboxorg"},
        {"slack", std::nullopt},
        {"google-calendarx", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mapped_recipe_id(c.ferdium), c.catalogue) << c.ferdium;
    // "slack" has a template although it has no mapping above: the two tables are independent and
    // keyed by different kinds of id.
    EXPECT_EQ(team_template("slack"), "https://{teamId}.slack.com/");
    EXPECT_EQ(team_template("Slack"), std::nullopt) << "templates are looked up by the catalogue id exactly";
    EXPECT_TRUE(known_site("CODA"));
}

TEST(FerdiumTables, TheReaderRefusesAnotherShapeAndRepeatedIds)
{
    // The tail of an object without its closing brace, which each case using it adds, so that
    // those cases differ only in the first two members.
    const char* good_rest = R"("teamTemplates":{},"knownSites":{})";
    // The repeated ids collide only after folding: "a-b" and "A-B" both become the key "a-b", and
    // so does the named "A-b", which meets the folded row in the same map.
    const struct {
        const char* what;
        std::string text;
        bool ok;
    } cases[] = {
        {"the smallest", std::string(R"({"foldedRecipeIds":[],"namedRecipeIds":{},)") + good_rest + "}", true},
        {"a folded id twice in two cases",
         std::string(R"({"foldedRecipeIds":["a-b","A-B"],"namedRecipeIds":{},)") + good_rest + "}", false},
        {"a folded id named again",
         std::string(R"({"foldedRecipeIds":["a-b"],"namedRecipeIds":{"A-b":"x"},)") + good_rest + "}", false},
        {"a site twice", R"({"foldedRecipeIds":[],"namedRecipeIds":{},"teamTemplates":{},"knownSites":{"a":"https://a/","A":"https://b/"}})", false},
        {"a number among the folded ids", std::string(R"({"foldedRecipeIds":[1],"namedRecipeIds":{},)") + good_rest + "}", false},
        {"a template that is no text", R"({"foldedRecipeIds":[],"namedRecipeIds":{},"teamTemplates":{"slack":1},"knownSites":{}})", false},
        {"a member missing", R"({"foldedRecipeIds":[],"namedRecipeIds":{}})", false},
        {"an array", "[]", false},
        {"not JSON", "{", false},
    };
    // Only success or refusal is compared, so the wording of the reasons can change freely.
    for (const auto& c : cases)
        EXPECT_EQ(read_ferdium_tables(c.text).has_value(), c.ok) << c.what;
    auto folded = read_ferdium_tables(std::string(R"({"foldedRecipeIds":["Nextcloud-Talk"],"namedRecipeIds":{},)") +
                                      good_rest + "}");
    ASSERT_TRUE(folded.has_value());
    EXPECT_EQ(folded->recipe_ids.at("nextcloud-talk"), "nextcloudtalk");
}

} // namespace
} // namespace ombrix
