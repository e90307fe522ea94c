/*
 * Checks the state repair by building small AppStates, running it and comparing both the repaired
 * fields and the notes. The helpers make records that pass untouched, so a test spoils just the
 * fields it is about and an unexpected note points to a real change. Notes are compared in order
 * in many tests, which also fixes the order of the repair steps. The last test runs the repair
 * twice to show that its result is stable.
 */
#include "state/repair.h"

#include "state/app_state.h"
#include "state/test_notes.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace ombrix {
namespace {

using testing_notes::notes_of;

// A fixed time, so that no result hangs on when the tests run.
constexpr std::uint64_t NOW = 1'760'000'000'000;

// The defaults pass every check without a note, which the tests that expect no notes rely on.
Service service(std::string id, std::string url = "https://mail.example.com/")
{
    Service s;
    s.id = std::move(id);
    s.recipe_id = "custom";
    s.name = "Mail";
    s.url = std::move(url);
    return s;
}

Workspace workspace(std::string id, std::string name = "Work")
{
    Workspace w;
    w.id = std::move(id);
    w.name = std::move(name);
    w.color = "#336699";
    return w;
}

std::vector<std::string> ids_of(const std::vector<Service>& services)
{
    std::vector<std::string> ids;
    for (const auto& s : services)
        ids.push_back(s.id);
    return ids;
}

// Runs the whole repair at NOW and returns the notes made meanwhile, so one call gives a test both
// the changed state and the messages.
std::vector<std::string> repair(AppState& state)
{
    return notes_of([&] { repair_state(state, NOW); });
}

TEST(RepairState, DefaultsRevision)
{
    struct Case {
        std::uint32_t rev;
        std::uint32_t hibernate;
        std::uint32_t background;
        std::uint32_t want_rev;
        std::uint32_t want_hibernate;
        std::uint32_t want_background;
    };
    // Just the first row changes the two numbers: it has revision 0 and both 15 and 3. Revision 1,
    // or a background count of 4, leaves them alone. Revisions below 4 end at 3, while 7 stays 7.
    const Case cases[] = {
        {0, 15, 3, 3, 30, 5},
        {1, 15, 3, 3, 15, 3},
        {0, 15, 4, 3, 15, 4},
        {3, 30, 5, 3, 30, 5},
        {7, 15, 3, 7, 15, 3},
    };
    for (const auto& c : cases) {
        AppState state;
        state.settings.defaults_rev = c.rev;
        state.settings.hibernate_after_minutes = c.hibernate;
        state.settings.max_background = c.background;
        EXPECT_TRUE(repair(state).empty());
        EXPECT_EQ(state.settings.defaults_rev, c.want_rev) << c.rev;
        EXPECT_EQ(state.settings.hibernate_after_minutes, c.want_hibernate) << c.rev;
        EXPECT_EQ(state.settings.max_background, c.want_background) << c.rev;
    }
}

TEST(RepairState, LegacyTopLevelKeysGo)
{
    AppState state;
    for (const char* key : {"platform", "codesigned", "safeMode", "ownAttention", "appimageNote", "appmenuOffer",
                            "mailUnlisted", "wayland", "sections", "order", "todos", "snippets"})
        state.extra[key] = true;
    // An unknown key must survive, so the repair has to remove keys by name and not clear
    // everything it doesn't recognise.
    state.extra["laterKey"] = "kept";
    EXPECT_TRUE(repair(state).empty());
    EXPECT_EQ(state.extra, (ExtraKeys{{"laterKey", "kept"}}));
}

TEST(RepairState, RepeatedWorkspaceIsDroppedButReferencesStay)
{
    AppState state;
    state.workspaces = {workspace("w1", "First"), workspace("w1", "Second"), workspace("w2")};
    state.services = {service("s1")};
    // The repeated "w1" goes, but "gone" stays although no workspace has that id: the list is
    // checked for repeats, not for missing workspaces.
    state.services[0].workspace_ids = {"w1", "w1", "gone"};
    state.active_workspace = "w9";
    const auto notes = repair(state);
    ASSERT_EQ(state.workspaces.size(), 2u);
    EXPECT_EQ(state.workspaces[0].name, "First");
    EXPECT_EQ(state.services[0].workspace_ids, (std::vector<std::string>{"w1", "gone"}));
    EXPECT_FALSE(state.active_workspace);
    // The order of the notes shows that the active workspace is checked after the repeated one has
    // been dropped.
    EXPECT_EQ(notes, (std::vector<std::string>{"skipped a repeated workspace w1",
                                               "cleared an active workspace that doesn't exist"}));
}

TEST(RepairState, WorkspaceNameColourAndLabel)
{
    AppState state;
    state.workspaces = {workspace("w1", "  \xE2\x80\x8B "), workspace("w\n2", "Team")};
    state.workspaces[0].label = " \xF0\x9F\x9A\x80 ";
    state.workspaces[0].extra["silenceSchedule"] = 1;
    // Without its "#" the colour is refused and the default takes its place.
    state.workspaces[1].color = "336699";
    state.workspaces[1].label = "\xE2\x80\x8B";
    state.active_workspace = "w1";
    const auto notes = repair(state);
    EXPECT_EQ(state.workspaces[0].name, "Workspace");
    EXPECT_EQ(state.workspaces[0].label, "\xF0\x9F\x9A\x80");
    EXPECT_TRUE(state.workspaces[0].extra.empty());
    EXPECT_EQ(state.workspaces[1].color, "#7c5cff");
    EXPECT_FALSE(state.workspaces[1].label);
    EXPECT_EQ(state.active_workspace, "w1");
    // The labels and the removed "silenceSchedule" key leave no note.
    EXPECT_EQ(notes, (std::vector<std::string>{"repaired a workspace name", "reset the bad colour of workspace w\\u{a}2"}));
}

TEST(RepairState, ServicesWithBadOrRepeatedIdsOrAddressesGo)
{
    AppState state;
    // The first "dup" is dropped for its mailto address but has already claimed the id, so the
    // good second one goes as well. Of eight services two stay, which makes six notes.
    state.services = {service("con"), service("Upper"), service("ftp-one", "ftp://files.example.com/"),
                      service("dup", "mailto:x@example.com"), service("dup"), service("ok"),
                      service("ok"), service("spaced", "  https://Example.com/a  ")};
    const auto notes = repair(state);
    EXPECT_EQ(ids_of(state.services), (std::vector<std::string>{"ok", "spaced"}));
    // Trimmed but not normalised: the stored text stays the user's.
    EXPECT_EQ(state.services[1].url, "https://Example.com/a");
    const std::string tail = ": bad or repeated id, or not an http(s) URL";
    EXPECT_EQ(notes, (std::vector<std::string>{"skipped service con" + tail, "skipped service Upper" + tail,
                                               "skipped service ftp-one" + tail, "skipped service dup" + tail,
                                               "skipped service dup" + tail, "skipped service ok" + tail}));
}

TEST(RepairState, DarkModeBlockBecomesTheSwitch)
{
    struct Case {
        const char* css;
        std::optional<std::string> want;
    };
    // The first three rows have no end marker: the two known lines go and "b{}" after them stays.
    // The fourth has one, so all between the markers goes and an empty line is left. In the last
    // two nothing remains, so the CSS is unset rather than empty.
    const Case cases[] = {
        {"a { color: red }\n/* Ombrix dark mode */\nhtml { filter: invert(1) hue-rotate(180deg) }\n"
         "img, video { filter: invert(1) }\n",
         "a { color: red }"},
        {"a{}\n/* Ombrix dark mode */\nhtml { filter: invert(1) }\nimg, video { x }\nb{}", "a{}\nb{}"},
        {"a{}\n/* Ombrix dark mode */\nhtml { filter: invert(1) }", "a{}"},
        {"a{}\n/* Ombrix dark mode */ x { y } /* end dark mode */\nb{}", "a{}\n\nb{}"},
        {"/* Ombrix dark mode */\n", std::nullopt},
        {"/* Ombrix dark mode */\nhtml { filter: invert(1) }\nimg, video { filter: invert(1) }", std::nullopt},
    };
    for (const auto& c : cases) {
        AppState state;
        state.services = {service("s1")};
        state.services[0].css = c.css;
        EXPECT_TRUE(repair(state).empty()) << c.css;
        EXPECT_EQ(state.services[0].css, c.want) << c.css;
        // The switch is turned on even where no CSS is left.
        EXPECT_TRUE(state.services[0].dark_pages) << c.css;
    }
    // Blank CSS and script are unset, and without a marker the dark switch stays off.
    AppState plain;
    plain.services = {service("s1")};
    plain.services[0].css = "  \n ";
    plain.services[0].script = "\t";
    repair(plain);
    EXPECT_FALSE(plain.services[0].css);
    EXPECT_FALSE(plain.services[0].script);
    EXPECT_FALSE(plain.services[0].dark_pages);
}

TEST(RepairState, OpenHostsKeepTheFirstTenGoodOnes)
{
    AppState state;
    state.services = {service("s1")};
    // Each name has capitals and a final dot, which normalising removes. Hosts 0 to 9 fill the ten
    // places, so 10 and 11 are refused with one note each.
    for (int i = 0; i < 12; ++i)
        state.services[0].open_hosts.push_back(fmt::format("Host{}.Example.com.", i));
    auto notes = repair(state);
    ASSERT_EQ(state.services[0].open_hosts.size(), 10u);
    EXPECT_EQ(state.services[0].open_hosts.front(), "host0.example.com");
    EXPECT_EQ(state.services[0].open_hosts.back(), "host9.example.com");
    EXPECT_EQ(notes, std::vector<std::string>(2, "dropped a bad host from the open list of s1"));

    // Only the first entry stays. The second equals it once normalised, and the empty one, the
    // address and the wildcard are refused for a service whose own host is a name, which makes
    // four notes.
    state.services[0].open_hosts = {"a.example.com", "A.EXAMPLE.COM", "", "10.0.0.1", "*.example.com"};
    notes = repair(state);
    EXPECT_EQ(state.services[0].open_hosts, std::vector<std::string>{"a.example.com"});
    EXPECT_EQ(notes.size(), 4u);

    // Here the service's own host is an address, so a plain address is accepted on the second try.
    // The hexadecimal spelling is refused even then.
    AppState ip;
    ip.services = {service("lan", "http://192.168.1.5:8080/")};
    ip.services[0].open_hosts = {"192.168.1.6", "0xC0.168.1.7"};
    notes = repair(ip);
    EXPECT_EQ(ip.services[0].open_hosts, std::vector<std::string>{"192.168.1.6"});
    EXPECT_EQ(notes.size(), 1u);
}

TEST(RepairState, ServiceFieldsAreCleaned)
{
    Service s = service("s1");
    s.name = " \xE2\x80\xAE" "Mail\xE2\x80\xAC ";
    s.brand = std::optional<Brand>(Brand{"#123456", "M0 0L10 10<script>"});
    // Above the upper bound of 3.0, so it goes back to 1.0 without a note.
    s.zoom = 5.0;
    // One byte over the limit of 65,536; the next test holds the largest size that stays.
    s.css = std::string(65'537, 'a');
    s.script = std::string(65'537, 'b');
    s.icon = "data:text/html,xx";
    s.user_agent = "Agent\t1";
    s.spell_languages = std::vector<std::string>{"EN"};
    s.unread_selector = ".unread /* x */";
    s.tile_label = "  ";
    s.tile_color = "red";
    // The proxy turns the service off and is removed, "certPins" is removed as an old key, and the
    // unknown "futureField" stays.
    s.extra = {{"proxy", "socks5://127.0.0.1:9050"}, {"certPins", 1}, {"futureField", 2}};
    AppState state;
    state.services = {s};
    const auto notes = repair(state);
    s = state.services.at(0);
    EXPECT_EQ(s.name, "Mail");
    EXPECT_FALSE(s.brand.has_value());
    EXPECT_EQ(s.zoom, 1.0);
    EXPECT_FALSE(s.css);
    EXPECT_FALSE(s.script);
    EXPECT_FALSE(s.icon);
    EXPECT_FALSE(s.user_agent);
    EXPECT_FALSE(s.spell_languages);
    EXPECT_FALSE(s.unread_selector);
    EXPECT_FALSE(s.tile_label);
    EXPECT_FALSE(s.tile_color);
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.extra, (ExtraKeys{{"futureField", 2}}));
    // The notes follow the order of the steps in repair_service, so moving a step there changes
    // this list. Zoom, unread selector, tile label and tile colour are repaired without a note.
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "repaired a service name",
                         "dropped a bad brand icon of s1",
                         "dropped the custom CSS of s1: over 64 KB",
                         "dropped the user script of s1: over 64 KB",
                         "turned off s1: it was set to go through a proxy, which Ombrix doesn\u2019t support",
                         "dropped a bad icon of s1",
                         "cleared a bad user agent of s1",
                         "dropped bad or repeated spelling languages",
                     }));
}

TEST(RepairState, GoodServiceFieldsStay)
{
    Service s = service("s1");
    // The outer optional is set and the inner one is empty, a state the repair must not confuse
    // with a bad brand.
    s.brand = std::optional<Brand>();
    s.zoom = 3.0;
    s.css = std::string(65'536, 'a');
    s.icon = "data:image/png;base64,AAAA";
    s.user_agent = std::string(512, 'u');
    // A blank proxy is removed like any other but must not turn the service off, so the extras are
    // the one difference expected below.
    s.extra = {{"proxy", "   "}};
    AppState state;
    state.services = {s};
    Service want = s;
    want.extra.clear();
    EXPECT_TRUE(repair(state).empty());
    // Compared whole, so a 64 KB field is not printed on failure.
    EXPECT_TRUE(state.services.at(0) == want);
}

SavedDownload download(std::string name, std::string path, std::string service)
{
    return SavedDownload{std::move(name), std::move(path), 10, NOW, std::move(service)};
}

TEST(RepairState, DownloadListsKeepUsableAndNewestEntries)
{
    AppState state;
    state.services = {service("s1"), service("secret")};
    state.services[1].is_private = true;
    for (int i = 0; i < 60; ++i)
        state.downloads.push_back(download(fmt::format("f{}.pdf", i), fmt::format("/home/u/Downloads/f{}.pdf", i), "s1"));
    // Put among the newest entries, so that it would take one of the fifty places if private
    // downloads were not filtered out first.
    state.downloads.insert(state.downloads.begin() + 55, download("private.pdf", "/home/u/Downloads/p.pdf", "secret"));
    state.downloads.push_back(download("", "/home/u/Downloads/x", "s1"));
    state.downloads.push_back(download("rel.pdf", "Downloads/rel.pdf", "s1"));
    state.downloads.push_back(download("gone.pdf", "/home/u/Downloads/gone.pdf", "removed"));
    // With the relative path gone, 210 entries remain, and the last ten are cut.
    for (int i = 0; i < 210; ++i)
        state.unfinished.push_back(download("u", fmt::format("/tmp/u{}", i), "s1"));
    state.unfinished.insert(state.unfinished.begin(), download("u", "relative", "s1"));

    EXPECT_TRUE(repair(state).empty());
    // Sixty good entries remain after filtering, so f0 to f9 go. Cutting the 64 entries to fifty
    // first would leave just 46 good ones.
    ASSERT_EQ(state.downloads.size(), 50u);
    EXPECT_EQ(state.downloads.front().name, "f10.pdf");
    EXPECT_EQ(state.downloads.back().name, "f59.pdf");
    ASSERT_EQ(state.unfinished.size(), 200u);
    EXPECT_EQ(state.unfinished.front().path, "/tmp/u0");
    EXPECT_EQ(state.unfinished.back().path, "/tmp/u199");
}

TEST(RepairState, ServiceKeysAreRepairedAfterTheKeyMap)
{
    AppState state;
    state.settings.key_map = {{"downloads", "alt+d"}, {"print", "mod+c"}};
    state.services = {service("a"), service("b"), service("c")};
    // Services a and c want the same key, and the earlier one in the list keeps it.
    state.services[0].key = "mod+j";
    state.services[1].key = "mod+p";
    state.services[2].key = "mod+j";
    const auto notes = repair(state);
    EXPECT_EQ(state.services[0].key, "mod+j");
    EXPECT_FALSE(state.services[1].key);
    EXPECT_FALSE(state.services[2].key);
    // The note about the key map comes before those about the services, as the test's name
    // demands.
    EXPECT_EQ(notes, (std::vector<std::string>{"dropped shortcut changes that can't be used",
                                               "dropped the key of b: it can't be used or another key has it",
                                               "dropped the key of c: it can't be used or another key has it"}));
}

TEST(RepairWorkspaceOrder, MembersInTheirOldOrderThenTheRest)
{
    AppState state;
    state.services = {service("a"), service("b"), service("c"), service("d")};
    for (auto& s : state.services)
        s.workspace_ids = {"w1"};
    state.services[3].workspace_ids = {"w2"};
    state.workspaces = {workspace("w1"), workspace("w2"), workspace("w3")};
    // "gone" is no service, the second "c" is a repeat and "d" belongs to w2, so c and a stay and
    // the missing member b is added at the end.
    state.workspaces[0].order = {"c", "gone", "a", "c", "d"};
    // An empty order stays empty although d is a member of w2. The order of w3 becomes empty
    // because it has no members.
    state.workspaces[1].order = {};
    state.workspaces[2].order = {"a"};
    repair_workspace_order(state);
    EXPECT_EQ(state.workspaces[0].order, (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_TRUE(state.workspaces[1].order.empty());
    EXPECT_TRUE(state.workspaces[2].order.empty());
}

TEST(RepairState, IsAFixedPoint)
{
    AppState state;
    state.workspaces = {workspace("w1", " Work  \xE2\x80\x8B")};
    state.services = {service("s1"), service("s2", " http://intranet.example ")};
    // White space follows the 79th character, so a cut there that left a space at the end would
    // show up as a change in the second run.
    state.services[0].name = std::string(79, 'n') + "  tail";
    state.services[0].open_hosts = {"Docs.Example.com.", "x"};
    state.services[0].workspace_ids = {"w1"};
    state.workspaces[0].order = {"s1"};
    state.settings.theme = "neon";
    repair(state);
    // Taken after the first repair: the second must neither change this state nor leave a note.
    const AppState once = state;
    EXPECT_TRUE(repair(state).empty());
    EXPECT_EQ(state, once);
}

} // namespace
} // namespace ombrix
