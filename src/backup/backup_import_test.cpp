/*
 * Imports backup texts into a fixture's state and compares three things: the summary or refusal,
 * the state afterwards, and the saves and callbacks that a commit sets off. The file side is built
 * as an AppState and turned into text; where a backup would not carry a value, or the value has to
 * be malformed, the JSON is edited before it is imported. Several tests run the same text as a
 * preview and then as a commit on one fixture, which works because the preview leaves the state
 * alone, and which shows that both give the same counts and refusals.
 */
#include "backup/backup_import.h"

#include "backup/backup_test_fixture.h"
#include "backup/import_choice.h"
#include "backup/locked_backup.h"
#include "base/json.h"
#include "base/service_address.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ombrix {
namespace {

using namespace backup_testing;

Service service_in(std::string id, std::vector<std::string> workspaces = {})
{
    Service s = test_service(id, "Service " + id);
    s.url = "https://" + id + ".example.com/";
    s.workspace_ids = std::move(workspaces);
    return s;
}

// The fixed default colour lets a test rebuild a workspace by id and name and compare it whole.
Workspace workspace(std::string id, std::string name, std::string color = "#336699")
{
    Workspace w = test_workspace(std::move(id));
    w.name = std::move(name);
    w.color = std::move(color);
    return w;
}

// Two services, one workspace, and what belongs to this installation.
AppState current_state()
{
    AppState state;
    state.settings = settings_default();
    state.settings.theme = "dark";
    state.settings.download_dir = "/home/me/Downloads";
    state.settings.hardware_acceleration = false;
    state.settings.lock_after_minutes = 5;
    state.services = {service_in("a", {"w"}), service_in("b", {"w"})};
    state.workspaces = {workspace("w", "Work")};
    // An id whose data still waits to be deleted; a file's service of that id can't simply take it
    // over.
    state.pending_deletes = {"gone"};
    return state;
}

std::string text_of(const AppState& state)
{
    return backup_json(state);
}

// The backup text of `state` with its `settings` member replaced.
std::string text_with_settings(const AppState& state, json::Value settings)
{
    auto value = json::parse(backup_json(state));
    (*value)["settings"] = std::move(settings);
    return json::to_text(*value);
}

// `order` shows which callbacks ran and in what sequence; the two settings stay empty until the
// settings callback has run.
struct Calls {
    std::vector<std::string> order;
    std::optional<Settings> now;
    std::optional<Settings> before;
};

// The callbacks keep a reference to `calls`, so it has to outlive the import they are passed to.
AfterImport recorded(Calls& calls)
{
    return {[&calls](App&, const Settings& now, const Settings& before) {
                calls.order.push_back("settings");
                calls.now = now;
                calls.before = before;
            },
            [&calls](App&) { calls.order.push_back("keys"); }};
}

std::expected<ImportSummary, std::string> import(BackupFixture& f, const std::string& text, ImportChoice choice,
                                                 Calls* calls = nullptr)
{
    // Gives the callbacks somewhere to write when the test doesn't care, and lives until
    // import_backup has returned.
    Calls ignored;
    return import_backup(f.app, text, choice, recorded(calls ? *calls : ignored));
}

std::vector<std::string> ids(const std::vector<Service>& services)
{
    std::vector<std::string> out;
    for (const auto& s : services)
        out.push_back(s.id);
    return out;
}

TEST(ImportChoice, AbsentOrNullIsWithout)
{
    EXPECT_EQ(read_import_choice(std::nullopt), ImportChoice::without);
    EXPECT_EQ(read_import_choice("preview"), ImportChoice::preview);
    EXPECT_EQ(read_import_choice("without"), ImportChoice::without);
    EXPECT_EQ(read_import_choice("everything"), ImportChoice::everything);
    // Names match by exact case, and an empty text is an unknown choice, not an absent one; both
    // give none where an absent choice gives `without`.
    EXPECT_EQ(read_import_choice("Everything"), std::nullopt);
    EXPECT_EQ(read_import_choice(""), std::nullopt);
}

// The file holds the services a, b, new, gone and new again, and the workspaces w and w2, against
// a state with a, b and w. Matching goes by id, so the merge has to tell apart what is present,
// what is new and what is new but may not keep its id.
TEST(BackupMerge, OnlyWhatTheStateLacksIsAdded)
{
    AppState file = current_state();
    file.settings.theme = "light";
    file.services.push_back(service_in("new"));
    file.services.push_back(service_in("gone"));
    file.services.push_back(service_in("new"));
    // The existing service joins a workspace of the file that the state lacks; the file's copy of a present
    // workspace renames nothing.
    file.services[0].workspace_ids = {"w", "w2"};
    file.services[0].name = "Renamed in the file";
    file.workspaces = {workspace("w", "Other name", "#000000"), workspace("w2", "Play")};

    BackupFixture f(current_state());
    auto summary = import(f, text_of(file), ImportChoice::everything);
    ASSERT_TRUE(summary) << summary.error();
    const AppState after = f.state();

    // The file's repeated "new" was dropped by the backup reader's repair and counts as there already; "gone"
    // waits for its data to be deleted, so it comes under a fresh id.
    ASSERT_EQ(after.services.size(), 4u);
    EXPECT_EQ(ids(after.services)[0], "a");
    EXPECT_EQ(ids(after.services)[2], "new");
    EXPECT_NE(after.services[3].id, "gone");
    // A fresh id can't be known beforehand, so the test checks that it differs from the old one
    // and has 36 characters.
    EXPECT_EQ(after.services[3].id.size(), 36u);
    EXPECT_EQ(after.services[3].name, "Service gone");
    // The old deletion stays due; it concerns the earlier service's data and not the imported one.
    EXPECT_EQ(after.pending_deletes, std::vector<std::string>{"gone"});

    EXPECT_EQ(after.services[0].name, "Service a");
    // Membership is a union for a service already present: "w" was there and "w2" comes from the
    // file, while the name stays the state's own.
    EXPECT_EQ(after.services[0].workspace_ids, (std::vector<std::string>{"w", "w2"}));
    EXPECT_EQ(after.services[1].workspace_ids, std::vector<std::string>{"w"});
    ASSERT_EQ(after.workspaces.size(), 2u);
    EXPECT_EQ(after.workspaces[0], workspace("w", "Work"));
    EXPECT_EQ(after.workspaces[1].name, "Play");

    EXPECT_EQ(summary->services, 2u);
    EXPECT_EQ(summary->workspaces, 1u);
    // These are a, b and the repeated "new". The workspace "w" is on both sides too, but isn't
    // counted here.
    EXPECT_EQ(summary->existing, 3u);
    EXPECT_EQ(summary->skipped_total, 0u);
    EXPECT_EQ(after.settings.theme, "light");
}

// A hostile file: twelve good services and ten that the reading drops, each counted and the first ten named.
TEST(BackupMerge, WhatTheReadingLeavesOutIsCountedAndNamed)
{
    // With a and b taken out, the twelve good services are all new to the state, so `existing`
    // must be 0.
    AppState file = current_state();
    file.services.clear();
    for (int i = 0; i < 12; ++i)
        file.services.push_back(service_in("good" + std::to_string(i)));
    auto value = json::parse(text_of(file));
    ASSERT_TRUE(value);
    auto& services = (*value)["services"];
    auto bad = [](const char* name, const char* id, const char* url) {
        json::Value s = json::Value::object();
        s["id"] = id;
        s["recipeId"] = "custom";
        s["name"] = name;
        s["url"] = url;
        return s;
    };
    // The first five can be read as services but their address is not a web one. The other five
    // fail earlier: an id that is no plain id, two values that are not objects, an object without
    // recipe and address, and a repeated id. An id counts as used even when the service that had
    // it was dropped.
    const std::vector<json::Value> dropped = {
        bad("Script", "s1", "javascript:alert(1)"),
        bad("Local", "s2", "file:///etc/passwd"),
        bad("Own", "s3", "ombrix://localhost/index.html"),
        bad("Bare", "s4", "not an address"),
        bad("", "s5", "ftp://files.example.com/"),
        bad("Bad id", "../x", "https://x.example/"),
        json::Value("a text, not a service"),
        json::Value::array(),
        json::parse(R"({"id":"s9","name":"Half"})").value(),
        bad("Twice", "s3", "https://twice.example/"), // the id of a service dropped above
    };
    for (const auto& d : dropped)
        services.push_back(d);

    BackupFixture f(current_state());
    const std::string text = json::to_text(*value);
    // The preview has to come first: once the commit has added the twelve services, the same text
    // would find them all existing.
    for (auto choice : {ImportChoice::preview, ImportChoice::everything}) {
        auto summary = import(f, text, choice);
        ASSERT_TRUE(summary) << summary.error();
        EXPECT_EQ(summary->services, 12u);
        EXPECT_EQ(summary->existing, 0u);
        EXPECT_EQ(summary->skipped_total, 10u);
        const std::string no_address = "no web address";
        const std::string unreadable = "it can\u2019t be read";
        // The entries come in file order, and a missing, empty or unreadable name is shown as
        // "Service".
        EXPECT_EQ(summary->skipped, (std::vector<SkippedImport>{
                                        {"Script", no_address, std::nullopt},
                                        {"Local", no_address, std::nullopt},
                                        {"Own", no_address, std::nullopt},
                                        {"Bare", no_address, std::nullopt},
                                        {"Service", no_address, std::nullopt},
                                        {"Bad id", unreadable, std::nullopt},
                                        {"Service", unreadable, std::nullopt},
                                        {"Service", unreadable, std::nullopt},
                                        {"Half", unreadable, std::nullopt},
                                        {"Twice", unreadable, std::nullopt},
                                    }));
    }
    // The two services already there and the twelve good ones.
    EXPECT_EQ(f.state().services.size(), 14u);
    // Ten are listed however many are left out.
    for (int i = 0; i < 5; ++i)
        services.push_back(bad("More", ("m" + std::to_string(i)).c_str(), "file:///more"));
    // A new fixture, since the first one now holds the good services. Ten entries were bad before
    // and five were added, so the total is 15 while the list stops at ten.
    BackupFixture g(current_state());
    auto more = import(g, json::to_text(*value), ImportChoice::preview);
    ASSERT_TRUE(more);
    EXPECT_EQ(more->skipped_total, 15u);
    EXPECT_EQ(more->skipped.size(), 10u);
}

// A backup's address is stored as add_service stores a typed one: a NUL of the file comes in percent-encoded.
TEST(BackupMerge, AnAddedServiceKeepsItsAddressInTheFormAServiceAddedByHandHas)
{
    AppState file = current_state();
    file.services.push_back(service_in("zero"));
    // The NUL is appended as a character because a string literal converted to std::string would
    // end at it.
    file.services.back().url = std::string("https://nul.example/a") + '\0' + "b";
    file.services.push_back(service_in("bare"));
    // The normalised form differs in three ways: a lower-case scheme, a lower-case host and the
    // slash of an empty path.
    file.services.back().url = "HTTPS://Bare.Example";
    BackupFixture f(current_state());
    ASSERT_TRUE(import(f, text_of(file), ImportChoice::everything));
    const AppState after = f.state();
    ASSERT_EQ(after.services.size(), 4u);
    EXPECT_EQ(after.services[2].url, "https://nul.example/a%00b");
    // Compares with the function itself as well as with the literal above, so the import and the
    // address check can't drift apart.
    EXPECT_EQ(after.services[2].url, check_service_url(file.services[2].url).value());
    EXPECT_EQ(after.services[3].url, "https://bare.example/");
    // What was there already keeps its address as it was stored.
    EXPECT_EQ(after.services[0].url, current_state().services[0].url);
}

// Neither x nor y waits for deletion, so both keep their ids in the first import and the second
// one recognises them.
TEST(BackupMerge, ImportingTheSameBackupTwiceAddsNothingTheSecondTime)
{
    AppState file = current_state();
    file.services = {service_in("x"), service_in("y")};
    file.workspaces = {workspace("v", "Travel")};
    BackupFixture f(current_state());
    ASSERT_TRUE(import(f, text_of(file), ImportChoice::everything));
    const AppState once = f.state();
    auto second = import(f, text_of(file), ImportChoice::everything);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->services, 0u);
    EXPECT_EQ(second->workspaces, 0u);
    // Only x and y are counted; the workspace "v" is present by now too, but shows just as no
    // workspace added.
    EXPECT_EQ(second->existing, 2u);
    EXPECT_TRUE(second->added.empty());
    // The whole state is compared, so applying the file's settings a second time must change
    // nothing either.
    EXPECT_EQ(f.state(), once);
}

// A file can come from anyone, so it may not grant a service access or start its script. The one
// service asks for as much as it can, and the quiet one shows which value is let through.
TEST(BackupMerge, AddedServicesAskAgainAndBringNoScriptThatRuns)
{
    AppState file = current_state();
    Service s = service_in("new");
    s.media = Permission::allow;
    s.screen = Permission::deny;
    s.location = Permission::allow;
    s.devtools = true;
    s.extensions = {"ext-1"};
    s.script = "document.title = 'x'";
    s.script_off = false;
    s.css = "a { background: url(x.png) }";
    Service quiet = service_in("quiet");
    quiet.devtools = false;
    file.services = {s, quiet};
    // backup_json leaves out every service's extensions; a file from elsewhere may carry them.
    auto value = json::parse(text_of(file));
    (*value)["services"][0]["extensions"] = json::Value::array({"ext-1"});

    BackupFixture f(current_state());
    auto summary = import(f, json::to_text(*value), ImportChoice::everything);
    ASSERT_TRUE(summary) << summary.error();
    const AppState after = f.state();
    const Service& added = after.services[2];
    EXPECT_EQ(added.media, Permission::ask);
    // A refusal in the file is reset just like a grant, so the user is asked in both cases.
    EXPECT_EQ(added.screen, Permission::ask);
    EXPECT_EQ(added.location, Permission::ask);
    // Developer tools turned on in the file fall back to unset, whereas the quiet service's
    // explicit "off" is kept below.
    EXPECT_EQ(added.devtools, std::nullopt);
    EXPECT_TRUE(added.extensions.empty());
    EXPECT_EQ(added.script, "document.title = 'x'");
    // The text of the script is kept for the user to look at, but it arrives switched off although
    // the file said `script_off = false`.
    EXPECT_TRUE(added.script_off);
    EXPECT_EQ(after.services[3].devtools, false);
    ASSERT_EQ(summary->added.size(), 2u);
    EXPECT_TRUE(summary->added[0].script_off);
    // The style sheet holds a url(), which the summary reports because such a style can load
    // something from outside.
    EXPECT_TRUE(summary->added[0].css_fetches);
}

TEST(BackupMerge, WithoutTakesNoExtrasAndKeepsTheSettings)
{
    AppState file = current_state();
    file.settings.theme = "light";
    Service s = service_in("new");
    s.css = "a{}";
    s.script = "go()";
    s.user_agent = "Agent/1";
    s.open_hosts = {"docs.example.com"};
    // A key this reader doesn't know counts as an extra too and has to be dropped with the others.
    s.extra["futureKey"] = 1;
    file.services = {s};
    // Runs once with the choice written out and once with the one an absent choice is read as; the
    // results must agree.
    for (auto choice : {ImportChoice::without, *read_import_choice(std::nullopt)}) {
        BackupFixture f(current_state());
        auto summary = import(f, text_of(file), choice);
        ASSERT_TRUE(summary) << summary.error();
        // The file's theme differs from the current one, yet nothing is listed, because this
        // choice takes no settings.
        EXPECT_TRUE(summary->settings.empty());
        EXPECT_EQ(summary->extras, 0u);
        ASSERT_EQ(summary->added.size(), 1u);
        EXPECT_EQ(summary->added[0].css_size, std::nullopt);
        EXPECT_EQ(summary->added[0].script_size, std::nullopt);
        EXPECT_EQ(summary->added[0].user_agent, std::nullopt);
        EXPECT_TRUE(summary->added[0].open_hosts.empty());
        const AppState after = f.state();
        EXPECT_EQ(after.settings, current_state().settings);
        const Service& added = after.services.back();
        // With no script taken over there is nothing to switch off, so `script_off` has to be
        // false here, unlike in a full import.
        EXPECT_FALSE(added.css || added.script || added.user_agent || added.script_off);
        EXPECT_TRUE(added.extra.empty());
    }
    // The preview shows what "everything" would bring.
    BackupFixture f(current_state());
    auto preview = import(f, text_of(file), ImportChoice::preview);
    ASSERT_TRUE(preview);
    // Counts services with extras and not the extras themselves: this one has a style, a script, a
    // user agent and an open host, and gives 1.
    EXPECT_EQ(preview->extras, 1u);
    EXPECT_EQ(preview->added[0].user_agent, "Agent/1");
    EXPECT_EQ(preview->settings.size(), 1u);
}

TEST(BackupMerge, TheFileSettingsReplaceAllButThisInstallationsOwn)
{
    AppState file = current_state();
    // The workspace stays in the file, since a backup with neither services nor workspaces is
    // refused.
    file.services.clear();
    file.settings.download_dir = "/elsewhere";
    file.settings.hardware_acceleration = true;
    file.settings.lock_after_minutes = 30;
    file.settings.launch_at_login = true;
    file.settings.auto_update = false;
    json::Value settings = json::parse(settings_to_json(file.settings)).value();
    // A key the file lacks keeps its current value, not the default.
    settings.erase("theme");
    // Written into the JSON by hand: a lock from a file must not lock this installation, nor let
    // another password open it.
    settings["lock"] = "someone else's";

    BackupFixture f(current_state());
    auto summary = import(f, text_with_settings(file, settings), ImportChoice::everything);
    ASSERT_TRUE(summary) << summary.error();
    const Settings after = f.state().settings;
    EXPECT_EQ(after.theme, "dark");
    EXPECT_EQ(after.download_dir, "/home/me/Downloads");
    EXPECT_FALSE(after.hardware_acceleration);
    EXPECT_EQ(after.lock_after_minutes, 5u);
    // Starting at login is this computer's own matter, so the file's `true` is ignored.
    EXPECT_FALSE(after.launch_at_login);
    EXPECT_EQ(after.lock, std::nullopt);
    EXPECT_FALSE(after.auto_update);

    std::vector<std::string> listed;
    for (const auto& c : summary->settings)
        listed.push_back(c.key);
    // The download folder, hardware acceleration, lock delay and login start differ as well, but
    // the list names only what the import would really change.
    EXPECT_EQ(listed, std::vector<std::string>{"autoUpdate"});
    // The current value comes before the file's: updates were on and the file turns them off.
    EXPECT_EQ(summary->settings[0], (SettingChange{"autoUpdate", true, false}));
    EXPECT_EQ(summary->services, 0u);
    EXPECT_EQ(summary->existing, 0u);
}

TEST(BackupMerge, TheLimitsRefuseOnlyGrowthPastThem)
{
    // The prefix keeps the two sides apart: "n" ids of the file can't meet "p" ids of the state,
    // so each service in the file counts as new.
    auto with_services = [](int count, const std::string& prefix) {
        AppState state = current_state();
        state.services.clear();
        for (int i = 0; i < count; ++i)
            state.services.push_back(service_in(prefix + std::to_string(i)));
        return state;
    };
    const std::string limits =
        "With that file Ombrix would hold more than it supports (2000 services, 500 workspaces). Remove some first.";
    struct Case {
        const char* what;
        int present;
        int in_file;
        bool refused;
    };
    // The limit itself is allowed: 1990 + 10 = 2000 passes and 1990 + 11 = 2001 does not. A state
    // of 2005 is already over, so adding none passes and adding a single one is refused.
    const Case cases[] = {
        {"reaching 2,000", 1990, 10, false},
        {"reaching 2,001", 1990, 11, true},
        {"already over and not growing", 2005, 0, false},
        {"already over and growing", 2005, 1, true},
    };
    for (const auto& c : cases) {
        AppState file = with_services(c.in_file, "n");
        // Gives the case without services something new to bring, and shows that being over the
        // service limit doesn't stop a workspace from being added.
        file.workspaces.push_back(workspace("v", "Travel"));
        BackupFixture f(with_services(c.present, "p"));
        for (auto choice : {ImportChoice::preview, ImportChoice::everything}) {
            auto summary = import(f, text_of(file), choice);
            if (c.refused)
                EXPECT_EQ(summary, std::unexpected(limits)) << c.what;
            else
                EXPECT_TRUE(summary) << c.what;
        }
        // A refused import must leave the count as it was, for example 1990 and not 2000; it
        // doesn't fill up to the limit.
        EXPECT_EQ(f.state().services.size(), static_cast<std::size_t>(c.present + (c.refused ? 0 : c.in_file)))
            << c.what;
    }
}

TEST(BackupMerge, TheWorkspaceLimitRefusesOnlyGrowthPastItToo)
{
    auto with_workspaces = [](int count) {
        AppState state = current_state();
        state.workspaces.clear();
        for (int i = 0; i < count; ++i)
            state.workspaces.push_back(workspace("p" + std::to_string(i), "Present " + std::to_string(i)));
        return state;
    };
    const std::string limits =
        "With that file Ombrix would hold more than it supports (2000 services, 500 workspaces). Remove some first.";
    struct Case {
        const char* what;
        int present;
        int new_in_file;
        bool refused;
    };
    // Only new workspaces count towards 500: the file also repeats ten present ones, so 495 + 5 =
    // 500 passes although the file lists fifteen.
    const Case cases[] = {
        {"reaching 500", 495, 5, false},
        {"reaching 501", 495, 6, true},
        {"already over and not growing", 505, 0, false},
        {"already over and growing", 505, 1, true},
    };
    for (const auto& c : cases) {
        // The file holds some of the present workspaces again, its own new ones and a new service.
        AppState file = with_workspaces(10);
        for (int i = 0; i < c.new_in_file; ++i)
            file.workspaces.push_back(workspace("n" + std::to_string(i), "New " + std::to_string(i)));
        // The service limit is far off, so when this service is missing afterwards, it was the
        // workspace limit that held back the whole import.
        file.services.push_back(service_in("added"));
        BackupFixture f(with_workspaces(c.present));
        for (auto choice : {ImportChoice::preview, ImportChoice::everything}) {
            auto summary = import(f, text_of(file), choice);
            if (c.refused)
                EXPECT_EQ(summary, std::unexpected(limits)) << c.what << ": " << (summary ? summary->workspaces : 0);
            else
                EXPECT_TRUE(summary) << c.what << ": " << summary.error();
        }
        EXPECT_EQ(f.state().workspaces.size(), static_cast<std::size_t>(c.present + (c.refused ? 0 : c.new_in_file)))
            << c.what;
        // The state starts with a and b, which the file repeats. An accepted import makes it 3
        // with "added", and a refused one leaves 2, so nothing is taken over in part.
        EXPECT_EQ(f.state().services.size(), 2u + (c.refused ? 0u : 1u)) << c.what;
    }
}

TEST(BackupImport, CommittedImportsAreSavedAndAppliedPreviewsChangeNothing)
{
    AppState file = current_state();
    file.settings.theme = "light";
    file.services.push_back(service_in("new"));
    {
        BackupFixture f(current_state());
        Calls calls;
        auto summary = import(f, text_of(file), ImportChoice::preview, &calls);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->services, 1u);
        EXPECT_EQ(f.state(), current_state());
        // A preview must not queue a save either, since a write would be needless when nothing has
        // changed.
        EXPECT_EQ(f.saves->waiting(), 0u);
        EXPECT_TRUE(calls.order.empty());
    }
    {
        BackupFixture f(current_state());
        Calls calls;
        ASSERT_TRUE(import(f, text_of(file), ImportChoice::everything, &calls));
        EXPECT_EQ(f.saves->waiting(), 1u);
        // The settings callback runs before the one for the keys.
        EXPECT_EQ(calls.order, (std::vector<std::string>{"settings", "keys"}));
        // The callback gets both sides of the change, so it can tell which settings have to be
        // applied anew.
        EXPECT_EQ(calls.before->theme, "dark");
        EXPECT_EQ(calls.now->theme, "light");
    }
}

TEST(BackupImport, NoRefusalChangesTheState)
{
    AppState file = current_state();
    file.services.push_back(service_in("new"));
    const std::string good = text_of(file);
    struct Case {
        const char* what;
        std::string text;
        ImportChoice choice;
        bool locked;
        bool saving;
        std::string refusal;
    };
    const std::string not_saving = "Ombrix isn\u2019t saving this session, so it can\u2019t keep an import";
    std::string big = good;
    // Spaces go in before the closing brace, so the text stays valid JSON and comes to exactly
    // MAX_BACKUP_BYTES + 1 bytes. Only its size can be the reason for the refusal.
    big.insert(big.size() - 1, MAX_BACKUP_BYTES + 1 - good.size(), ' ');
    std::string marked = good;
    // Position 1 is just behind the opening brace, which makes the marker the first member of an
    // otherwise good backup.
    marked.insert(1, "\"ombrixBackup\":1,");
    // A locked app refuses even a preview, as that would show what the state holds. When saving is
    // off, only the choices that commit are refused. The last cases are texts that fail on their
    // own, whatever the app's state.
    const Case cases[] = {
        {"locked", good, ImportChoice::preview, true, true, "Unlock Ombrix first"},
        {"locked", good, ImportChoice::everything, true, true, "Unlock Ombrix first"},
        {"not saving", good, ImportChoice::everything, false, false, not_saving},
        {"not saving", good, ImportChoice::without, false, false, not_saving},
        {"too big", big, ImportChoice::everything, false, true, "That file is too big to be a Ombrix backup"},
        {"old lock marker", marked, ImportChoice::everything, false, true,
         "This backup was locked by an older Ombrix; it can\u2019t be opened"},
        {"not a backup", "[]", ImportChoice::everything, false, true, "That isn\u2019t a Ombrix backup"},
        {"empty", R"({"services":[]})", ImportChoice::everything, false, true,
         "That backup has no services or workspaces"},
    };
    for (const auto& c : cases) {
        BackupFixture f(current_state(), c.saving);
        f.shared->locked = c.locked;
        Calls calls;
        EXPECT_EQ(import(f, c.text, c.choice, &calls), std::unexpected(c.refusal)) << c.what;
        // Checked after each refusal, together with the save queue and the callbacks, because a
        // refusal that came too late could leave one of them changed.
        EXPECT_EQ(f.state(), current_state()) << c.what;
        EXPECT_EQ(f.saves->waiting(), 0u) << c.what;
        EXPECT_TRUE(calls.order.empty()) << c.what;
    }
    // Not saving, a preview still answers.
    BackupFixture f(current_state(), false);
    auto preview = import(f, good, ImportChoice::preview);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->services, 1u);
}

} // namespace
} // namespace ombrix
