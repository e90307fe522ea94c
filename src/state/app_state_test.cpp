/*
 * Pins the exact bytes that a state record turns into, and the helpers around saving it. Most
 * tests fill an AppState, write it with the compact or pretty writer, and compare text or look up
 * keys in the parsed result. The save tests also pass live downloads through state_text_for_save
 * and read the text back with read_app_state. The icon tests work on plain values, while the
 * ResolvePath tests build real files and links in a temporary folder. Because whole texts are
 * compared, a change in key order, defaults or omissions shows up here.
 */
#include "state/app_state.h"
#include "state/icons_json.h"
#include "state/live_download.h"
#include "state/read_app_state.h"
#include "state/resolve_path.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>
#include <unordered_map>

namespace ombrix {
namespace {

// A live download with the fields a save reads.
LiveDownload live_download(std::string state, std::string name, std::filesystem::path path, std::uint64_t total,
                  std::string service)
{
    LiveDownload d;
    d.state = std::move(state);
    d.name = std::move(name);
    d.path = std::move(path);
    d.total = total;
    d.service = std::move(service);
    return d;
}

// The text of a default-built record. It shows two kinds of empty optional: activeWorkspace,
// unlockAfter and restoredFrom are written as null, while unfinished, updateOk, updateFailed and
// the "told" flags are missing. A new setting or a changed default has to be entered here at its
// written place.
constexpr std::string_view FRESH_STATE_TEXT =
    R"({"services":[],"workspaces":[],"settings":{"theme":"system","accent":"#7c5cff","sidebar":"expanded",)"
    R"("sidebarWidth":232,"iconSize":"normal","hibernateAfterMinutes":30,"maxBackground":5,"checkAsleepMinutes":0,)"
    R"("hardwareAcceleration":true,"notifications":true,"dnd":false,"darkPagesForNew":false,"uiZoom":1.0,)"
    R"("muteAll":false,"notificationPreviews":true,"notificationSound":true,"dockBadge":true,"flashTaskbar":true,)"
    R"("closeToTray":true,"startMinimized":false,"launchAtLogin":false,"navBar":true,"showDisabled":true,)"
    R"("quietHours":null,"dndUntil":null,"downloadDir":null,"askWhereToSave":false,"openLinksInServices":true,)"
    R"("lock":null,"lockAfterMinutes":0,"lockOnSessionLock":false,"lockHello":false,"defaultsRev":3,)"
    R"("systemAccent":false,"spellLanguages":[],"autoUpdate":true,"extensionsOn":false,"extensions":[],)"
    R"("disabledKeys":[],"keyMap":{}},"activeWorkspace":null,"activeService":null,"pendingDeletes":[],)"
    R"("downloads":[],"unlockFails":0,"unlockAfter":null,"restoredFrom":null,"platform":"","codesigned":false,)"
    R"("safeMode":false,"ownAttention":false,"appimageNote":false,"appmenuOffer":false,"schema":1})";

// The text without the whitespace between tokens.
std::string without_layout(std::string_view text)
{
    // Spaces and newlines count as layout only outside strings, so the scan tracks whether it is
    // inside one. Tabs and carriage returns are kept, so a writer that used them for layout would
    // fail the comparison in the backup test.
    std::string out;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            out.push_back(c);
            // The character after a backslash is copied along with it, so an escaped quote does
            // not end the string. In "a\" b" the space after the inner quote is therefore kept.
            if (c == '\\' && i + 1 < text.size()) {
                out.push_back(text[++i]);
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
            out.push_back(c);
        } else if (c != ' ' && c != '\n') {
            out.push_back(c);
        }
    }
    return out;
}

// A service with fixed contents apart from its id, so tests can tell services apart by id or
// repeat one on purpose.
Service service(std::string id)
{
    Service s;
    s.id = std::move(id);
    s.recipe_id = "r";
    s.name = "N";
    s.url = "https://a.example/";
    return s;
}

TEST(AppStateText, FreshState)
{
    EXPECT_EQ(state_json_compact(AppState{}), FRESH_STATE_TEXT);
}

TEST(AppStateText, OptionalKeysAndTheirPlaces)
{
    AppState st;
    // Only one of the two update times is set, which shows that each is left out on its own:
    // updateOk appears after restoredFrom while updateFailed stays absent.
    st.update_ok = 5;
    st.close_told = true;
    st.appmenu_told = true;
    // A number other than STATE_SCHEMA, to prove that the field is not what gets written: the
    // expected text still ends with schema 1.
    st.schema = 7;
    // Given as zeta, then alpha, but expected in the text as alpha, then zeta. Extra keys stand
    // after schema and before closeTold, which is the last key when it is set.
    st.extra = {{"zeta", 1}, {"alpha", "a"}};
    const auto text = state_json_compact(st);
    EXPECT_NE(text.find(R"("restoredFrom":null,"updateOk":5,"platform":"")"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(
        R"("appmenuOffer":false,"appmenuTold":true,"schema":1,"alpha":"a","zeta":1,"closeTold":true})"))
        << text;
    EXPECT_EQ(text.find("appimageTold"), std::string::npos);
    EXPECT_EQ(text.find("updateFailed"), std::string::npos);
    EXPECT_EQ(text.find("unfinished"), std::string::npos);
}

TEST(AppStateText, UnkeptTopLevelKeys)
{
    AppState st;
    st.extra = {{"platform", "windows"}, {"safeMode", true}, {"order", 1}, {"todos", 2}, {"kept", 3}};
    const auto text = state_json_compact(st);
    EXPECT_NE(text.find(R"("platform":"","codesigned")"), std::string::npos);
    EXPECT_EQ(text.find(R"("platform":"windows")"), std::string::npos) << "no key is written twice";
    EXPECT_NE(text.find(R"("schema":1,"kept":3,"order":1,"todos":2})"), std::string::npos) << text;
    remove_unkept_top_level_keys(st.extra);
    EXPECT_EQ(st.extra, (ExtraKeys{{"kept", 3}}));
}

TEST(AppStateText, StringsEscapedAsJsonRequires)
{
    AppState st;
    st.active_service = "q\"b\\/\b\f\n\r\t\x01 é";
    const auto text = state_json_compact(st);
    EXPECT_NE(text.find(R"("activeService":"q\"b\\/\b\f\n\r\t\u0001 é")"), std::string::npos) << text;
}

TEST(Backup, ClearsWhatBelongsToOneInstallation)
{
    AppState st;
    st.services = {service("s1")};
    // The extension id is held by the service as well as by the settings, so the backup has to
    // clear both places, while the service's css must survive.
    st.services[0].extensions = {"e1"};
    st.services[0].css = "body{}";
    st.pending_deletes = {"old"};
    st.downloads = {SavedDownload{"a", "/a", 1, 2, "s1"}};
    st.unfinished = {SavedDownload{"b", "/b", 1, 2, "s1"}};
    st.unlock_fails = 4;
    st.unlock_after = 99;
    st.restored_from = "x";
    st.update_ok = 1;
    st.update_failed = 2;
    st.appimage_told = st.appmenu_told = st.close_told = true;
    st.settings.lock = "verifier";
    st.settings.download_dir = "/dl";
    st.settings.extensions_on = true;
    st.settings.extensions = {Extension{.id = "e1", .folder = "f"}};
    st.settings.extension_installs = {"wv"};
    st.settings.theme = "dark";
    st.extra = {{"kept", true}};
    // Taken before the backup is made, so the comparison below catches a backup_json that clears
    // fields in the caller's record instead of in a copy.
    const AppState before = st;

    const auto text = backup_json(st);
    EXPECT_EQ(st, before) << "the live record is not touched";

    auto back = json::parse(text);
    ASSERT_TRUE(back);
    const auto& v = *back;
    EXPECT_TRUE(v.at("settings").at("lock").is_null());
    EXPECT_TRUE(v.at("settings").at("downloadDir").is_null());
    EXPECT_EQ(v.at("settings").at("extensionsOn"), false);
    EXPECT_EQ(v.at("settings").at("extensions"), json::Value::array());
    EXPECT_FALSE(v.at("settings").contains("extensionInstalls"));
    EXPECT_EQ(v.at("settings").at("theme"), "dark");
    EXPECT_EQ(v.at("services").at(0).at("extensions"), json::Value::array());
    EXPECT_EQ(v.at("services").at(0).at("css"), "body{}");
    EXPECT_EQ(v.at("pendingDeletes"), json::Value::array());
    EXPECT_EQ(v.at("downloads"), json::Value::array());
    EXPECT_EQ(v.at("unlockFails"), 0);
    EXPECT_TRUE(v.at("unlockAfter").is_null());
    EXPECT_TRUE(v.at("restoredFrom").is_null());
    // Their empty or false values are expressed by leaving the key out, so absence is checked
    // here, unlike lock or unlockAfter, which must be present as null.
    for (const char* gone : {"unfinished", "updateOk", "updateFailed", "appimageTold", "appmenuTold", "closeTold"}) {
        EXPECT_FALSE(v.contains(gone)) << gone;
    }
    EXPECT_EQ(v.at("kept"), true);

    // Stripping the layout from the pretty text must give the compact text of the same cleared
    // copy. Comparing with the compact text of st itself would fail, since st still holds the
    // installation's own values.
    EXPECT_EQ(without_layout(text), state_json_compact(backup_copy(st)))
        << "the two texts differ only in whitespace";
}

TEST(Backup, PrettyForm)
{
    AppState st;
    // One workspace with one entry in its order is enough to show the indentation down to four
    // levels, next to an empty services array that stays on one line.
    st.workspaces = {Workspace{.id = "w", .name = "N", .color = "#000000", .order = {"s"}}};
    const auto text = backup_json(st);
    EXPECT_TRUE(text.starts_with("{\n  \"services\": [],\n  \"workspaces\": [\n    {\n      \"id\": \"w\",\n"
                                 "      \"name\": \"N\",\n      \"color\": \"#000000\",\n      \"order\": [\n"
                                 "        \"s\"\n      ]\n    }\n  ],\n  \"settings\": {\n    \"theme\": \"system\",\n"))
        << text;
    EXPECT_NE(text.find("\n    \"keyMap\": {}\n  },\n  \"activeWorkspace\": null,\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\n  \"schema\": 1\n}")) << text;
}

TEST(SaveText, RunningDownloadsGoToUnfinishedOfACopy)
{
    AppState st;
    st.unfinished = {SavedDownload{"old", "/old", 1, 1, "s1"}};
    st.downloads = {SavedDownload{"done", "/done", 3, 3, "s1"}};
    const AppState before = st;
    // Of these four only run.bin may be saved: the first and last are not active, and the path of
    // bad.bin holds the byte 0xff, which is never valid in UTF-8 and so cannot go into JSON text
    // as it is.
    const std::vector<LiveDownload> live = {
        live_download("done", "finished.bin", "/f", 10, "s1"),
        live_download("active", "run.bin", "/dl/run.bin", 500, "s2"),
        live_download("active", "bad.bin", std::filesystem::path(std::string("/dl/\xff.bin")), 5, "s2"),
        live_download("failed", "x", "/x", 1, "s1"),
    };
    const auto text = state_text_for_save(st, live, 1234);
    EXPECT_EQ(st, before);
    auto read = read_app_state(text);
    ASSERT_TRUE(read);
    // The stored entry comes first and the running one after it. The 1234 passed to the save
    // becomes the fourth field of the new entry, and the stored entry keeps its own 1.
    EXPECT_EQ(read->unfinished,
              (std::vector<SavedDownload>{{"old", "/old", 1, 1, "s1"}, {"run.bin", "/dl/run.bin", 500, 1234, "s2"}}));
    EXPECT_EQ(read->downloads, before.downloads);

    // Without live downloads the save text equals the plain compact text and does not depend on
    // the time argument, so two saves of an unchanged record give the same bytes.
    EXPECT_EQ(state_text_for_save(st, {}, 1234), state_json_compact(st));
    EXPECT_EQ(state_text_for_save(st, {}, 1), state_text_for_save(st, {}, 2));

    // The same bytes as the text of a record holding the running ones, with and without stored ones.
    for (bool stored : {true, false}) {
        // With stored entries the running one is appended to an existing list. Without them the
        // unfinished key must appear for the running one alone, although the record's own list is
        // empty.
        AppState holding = st;
        if (!stored)
            holding.unfinished.clear();
        const std::string running_text = state_text_for_save(holding, live, 1234);
        holding.unfinished.push_back({"run.bin", "/dl/run.bin", 500, 1234, "s2"});
        EXPECT_EQ(running_text, state_json_compact(holding));
    }
}

TEST(Icons, PrivateServicesAndServicesWithoutFaviconAreLeftOut)
{
    // The id "a" appears twice to show that the result still has it once. "p" has a favicon and is
    // left out for being private, and "n" is left out because the lookup finds nothing.
    std::vector<Service> services = {service("a"), service("p"), service("n"), service("a")};
    services[1].is_private = true;
    const std::unordered_map<std::string, std::string> favicons = {
        {"a", "data:image/png;base64,AAAA"}, {"p", "data:image/png;base64,BBBB"}};
    // Null means no favicon. Otherwise the pointer refers to the string inside favicons, so that
    // map must outlive the lookup and keep the entry.
    auto lookup = [&](const std::string& id) -> const std::string* {
        auto it = favicons.find(id);
        return it == favicons.end() ? nullptr : &it->second;
    };
    auto map = service_icons_map(services, lookup);
    EXPECT_EQ(icons_to_json(map), R"({"a":"data:image/png;base64,AAAA"})");
    EXPECT_EQ(icons_to_json(service_icons_map({}, lookup)), "{}");
}

class ResolvePath : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep test processes that run at the same time out of
        // each other's folders.
        m_dir = std::filesystem::temp_directory_path() /
                ("ombrix-resolve-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left a folder of the same name, and create_symlink fails
        // when the link already exists.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir / "config");
        std::filesystem::create_directories(m_dir / "elsewhere");
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path m_dir;
};

TEST_F(ResolvePath, LinkToAnExistingFileResolvesToItsTarget)
{
    const auto target = m_dir / "elsewhere" / "state.json";
    std::ofstream(target) << "{}";
    const auto link = m_dir / "config" / "state.json";
    std::filesystem::create_symlink(target, link);
    // The expected path is made canonical too, because the temporary folder may itself be reached
    // through a link.
    EXPECT_EQ(resolve_path(link), std::filesystem::canonical(target));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST_F(ResolvePath, DanglingLinkResolvesToItsTargetBesideTheLink)
{
    const auto link = m_dir / "config" / "state.json";
    // The relative target counts from the link's own folder, not from the working directory. Since
    // the target does not exist, the expected path keeps its ".." unreduced.
    std::filesystem::create_symlink("../elsewhere/new.json", link);
    EXPECT_EQ(resolve_path(link), m_dir / "config" / "../elsewhere/new.json");
}

TEST_F(ResolvePath, MissingPlainPathIsUsedAsGiven)
{
    const auto path = m_dir / "config" / "nothing.json";
    EXPECT_EQ(resolve_path(path), path);
    // A missing relative path stays relative and is not joined to the working directory.
    EXPECT_EQ(resolve_path("relative-missing.json"), std::filesystem::path("relative-missing.json"));
}

} // namespace
} // namespace ombrix
