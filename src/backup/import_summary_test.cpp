/*
 * Pins down how an import is reported and how a service is stripped: the exact JSON text of a
 * summary, the settings listed as changed, the services counted as added, and what is left of a
 * service without its extras. The tests share no state, as each builds its own values. The JSON
 * test fills its summary by hand, so the writer is checked apart from complete_import_summary,
 * which works from the states before and after a merge.
 */
#include "backup/import_summary.h"

#include "backup/import_plan.h"
#include "state/state_files_test_support.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using namespace state_files_testing;

TEST(ImportSummaryJson, KeysInTheirOrderCompact)
{
    ImportSummary summary;
    summary.services = 2;
    summary.workspaces = 1;
    summary.existing = 3;
    // The total is written as given, 12 beside a list of two, so the writer must not derive it
    // from the list's length.
    summary.skipped_total = 12;
    summary.skipped = {{"Old chat", "no web address", "mattermost"}, {"Proxy", "its proxy isn\u2019t supported here", {}}};
    summary.settings = {{"theme", "dark", "light"}, {"quietHours", json::Value(), json::Value{{"from", 1}, {"to", 2}}}};
    ImportServiceSummary added;
    added.name = "Mail";
    added.host = "mail.example.com";
    added.css_size = 12;
    added.css_fetches = true;
    added.script_off = true;
    added.open_hosts = {"a.example.com"};
    // With no css or script set, those come out as null, but the unset host as an empty string and
    // the unset hosts as an empty list; no key is left out.
    ImportServiceSummary plain;
    plain.name = "Odd";
    plain.user_agent = "Agent";
    summary.added = {added, plain};
    summary.extras = 2;
    summary.plain_sites = NamedCount{6, {"A", "B"}};
    EXPECT_EQ(import_summary_json(summary),
              R"({"services":2,"workspaces":1,"existing":3,"skippedTotal":12,)"
              R"("skipped":[{"name":"Old chat","reason":"no web address","recipe":"mattermost"},)"
              R"({"name":"Proxy","reason":"its proxy isn’t supported here","recipe":null}],)"
              R"("settings":[{"key":"theme","from":"dark","to":"light"},)"
              R"({"key":"quietHours","from":null,"to":{"from":1,"to":2}}],)"
              R"("added":[{"name":"Mail","host":"mail.example.com","css":12,"cssFetches":true,"script":null,)"
              R"("scriptOff":true,"userAgent":null,"openHosts":["a.example.com"]},)"
              R"({"name":"Odd","host":"","css":null,"cssFetches":false,"script":null,"scriptOff":false,)"
              R"("userAgent":"Agent","openHosts":[]}],)"
              R"("extras":2,"plainSites":{"total":6,"names":["A","B"]},"siteServices":null})");
    EXPECT_EQ(import_summary_json(ImportSummary{}),
              R"({"services":0,"workspaces":0,"existing":0,"skippedTotal":0,"skipped":[],"settings":[],"added":[],)"
              R"("extras":0,"plainSites":null,"siteServices":null})");
}

TEST(SettingsChanges, OnlyListedSettingsThatDiffer)
{
    const Settings before = settings_default();
    struct Case {
        const char* what;
        std::function<void(Settings&)> change;
        std::vector<std::string> listed;
    };
    // The expected keys are compared in order: sidebarWidth comes before theme although the case
    // assigns theme first, so the result does not follow the order of assignment.
    const Case cases[] = {
        {"nothing", [](Settings&) {}, {}},
        {"a text and a number", [](Settings& s) { s.theme = "light"; s.sidebar_width = 300; }, {"sidebarWidth", "theme"}},
        {"from none to a value", [](Settings& s) { s.dnd_until = 5; }, {"dndUntil"}},
        {"a list element", [](Settings& s) { s.spell_languages = {"de"}; }, {"spellLanguages"}},
        {"never the lock, the keys or the defaults revision", [](Settings& s) {
             s.lock = "verifier";
             s.key_map = {{"palette", "mod+j"}};
             s.defaults_rev = 1;
             s.disabled_keys = {"mod+k"};
         }, {}},
        {"never a key this version does not know", [](Settings& s) { s.extra["future"] = 1; }, {}},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that one case's changes can't show up in the next.
        Settings after = before;
        c.change(after);
        std::vector<std::string> listed;
        for (const auto& change : settings_changes(before, after))
            listed.push_back(change.key);
        EXPECT_EQ(listed, c.listed) << c.what;
    }
    // The loop compares keys alone; this checks the values too, with null as the old value of a
    // setting that had none.
    Settings after = before;
    after.dnd_until = 5;
    EXPECT_EQ(settings_changes(before, after), (std::vector<SettingChange>{{"dndUntil", json::Value(), 5}}));
}

TEST(CompleteImportSummary, ServicesWithExtrasComeFirstAndTwentyAreListed)
{
    AppState current;
    current.services = {test_service("present")};
    current.workspaces = {test_workspace("w1"), test_workspace("w2")};
    AppState merged = current;
    // The service "present" holds index 0, so "New i" lands at index i + 1: indexes 6, 13 and 25
    // below are New 5, New 12 and New 24.
    for (int i = 0; i < 25; ++i)
        merged.services.push_back(test_service("n" + std::to_string(i), "New " + std::to_string(i)));
    merged.services[6].css = "a{}";
    merged.services[13].user_agent = "Agent";
    merged.services[25].open_hosts = {"docs.example.com"};
    // One workspace is left against two before; the count of added ones must stay at 0, not go
    // below it.
    merged.workspaces.pop_back();
    ImportSummary summary;
    // Set before the call to show that completing the summary keeps a count already there.
    summary.existing = 4;
    complete_import_summary(summary, current, merged);
    EXPECT_EQ(summary.services, 25u);
    EXPECT_EQ(summary.extras, 3u);
    EXPECT_EQ(summary.existing, 4u);
    EXPECT_EQ(summary.workspaces, 0u);
    std::vector<std::string> names;
    for (const auto& a : summary.added)
        names.push_back(a.name);
    std::vector<std::string> expected = {"New 5", "New 12", "New 24"};
    // Three places are taken, so 17 remain: New 0 to New 18 without 5 and 12, in merged order.
    for (int i = 0; i < 25 && expected.size() < 20; ++i)
        if (i != 5 && i != 12 && i != 24)
            expected.push_back("New " + std::to_string(i));
    EXPECT_EQ(names, expected);
}

TEST(RemoveExtras, LeavesTheServiceItself)
{
    Service s = test_service("a");
    s.css = "a{}";
    s.script = "go()";
    s.script_off = true;
    s.script_own_site = true;
    s.user_agent = "Agent";
    s.open_hosts = {"x.example.com"};
    s.extensions = {"e"};
    s.extra["future"] = true;
    // Muting is no extra and must survive, so the expected service is muted as well.
    s.muted = true;
    remove_extras(s);
    Service plain = test_service("a");
    plain.muted = true;
    EXPECT_EQ(s, plain);
}

} // namespace
} // namespace ombrix
