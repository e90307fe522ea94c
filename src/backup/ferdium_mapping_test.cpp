/*
 * Runs the mapping on small exports and checks the resulting state together with the summary. Most
 * tests build the export straight from JSON values through export_of, which goes round the parser
 * and its limits; those about workspaces, repeated imports, older exports and the 300 limit start
 * from an export text. The import helper hands back state and summary as a pair, and the small
 * lookups turn services and workspace ids into names, because the real ids are new in every run.
 */
#include "backup/ferdium_mapping.h"

#include "backup/ferdium_export.h"
#include "state/catalogue.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix {
namespace {

using json::Value;

// Leaves the user files and the left-over counts empty, so a test that needs them has to set them
// itself or go through the parser.
FerdiumExport export_of(const Value& services, const Value& workspaces = Value::array())
{
    FerdiumExport e;
    for (const auto& s : services)
        e.services.push_back(s);
    for (const auto& w : workspaces)
        e.workspaces.push_back(w);
    return e;
}

// The pointers that named() returns lead into `state`, so the pair has to be kept in a variable
// while they are used.
struct Imported {
    AppState state;
    FerdiumMapping summary;
};

// The state is taken by value: the mapping appends to this copy and the caller's own state stays
// as it was, which the tests of repeated imports rely on. The mapping has to run before the state
// is moved into the result.
Imported import(const FerdiumExport& e, AppState state = {})
{
    FerdiumMapping summary = build_ferdium_import(e, state);
    return {std::move(state), std::move(summary)};
}

// The explicit array keeps the record whole as one element, even when it is an object or a bare
// text.
Imported import_one(const Value& service) { return import(export_of(Value::array({service}))); }

// Gives the first service of that name, or null when there is none, so tests assert the pointer
// before reading through it where a miss is possible.
const Service* named(const AppState& state, std::string_view name)
{
    for (const auto& s : state.services)
        if (s.name == name)
            return &s;
    return nullptr;
}

std::vector<std::string> names(const AppState& state)
{
    std::vector<std::string> out;
    for (const auto& s : state.services)
        out.push_back(s.name);
    return out;
}

// The workspace names a service belongs to, in its own order.
std::vector<std::string> workspaces_of(const AppState& state, const Service& s)
{
    // An id that no workspace of the state has adds nothing, so a dangling membership would show
    // up as a missing name.
    std::vector<std::string> out;
    for (const auto& id : s.workspace_ids)
        for (const auto& w : state.workspaces)
            if (w.id == id)
                out.push_back(w.name);
    return out;
}

TEST(FerdiumMapping, ServicesComeInByTheirOrderWithEqualOrdersKeepingTheExportsOrder)
{
    // The orders 2 and 2.0 are the same number and keep their file order. The missing order and
    // the text "1" both count as 99, which puts them after the twos and before 1e300.
    auto run = import(export_of(Value::parse(R"([
        {"name":"two-a","recipeId":"slack","settings":{"order":2}},
        {"name":"none","recipeId":"slack","settings":{}},
        {"name":"two-b","recipeId":"slack","settings":{"order":2.0}},
        {"name":"minus","recipeId":"slack","settings":{"order":-1}},
        {"name":"text order","recipeId":"slack","settings":{"order":"1"}},
        {"name":"big","recipeId":"slack","settings":{"order":1e300}}])")));
    EXPECT_EQ(names(run.state), (std::vector<std::string>{"minus", "two-a", "two-b", "none", "text order", "big"}));
}

TEST(FerdiumMapping, RecipesAddressesAndKeepingAwake)
{
    // A null `url` stands for the recipe's own address, which is looked up in the catalogue in the
    // loop below. The rows with teams of 63 and 64 characters sit on either side of the limit: the
    // first fills the template, the second falls back to the recipe's address.
    const struct {
        const char* what;
        const char* service;
        const char* recipe;
        const char* url;
        bool keep_awake;
    } cases[] = {
        {"a folded id", R"({"recipeId":"google-calendar"})", "googlecalendar", "https://calendar.google.com/", true},
        {"hibernation on", R"({"recipeId":"google-calendar","settings":{"isHibernationEnabled":true}})",
         "googlecalendar", "https://calendar.google.com/", false},
        {"hibernation not a switch", R"({"recipeId":"google-calendar","settings":{"isHibernationEnabled":"yes"}})",
         "googlecalendar", "https://calendar.google.com/", true},
        {"a named id in another case", R"({"recipe_id":"MSTeams"})", "teams", nullptr, true},
        {"a mail recipe keeps awake", R"({"recipeId":"gmail"})", "gmail", nullptr, true},
        {"a board does not", R"({"recipeId":"trello"})", "trello", nullptr, false},
        {"Slack with a team", R"({"recipeId":"slack","settings":{"team":" acme_1-x "}})", "slack",
         "https://acme_1-x.slack.com/", true},
        {"Slack team with a blank", R"({"recipeId":"slack","settings":{"team":"ac me"}})", "slack", nullptr, true},
        {"Slack team of 63", R"({"recipeId":"slack","settings":{"team":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}})",
         "slack", "https://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.slack.com/", true},
        {"Slack team of 64", R"({"recipeId":"slack","settings":{"team":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}})",
         "slack", nullptr, true},
        {"a team in a path", R"({"recipeId":"azure-devops","settings":{"team":"contoso"}})", "azuredevops",
         "https://dev.azure.com/contoso/", false},
        {"a team for a recipe without a template", R"({"recipeId":"gmail","settings":{"team":"acme"}})", "gmail",
         nullptr, true},
        {"a custom address without a scheme", R"({"recipeId":"slack","settings":{"customUrl":" chat.example.com/x "}})",
         "slack", "https://chat.example.com/x", true},
        {"a custom address with a scheme", R"({"recipeId":"slack","settings":{"customUrl":"http://chat.example.com:8080/"}})",
         "slack", "http://chat.example.com:8080/", true},
        {"a custom address beats a team", R"({"recipeId":"slack","settings":{"customUrl":"https://x.example/","team":"acme"}})",
         "slack", "https://x.example/", true},
        {"a blank custom address is none", R"({"recipeId":"slack","settings":{"customUrl":"  ","team":"acme"}})",
         "slack", "https://acme.slack.com/", true},
        {"an unknown recipe with an address", R"({"recipeId":"somethingnew","settings":{"customUrl":"tool.example.com"}})",
         "custom", "https://tool.example.com/", false},
        {"a known site", R"({"recipeId":"Coda"})", "custom", "https://coda.io/", false},
        {"a known site with its own address", R"({"recipeId":"coda","settings":{"customUrl":"https://coda.example/"}})",
         "custom", "https://coda.example/", false},
        {"an older export's settings text", R"({"recipeId":"slack","settings":"{\"team\":\"acme\"}"})", "slack",
         "https://acme.slack.com/", true},
    };
    for (const auto& c : cases) {
        auto run = import_one(Value::parse(c.service));
        // An assertion that stops the test, since the next line reads the first service.
        ASSERT_EQ(run.state.services.size(), 1u) << c.what;
        const Service& s = run.state.services[0];
        EXPECT_EQ(s.recipe_id, c.recipe) << c.what;
        const Recipe* recipe = catalogue_recipes(c.recipe);
        const std::string url = c.url ? c.url : recipe ? recipe->url : "";
        EXPECT_EQ(s.url, url) << c.what;
        EXPECT_EQ(s.keep_awake, c.keep_awake) << c.what;
        // Falling back to another address is not a skip: a team with a blank in it still leaves a
        // service that comes in.
        EXPECT_EQ(run.summary.skipped_total, 0u) << c.what;
    }
}

TEST(FerdiumMapping, SwitchesNamesAndUserAgentsCarryOver)
{
    // None of the six records has an order, so they keep their places and can be read by index
    // below.
    auto run = import(export_of(Value::parse(R"([
        {"name":"All off","recipeId":"gmail","settings":{"isEnabled":false,"isNotificationEnabled":false,
          "isBadgeEnabled":false,"isMuted":true,"isDarkModeEnabled":true,"userAgentPref":"  Agent/1.0  "}},
        {"name":"Wrong types","recipeId":"gmail","settings":{"isEnabled":0,"isNotificationEnabled":"false",
          "isBadgeEnabled":null,"isMuted":1,"isDarkModeEnabled":"true","userAgentPref":"Agent\u00e9"}},
        {"recipeId":"gmail","settings":{"name":"From settings"}},
        {"name":" \u200b ","recipeId":"gmail","settings":{"userAgentPref":"x\ty"}},
        {"name":42,"recipeId":"franz-custom-website","settings":{"customUrl":"a.example"}},
        {"name":"\u202eevil\u202c name that is far longer than eighty characters and so must be cut to its first eighty","recipeId":"gmail"}
    ])")));
    ASSERT_EQ(run.state.services.size(), 6u);
    // Each switch in this record is set against its default, so one that was not read would be
    // noticed. The user agent loses the blanks around it.
    const auto& off = run.state.services[0];
    EXPECT_FALSE(off.enabled);
    EXPECT_FALSE(off.notifications);
    EXPECT_FALSE(off.badge);
    EXPECT_TRUE(off.muted);
    EXPECT_TRUE(off.dark_pages);
    EXPECT_EQ(off.user_agent, "Agent/1.0");
    // Here 0, "false", null, 1 and "true" are not booleans, so each switch keeps its default. The
    // accented letter puts the user agent outside printable ASCII, and it is dropped as a whole.
    const auto& wrong = run.state.services[1];
    EXPECT_TRUE(wrong.enabled);
    EXPECT_TRUE(wrong.notifications);
    EXPECT_TRUE(wrong.badge);
    EXPECT_FALSE(wrong.muted);
    EXPECT_FALSE(wrong.dark_pages);
    EXPECT_EQ(wrong.user_agent, std::nullopt);
    EXPECT_EQ(run.state.services[2].name, "From settings");
    // The name holds only blanks and a zero-width space. It is still a text, so the settings are
    // not asked for a name and the recipe's is used.
    EXPECT_EQ(run.state.services[3].name, "Gmail") << "the recipe's name when nothing visible is left";
    // The tab in "x\ty" is below the first printable character.
    EXPECT_EQ(run.state.services[3].user_agent, std::nullopt);
    // The number 42 is not a text and the settings hold no name either.
    EXPECT_EQ(run.state.services[4].name, "Service") << "no name and no recipe";
    // The two direction marks are removed before the cut and take up none of the eighty
    // characters.
    EXPECT_EQ(run.state.services[5].name, "evil name that is far longer than eighty characters and so must be cut to its fi");
    // One byte over the limit; after pop_back the same text has 512 bytes and is accepted whole.
    std::string long_agent(513, 'a');
    auto too_long = import_one(Value{{"recipeId", "gmail"}, {"settings", {{"userAgentPref", long_agent}}}});
    EXPECT_EQ(too_long.state.services.at(0).user_agent, std::nullopt);
    long_agent.pop_back();
    auto longest = import_one(Value{{"recipeId", "gmail"}, {"settings", {{"userAgentPref", long_agent}}}});
    EXPECT_EQ(longest.state.services.at(0).user_agent, long_agent);
}

TEST(FerdiumMapping, UserFilesComeInWithTheScriptSwitchedOff)
{
    // The recipe id of B is written with capitals, while its files are stored below under the
    // lower-case id. The recipe is found in spite of the case, the files are not.
    auto e = export_of(Value::parse(R"([{"name":"A","recipeId":"slack"},{"name":"B","recipeId":"Google-Calendar"},
                                        {"name":"C","recipeId":"gmail"}])"));
    // Set by hand, because neither export_of nor the parser fills in user files.
    e.user_files["slack"] = {"a { color: red }", "console.log(1)"};
    e.user_files["google-calendar"] = {"c {}", "y()"};
    e.user_files["gmail"] = {"b {}", std::nullopt};
    auto run = import(e);
    const Service* a = named(run.state, "A");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->css, "a { color: red }");
    EXPECT_EQ(a->script, "console.log(1)");
    // A script that comes from an export must stay off until the user turns it on, and is held to
    // the service's own site.
    EXPECT_TRUE(a->script_off);
    EXPECT_TRUE(a->script_own_site);
    const Service* b = named(run.state, "B");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->recipe_id, "googlecalendar");
    EXPECT_EQ(b->css, std::nullopt) << "the files belong to the id exactly as exported";
    const Service* c = named(run.state, "C");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->css, "b {}");
    EXPECT_EQ(c->script, std::nullopt);
    // The mapping writes scriptOff for every service it builds, so this also pins down that the
    // switch does not survive without a script.
    EXPECT_FALSE(c->script_off) << "without a script there is nothing to switch";
}

TEST(FerdiumMapping, ServicesThatCannotComeInAreSkippedWithTheirReason)
{
    // A row's `recipe` is the one offered to the user for setting up, which only the nextcloud row
    // has. "javascript:alert(1)" has no "://", so it gets https in front and is refused as an
    // address afterwards. In the last row both reasons would fit, and the missing address wins
    // over the proxy.
    const struct {
        const char* what;
        const char* service;
        const char* name;
        std::string_view reason;
        std::optional<std::string> recipe;
    } cases[] = {
        {"no recipe and no address", R"({"name":"Old","recipeId":"gone-forever"})", "Old", SKIP_NO_ADDRESS, std::nullopt},
        {"nothing at all", R"({})", "Service", SKIP_NO_ADDRESS, std::nullopt},
        {"not an object", R"("slack")", "Service", SKIP_NO_ADDRESS, std::nullopt},
        {"an ftp address", R"({"name":"Files","recipeId":"gone","settings":{"customUrl":"ftp://files.example.com/"}})",
         "Files", SKIP_NO_ADDRESS, std::nullopt},
        {"an address the recipe needs, refused",
         R"({"name":"Cloud","recipeId":"nextcloud","settings":{"customUrl":"ftp://cloud.example.com/"}})", "Cloud",
         SKIP_NO_ADDRESS, "nextcloud"},
        {"a javascript address", R"x({"name":"JS","recipeId":"slack","settings":{"customUrl":"javascript://x/%0aalert(1)"}})x",
         "JS", SKIP_NO_ADDRESS, std::nullopt},
        {"a file address", R"({"name":"Disk","recipeId":"slack","settings":{"customUrl":"file:///etc/passwd"}})", "Disk",
         SKIP_NO_ADDRESS, std::nullopt},
        {"an address of the program itself",
         R"({"name":"Own","recipeId":"gone","settings":{"customUrl":"ombrix://localhost/index.html"}})", "Own",
         SKIP_NO_ADDRESS, std::nullopt},
        {"a javascript address without slashes",
         R"x({"name":"JS2","recipeId":"slack","settings":{"customUrl":"javascript:alert(1)"}})x", "JS2", SKIP_NO_ADDRESS,
         std::nullopt},
        {"a proxy", R"({"name":"Via proxy","recipeId":"slack","settings":{"proxy":{"isEnabled":true,"host":" 10.0.0.1 "}}})",
         "Via proxy", SKIP_PROXY, std::nullopt},
        {"a proxy and no address", R"({"name":"Nowhere","recipeId":"gone","settings":{"proxy":{"isEnabled":true,"host":"p"}}})",
         "Nowhere", SKIP_NO_ADDRESS, std::nullopt},
    };
    for (const auto& c : cases) {
        auto run = import_one(Value::parse(c.service));
        // Nothing half-made may stay behind in the state when a service is skipped.
        EXPECT_TRUE(run.state.services.empty()) << c.what;
        EXPECT_EQ(run.summary.skipped_total, 1u) << c.what;
        ASSERT_EQ(run.summary.skipped.size(), 1u) << c.what;
        EXPECT_EQ(run.summary.skipped[0], (FerdiumSkip{c.name, std::string(c.reason), c.recipe})) << c.what;
    }
    // Proxies that are not really in use do not keep a service out: one switched off, one with a
    // blank host, and one that is a text and not an object.
    for (const char* kept : {R"({"recipeId":"slack","settings":{"proxy":{"isEnabled":false,"host":"p"}}})",
                             R"({"recipeId":"slack","settings":{"proxy":{"isEnabled":true,"host":"  "}}})",
                             R"({"recipeId":"slack","settings":{"proxy":"on"}})"})
        EXPECT_EQ(import_one(Value::parse(kept)).state.services.size(), 1u) << kept;
}

TEST(FerdiumMapping, OnlyTheFirstTenSkipsAreListedButAllAreCounted)
{
    Value services = Value::array();
    // Two more than the list holds, so the last two are counted without being named.
    for (int i = 0; i < 12; ++i)
        services.push_back({{"name", "gone " + std::to_string(i)}, {"recipeId", "gone"}});
    // Comes after the skipped ones and still has to get in: a full list of skips does not end the
    // import.
    services.push_back({{"name", "kept"}, {"recipeId", "slack"}});
    auto run = import(export_of(services));
    EXPECT_EQ(run.summary.skipped_total, 12u);
    ASSERT_EQ(run.summary.skipped.size(), 10u);
    EXPECT_EQ(run.summary.skipped.front().name, "gone 0");
    EXPECT_EQ(run.summary.skipped.back().name, "gone 9");
    EXPECT_EQ(names(run.state), std::vector<std::string>{"kept"});
}

TEST(FerdiumMapping, WebsitesAreCountedByHowTheyCameIn)
{
    Value services = Value::array();
    // Seven sites of an unknown recipe against five listed names, so the total and the list have
    // to differ.
    for (int i = 0; i < 7; ++i)
        services.push_back({{"name", "plain " + std::to_string(i)}, {"recipeId", "unknown-tool"},
                            {"settings", {{"customUrl", "tool" + std::to_string(i) + ".example"}}}});
    services.push_back({{"name", "Coda"}, {"recipeId", "coda"}});
    // The user added this website by address in Ferdium, so it becoming a custom site is no news
    // for the summary.
    services.push_back({{"name", "Mine"}, {"recipeId", "franz-custom-website"}, {"settings", {{"customUrl", "me.example"}}}});
    // Has an address of its own, but keeps its catalogue recipe and therefore counts as neither
    // kind of website.
    services.push_back({{"name", "Catalogue"}, {"recipeId", "slack"}, {"settings", {{"customUrl", "me.example"}}}});
    auto run = import(export_of(services));
    ASSERT_TRUE(run.summary.plain_sites);
    EXPECT_EQ(run.summary.plain_sites->total, 7u);
    EXPECT_EQ(run.summary.plain_sites->names,
              (std::vector<std::string>{"plain 0", "plain 1", "plain 2", "plain 3", "plain 4"}));
    EXPECT_EQ(run.summary.site_services, (FerdiumSiteCount{1, {"Coda"}}));
    const Service* mine = named(run.state, "Mine");
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->recipe_id, "custom");

    // Index 8 is "Mine" and index 9 is "Catalogue". With only these two, both counts must be
    // absent and not zero.
    auto none = import(export_of(Value::array({services[8], services[9]})));
    EXPECT_EQ(none.summary.plain_sites, std::nullopt);
    EXPECT_EQ(none.summary.site_services, std::nullopt);
}

// By order the services come in as Team chat, Mail and Calendar, the last one having no order and
// so counting as 99; Gone is skipped. Among the workspaces Home comes before the first Work, and
// the two without an order come last.
const char* SETUP = R"({"services":[
    {"serviceId":"f1","name":"Team chat","recipeId":"slack","settings":{"team":"acme","order":1}},
    {"serviceId":"f2","name":"Mail","recipeId":"gmail","settings":{"order":2,"isMuted":true}},
    {"serviceId":"f3","name":"Gone","recipeId":"gone","settings":{"order":3}},
    {"serviceId":"f4","name":"Calendar","recipeId":"google-calendar","settings":{"isHibernationEnabled":true}}],
  "workspaces":[
    {"name":"Work","order":2,"services":["f1","f3","f4",7,"nobody"]},
    {"name":"Home","order":1,"services":["f2"]},
    {"name":"  ","services":["f1"]},
    {"name":"Work","order":5,"services":["f2"]},
    {"services":["f1"]}]})";

TEST(FerdiumMapping, WorkspacesAreMatchedByNameAndTakeTheirMembers)
{
    auto e = parse_ferdium_export(SETUP);
    ASSERT_TRUE(e.has_value());
    auto run = import(*e);
    // Five records give two workspaces: the second Work joins the first, and the blank and the
    // nameless one are dropped.
    ASSERT_EQ(run.state.workspaces.size(), 2u) << "blank names dropped, same names merged";
    EXPECT_EQ(run.state.workspaces[0].name, "Home");
    // Colours follow the order of arrival, not of the file: Home has the lower order and so takes
    // the first colour.
    EXPECT_EQ(run.state.workspaces[0].color, "#4f8cff");
    EXPECT_EQ(run.state.workspaces[1].name, "Work");
    EXPECT_EQ(run.state.workspaces[1].color, "#e0884a");
    // The order number of the export only decides when a workspace is created; the workspace's own
    // order stays empty.
    EXPECT_TRUE(run.state.workspaces[1].order.empty());
    // The blank and the nameless record list f1 as well, but leave no membership behind.
    EXPECT_EQ(workspaces_of(run.state, *named(run.state, "Team chat")), std::vector<std::string>{"Work"});
    // Home lists this service directly, Work only through its second record, so the merge has to
    // add members too.
    EXPECT_EQ(workspaces_of(run.state, *named(run.state, "Mail")), (std::vector<std::string>{"Home", "Work"}));
    EXPECT_EQ(workspaces_of(run.state, *named(run.state, "Calendar")), std::vector<std::string>{"Work"});
    EXPECT_FALSE(named(run.state, "Calendar")->keep_awake);
    // Only the service Gone. The members 7, "nobody" and f3 in the Work list are passed over
    // without being counted.
    EXPECT_EQ(run.summary.skipped_total, 1u);
    EXPECT_EQ(run.summary.existing, 0u);
}

TEST(FerdiumMapping, ImportingTwiceFindsEverythingThere)
{
    auto e = parse_ferdium_export(SETUP);
    ASSERT_TRUE(e.has_value());
    auto first = import(*e);
    // Passes a copy of the first result, so first.state can still be compared with the outcome.
    auto second = import(*e, first.state);
    EXPECT_EQ(second.state, first.state) << "nothing added, no membership repeated";
    // The three services that came in before are matched now; Gone was never stored and is skipped
    // again.
    EXPECT_EQ(second.summary.existing, 3u);
    EXPECT_EQ(second.summary.skipped_total, 1u);

    // A service of the state that only resembles one of the export is no match.
    AppState renamed = first.state;
    // With the name changed, recipe and address alone no longer make a match, so Team chat is
    // appended as a fourth service beside the renamed one.
    renamed.services[0].name = "Other chat";
    auto third = import(*e, renamed);
    EXPECT_EQ(third.state.services.size(), 4u);
    EXPECT_EQ(third.summary.existing, 2u);
    // The Ferdium id f1 now leads to the new service, which therefore joins the Work workspace
    // that is already there.
    EXPECT_EQ(workspaces_of(third.state, third.state.services[3]), std::vector<std::string>{"Work"});
}

TEST(FerdiumMapping, ServicesWithTheSameFerdiumIdAreMembersByTheLaterOne)
{
    // Without orders the records are handled as listed, so Second replaces First under the id "x".
    // The empty text in the workspace's list must not lead to the service that has no id.
    auto run = import(export_of(Value::parse(R"([{"serviceId":"x","name":"First","recipeId":"slack"},
                                                  {"serviceId":"x","name":"Second","recipeId":"gmail"},
                                                  {"name":"No id","recipeId":"trello"}])"),
                                Value::parse(R"([{"name":"W","services":["x",""]}])")));
    EXPECT_TRUE(named(run.state, "First")->workspace_ids.empty());
    EXPECT_EQ(workspaces_of(run.state, *named(run.state, "Second")), std::vector<std::string>{"W"});
    EXPECT_TRUE(named(run.state, "No id")->workspace_ids.empty()) << "a service without an id is named by no list";
}

TEST(FerdiumMapping, AnOlderExportImportsLikeTheCurrentOne)
{
    const char* current = R"({"services":[
        {"serviceId":"a","name":"Chat","recipeId":"slack","settings":{"team":"acme","isMuted":true,"order":2}},
        {"serviceId":"b","name":"Mail","recipeId":"gmail","settings":{"isNotificationEnabled":false,"order":1,
          "customUrl":"mail.example.com"}}],
      "workspaces":[{"name":"Work","services":["a","b"]}]})";
    // Rows of Ferdium's database, with their nested values as JSON texts.
    const char* older = R"({"services":[
        {"service_id":"a","name":"Chat","recipe_id":"slack","settings":"{\"team\":\"acme\",\"isMuted\":true,\"order\":2}"},
        {"service_id":"b","name":"Mail","recipe_id":"gmail","settings":"{\"isNotificationEnabled\":false,\"order\":1,\"customUrl\":\"mail.example.com\"}"}],
      "workspaces":[{"name":"Work","services":"[\"a\",\"b\"]"}]})";
    auto read_current = parse_ferdium_export(current);
    auto read_older = parse_ferdium_export(older);
    // Both texts have to parse before either result is read through its pointer.
    ASSERT_TRUE(read_current && read_older);
    // Gives both exports the same files under the same exported id, so that any difference found
    // below comes from the form of the records.
    read_current->user_files["slack"] = read_older->user_files["slack"] = {"a {}", "x()"};
    auto a = import(*read_current);
    auto b = import(*read_older);
    ASSERT_EQ(a.state.services.size(), 2u);
    ASSERT_EQ(b.state.services.size(), 2u);
    // Ids are made anew in every run and can never be equal between the two. The memberships are
    // therefore compared by workspace name first, and then both kinds of id are blanked on the
    // copies so that the remaining fields can be compared at once.
    for (std::size_t i = 0; i < 2; ++i) {
        Service x = a.state.services[i], y = b.state.services[i];
        EXPECT_EQ(workspaces_of(a.state, x), std::vector<std::string>{"Work"});
        EXPECT_EQ(workspaces_of(a.state, x), workspaces_of(b.state, y));
        x.id = y.id = "";
        x.workspace_ids = y.workspace_ids = {};
        EXPECT_EQ(x, y) << x.name;
    }
    // Mail comes first, as its order is 1 and that of Chat is 2. Its address gained the scheme and
    // the closing slash.
    EXPECT_EQ(a.state.services[0].url, "https://mail.example.com/");
    EXPECT_FALSE(a.state.services[0].notifications);
    EXPECT_TRUE(a.state.services[1].muted);
    EXPECT_EQ(a.state.services[1].css, "a {}");

    // Texts that do not parse to the expected kind count as missing.
    auto odd = import(export_of(Value::parse(R"([{"serviceId":"a","name":"Odd","recipeId":"slack","settings":"[1]"},
                                                 {"serviceId":"b","name":"Bad","recipeId":"slack","settings":"{"}])"),
                                Value::parse(R"([{"name":"W","services":"{\"a\":1}"}])")));
    // Settings that cannot be used do not keep a service out; it comes in as if it had none.
    ASSERT_EQ(odd.state.services.size(), 2u);
    // The address of the recipe itself, as no team or address could be read.
    EXPECT_EQ(odd.state.services[0].url, "https://app.slack.com/client");
    // The member list is a text that parses to an object, not a list, so the workspace is created
    // without members.
    EXPECT_TRUE(odd.state.services[0].workspace_ids.empty());
}

TEST(FerdiumMapping, The300ServicesReadAreAllTakenAndTheRestAreCountedAndNamedAsLeftOut)
{
    std::string text = R"({"services":[)";
    // Goes 50 past the limit, five times as many as are named.
    for (int i = 0; i < 350; ++i)
        text += (i ? "," : "") + std::string(R"({"recipeId":"slack","name":"S)") + std::to_string(i) + R"("})";
    text += "]}";
    auto e = parse_ferdium_export(text);
    ASSERT_TRUE(e.has_value());
    auto run = import(*e);
    EXPECT_EQ(run.state.services.size(), FERDIUM_MAX_SERVICES);
    EXPECT_EQ(run.state.services.back().name, "S299");
    // Ten of these come from the named services, the other 40 are added as a bare number.
    EXPECT_EQ(run.summary.skipped_total, 50u);
    std::vector<FerdiumSkip> listed;
    // The names start right after the last service taken, S299, and stop after ten.
    for (int i = 300; i < 310; ++i)
        listed.push_back({"S" + std::to_string(i), std::string(SKIP_PAST_LIMIT), std::nullopt});
    EXPECT_EQ(run.summary.skipped, listed);

    // Skips of the mapping come first; the names past the limit are read from the record or its settings.
    text = R"({"services":[{"name":"No address","recipeId":"nothing-known"})";
    // Together with the record above, these 299 fill the limit exactly, so what is added after
    // them is left over.
    for (int i = 1; i < 300; ++i)
        text += R"(,{"recipeId":"slack","name":"T)" + std::to_string(i) + R"("})";
    // The first name is found only in the settings. The number 7 has no members at all, and the
    // third name is just a control character, so both of these are called "Service".
    text += R"(,{"settings":{"name":"Inner"}},7,{"name":" \u0007 "}])";
    text += "}";
    e = parse_ferdium_export(text);
    ASSERT_TRUE(e.has_value());
    run = import(*e);
    // One skip of the mapping and three past the limit, few enough for each to be listed.
    EXPECT_EQ(run.summary.skipped_total, 4u);
    EXPECT_EQ(run.summary.skipped, (std::vector<FerdiumSkip>{{"No address", std::string(SKIP_NO_ADDRESS), std::nullopt},
                                                              {"Inner", std::string(SKIP_PAST_LIMIT), std::nullopt},
                                                              {"Service", std::string(SKIP_PAST_LIMIT), std::nullopt},
                                                              {"Service", std::string(SKIP_PAST_LIMIT), std::nullopt}}));
}

TEST(FerdiumMapping, NewWorkspacesTakeTheNextColourAfterThoseThere)
{
    AppState state;
    // Five workspaces leave exactly one unused colour, so the two new ones cover both the last
    // colour and the return to the first.
    for (int i = 0; i < 5; ++i)
        state.workspaces.push_back({"w" + std::to_string(i), "Old " + std::to_string(i), "#000000", {}, {}, {}, {}});
    auto run = import(export_of(Value::array(), Value::parse(R"([{"name":"Sixth"},{"name":"Seventh"},{"name":"Old 1"}])")),
                      state);
    // Five from before and two new ones: "Old 1" matches by name and adds none.
    ASSERT_EQ(run.state.workspaces.size(), 7u);
    EXPECT_EQ(run.state.workspaces[5].color, "#8b8b96");
    // Six workspaces were there when this one was made, and 6 modulo 6 is 0.
    EXPECT_EQ(run.state.workspaces[6].color, "#4f8cff");
    EXPECT_EQ(run.state.workspaces[1].color, "#000000") << "a matched workspace is left as it was";
}

} // namespace
} // namespace ombrix
