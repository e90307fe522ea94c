/*
 * Calls the download and folder commands by name with JSON arguments and checks their answers, the
 * shared records, the saved history and the downloads events. Tests fill the list through add(),
 * with real files in a temporary folder where the disk matters and made-up paths under /d where
 * only the record does. The simulated opener, dialogs and web view give prepared results and keep
 * what they were asked, so nothing is really opened or shown. A refusal is compared as
 * std::unexpected with its exact text.
 */
#include "commands/download_commands.h"

#include "commands/commands_test_fixture.h"
#include "shell/background_thread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

namespace ombrix::commands {
namespace {

using namespace std::chrono_literals;
using testing::CommandsFixture;
using testing::test_service;

// A fresh temporary folder for each test, removed with all its content when the fixture is
// destroyed.
class Folder {
public:
    Folder()
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/ombrix-dlcmd-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~Folder()
    {
        // With the error_code overload, a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::filesystem::path write(const std::string& name, const std::string& text = "x") const
    {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the path is returned.
        std::ofstream(m_path / name, std::ios::binary) << text;
        return m_path / name;
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

class DownloadCommands : public ::testing::Test {
protected:
    // Tests change records through the references add() answers: the list must not move while they do.
    DownloadCommands() : f(state()) { f.shared->downloads.reserve(16); }
    // Service a is an ordinary one whose page is on files.example.com; p is private, which the
    // retry test needs for its flat refusal.
    static AppState state()
    {
        AppState s;
        s.services = {test_service("a", {}, "https://files.example.com/"), test_service("p")};
        s.services[1].is_private = true;
        return s;
    }
    // Fills only what every test needs; destination, url, reason and the like are set through the
    // returned reference. The id comes from the app's own counter, so it does not clash with
    // records numbered the same way.
    LiveDownload& add(std::string state, std::filesystem::path path)
    {
        LiveDownload d;
        d.id = static_cast<std::uint32_t>(f.shared->download_counter++);
        d.state = std::move(state);
        d.service = "a";
        d.path = std::move(path);
        d.name = d.path.filename().string();
        f.shared->downloads.push_back(d);
        return f.shared->downloads.back();
    }
    // Copies the ids in list order under the lock, since commands may hand work to other threads.
    std::vector<std::uint32_t> ids()
    {
        auto guard = f.shared->lock();
        std::vector<std::uint32_t> out;
        for (const auto& d : f.shared->downloads)
            out.push_back(d.id);
        return out;
    }
    std::string id_args(std::uint32_t id) { return "{\"id\":" + std::to_string(id) + "}"; }

    CommandsFixture f;
    Folder dir;
};

TEST_F(DownloadCommands, OpenOpensSafeFinishedFilesAndShowsTheRestInTheirFolder)
{
    auto pdf = add("done", dir.write("a.pdf")).id;
    auto exe = add("done", dir.write("setup.exe")).id;
    struct Case {
        std::uint32_t id;
        bool reveal;
        bool expect_reveal;
    };
    // The last row is the telling one: setup.exe is asked to open and must be revealed instead,
    // while the pdf follows the flag both ways.
    const Case cases[] = {{pdf, false, false}, {pdf, true, true}, {exe, false, true}};
    for (const auto& c : cases) {
        auto answer = f.call("open_download", "{\"id\":" + std::to_string(c.id) + ",\"reveal\":" + (c.reveal ? "true" : "false") + "}");
        ASSERT_TRUE(answer) << answer.error();
        auto calls = f.system.sim_opener().calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().reveal, c.expect_reveal) << c.id << c.reveal;
    }
    // The opener's own text has to reach the caller unchanged.
    f.system.sim_opener().fail_with("no program opens it");
    EXPECT_EQ(f.call("open_download", "{\"id\":" + std::to_string(pdf) + ",\"reveal\":false}"),
              std::unexpected(std::string("no program opens it")));
}

TEST_F(DownloadCommands, OnlyAFinishedFileStillThereCanBeOpened)
{
    auto running = add("active", dir.write("r.pdf")).id;
    auto failed = add("failed", dir.write("f.pdf")).id;
    auto& waiting = add("done", dir.write("w.pdf"));
    waiting.awaiting_save = true;
    auto& moving = add("done", dir.write("m.pdf"));
    // A destination marks a finished file that has yet to move, so it is refused although the file
    // exists.
    moving.destination = dir.path() / "chosen.pdf";
    auto gone = add("done", dir.path() / "gone.pdf").id;
    // The file at gone.pdf is the only one to pass the record check and fail on disk, hence its
    // different text; 999 matches no record at all. Reading waiting.id and moving.id after later
    // add() calls relies on the reserved list.
    const std::pair<std::uint32_t, const char*> cases[] = {{running, "not downloaded"}, {failed, "not downloaded"},
                                                          {waiting.id, "not downloaded"}, {moving.id, "not downloaded"},
                                                          {gone, "The file was moved or deleted"}, {999, "not downloaded"}};
    for (const auto& [id, text] : cases)
        EXPECT_EQ(f.call("open_download", "{\"id\":" + std::to_string(id) + ",\"reveal\":true}"),
                  std::unexpected(std::string(text)))
            << id;
    // Each refusal must come before the opener is reached.
    EXPECT_TRUE(f.system.sim_opener().calls().empty());
}

TEST_F(DownloadCommands, AnIdThatIsNotADownloadNumberIsRefusedBeforeAnythingChanges)
{
    add("done", dir.write("a.pdf"));
    // A negative number, a string, 4294967296 (one more than a 32-bit unsigned id can hold) and a
    // missing id.
    for (const char* args : {"{\"id\":-1}", "{\"id\":\"1\"}", "{\"id\":4294967296}", "{}"}) {
        for (const char* name : {"remove_download", "cancel_download", "retry_download"}) {
            auto answer = f.call(name, args);
            ASSERT_FALSE(answer) << name << args;
            EXPECT_TRUE(answer.error().starts_with("invalid args `id` for command `" + std::string(name) + "`"))
                << answer.error();
        }
    }
    // After all twelve calls the one record is still there and no event was sent.
    EXPECT_EQ(ids().size(), 1u);
    EXPECT_TRUE(f.events("downloads").empty());
}

TEST_F(DownloadCommands, ClearKeepsRunningAndToBeMovedDownloadsAndEmptiesTheHistory)
{
    f.shared->state.downloads = {SavedDownload{"a.pdf", "/d/a.pdf", 1, 1, "a"}};
    add("done", "/d/a.pdf");
    auto running = add("active", "/d/r.pdf").id;
    add("failed", "/d/f.pdf");
    // Its file still lies in the staging folder, so clearing the record would lose track of a move
    // that has yet to happen.
    auto& moving = add("done", "/stage/m.pdf");
    moving.destination = "/d/m.pdf";
    auto kept_moving = moving.id;
    f.shared->download_requests.push_back({"a", "https://files.example.com/x", 3, {}});
    ASSERT_TRUE(f.call("clear_downloads"));
    // The done and failed records go; the two kept ones hold their order.
    EXPECT_EQ(ids(), (std::vector<std::uint32_t>{running, kept_moving}));
    EXPECT_TRUE(f.state().downloads.empty());
    EXPECT_TRUE(f.shared->download_requests.empty());
    EXPECT_EQ(f.events("downloads").size(), 1u);
}

TEST_F(DownloadCommands, RemoveTakesASettledRecordAndItsHistoryUnlessAnotherRecordSharesThePath)
{
    f.shared->state.downloads = {SavedDownload{"a.pdf", "/d/a.pdf", 1, 1, "a"}, SavedDownload{"b.pdf", "/d/b.pdf", 1, 1, "a"}};
    auto a = add("done", "/d/a.pdf").id;
    auto b1 = add("done", "/d/b.pdf").id;
    // Another spelling of /d/b.pdf: the paths must be compared as paths and not as plain text for
    // the history entry to survive.
    add("failed", "/d/./b.pdf");
    auto running = add("active", "/d/r.pdf").id;

    // The call succeeds although it removes nothing, so the list of four and the missing event are
    // what show the refusal to act.
    ASSERT_TRUE(f.call("remove_download", id_args(running)));
    EXPECT_EQ(ids().size(), 4u);
    EXPECT_TRUE(f.events("downloads").empty()) << "a running download is not removed";

    ASSERT_TRUE(f.call("remove_download", id_args(a)));
    ASSERT_TRUE(f.call("remove_download", id_args(b1)));
    // The entry of a.pdf leaves with its only record, while b.pdf keeps its own through the failed
    // one.
    EXPECT_EQ(f.state().downloads, (std::vector<SavedDownload>{{"b.pdf", "/d/b.pdf", 1, 1, "a"}}))
        << "another record still shows b.pdf";
    // One event for each record removed; the call on the running download adds none.
    EXPECT_EQ(f.events("downloads").size(), 2u);
}

TEST_F(DownloadCommands, CancelEndsARunningDownloadOnlyOnce)
{
    // The record waits for a choice, but no save dialog is open for it, so cancelling must clear
    // both choice fields and still keep the reason.
    auto& d = add("active", "/d/r.pdf");
    d.destination = "/d/chosen.pdf";
    d.awaiting_save = true;
    d.reason = "Network problem";
    auto id = d.id;
    ASSERT_TRUE(f.call("cancel_download", id_args(id)));
    {
        auto guard = f.shared->lock();
        const auto& r = f.shared->downloads.front();
        EXPECT_EQ(r.state, "cancelled");
        EXPECT_TRUE(r.finished.has_value());
        EXPECT_FALSE(r.awaiting_save);
        EXPECT_FALSE(r.destination);
        EXPECT_EQ(r.reason, "Network problem");
    }
    EXPECT_EQ(f.events("downloads").size(), 1u);
    // The record is no longer active, so this call returns before it would emit.
    ASSERT_TRUE(f.call("cancel_download", id_args(id)));
    EXPECT_EQ(f.events("downloads").size(), 1u) << "a cancelled one changes nothing";
}

TEST_F(DownloadCommands, CancellingAFinishedDownloadWaitingForItsChoiceDiscardsItsStagedFile)
{
    auto staged = dir.write("staged.pdf");
    auto& d = add("done", staged);
    d.awaiting_save = true;
    // Only the staged file exists on disk; the proposed path is never written.
    d.destination = dir.path() / "proposed.pdf";
    f.shared->save_asks.push_back({d.id, dir.path() / "proposed.pdf"});
    // This call erases the record that d refers to, so d must not be used after it.
    ASSERT_TRUE(f.call("cancel_download", id_args(d.id)));
    EXPECT_TRUE(ids().empty());
    EXPECT_TRUE(f.shared->save_asks.empty());
    EXPECT_FALSE(std::filesystem::exists(staged));
}

TEST_F(DownloadCommands, RetryAnswersWhyItCannotOrAsksThePageToDownloadAgain)
{
    // Sets the state of service a and puts its page on the origin of the first download. Service p
    // is ready throughout, so its refusal cannot come from being asleep.
    auto with_runtime = [&](ViewState status) {
        auto guard = f.shared->lock();
        auto& r = f.shared->runtime("a");
        r.status = status;
        r.url = "https://files.example.com/inbox";
        f.shared->runtime("p").status = ViewState::ready;
    };
    auto& now = add("failed", "/d/n.pdf");
    now.url = "https://files.example.com/get?x=1";
    auto now_id = now.id;
    auto& other = add("failed", "/d/o.pdf");
    other.url = "https://cdn.example.net/o.pdf";
    auto other_id = other.id;
    auto& priv = add("failed", "/d/p.pdf");
    priv.service = "p";
    priv.url = "https://files.example.com/p.pdf";
    auto priv_id = priv.id;
    with_runtime(ViewState::hibernated);

    EXPECT_EQ(f.call("retry_download", id_args(now_id)), std::unexpected(std::string("Open the page to download again")))
        << "asleep";
    with_runtime(ViewState::ready);
    // Service a is awake now, but cdn.example.net is not the origin of its page.
    EXPECT_EQ(f.call("retry_download", id_args(other_id)), std::unexpected(std::string("Open the page to download again")));
    EXPECT_EQ(f.call("retry_download", id_args(priv_id)), std::unexpected(std::string("Can\u2019t try this one again")));
    EXPECT_EQ(f.call("retry_download", id_args(999)), std::unexpected(std::string("That download is gone")));
    // The service counts as ready, so the request is noted, and only then does the missing web
    // view refuse the retry. That leaves the one request counted below.
    EXPECT_EQ(f.call("retry_download", id_args(now_id)), std::unexpected(std::string("Open the page to download again")))
        << "no view";
    EXPECT_EQ(f.shared->download_requests.size(), 1u) << "the request stays and expires by itself";

    auto window = f.system.window("main");
    platform::WebViewOptions options;
    // The label ties the view to service a; without such a view the retry ends as it did above.
    options.label = "svc-a";
    options.url = "https://files.example.com/inbox";
    ASSERT_TRUE(f.system.create_webview(*window, std::move(options)));
    ASSERT_TRUE(f.call("retry_download", id_args(now_id)));
    // The command only posts the message to the loop, so the loop must run before the page's
    // messages are read.
    f.settle();
    ASSERT_EQ(f.shared->download_requests.size(), 1u) << "the new request replaces the old one";
    EXPECT_EQ(f.shared->download_requests[0].url, "https://files.example.com/get?x=1");
    EXPECT_EQ(f.system.sim_webview("svc-a")->page_messages(),
              (std::vector<std::string>{R"({"ombrix":"__ombrixDownloadAgain","args":["https://files.example.com/get?x=1","https://files.example.com"]})"}));

    // The lock is tested before the record is looked up, so a retry that just worked is refused.
    f.shared->locked = true;
    EXPECT_EQ(f.call("retry_download", id_args(now_id)), std::unexpected(std::string("Unlock Ombrix first")));
}

TEST_F(DownloadCommands, TheFolderIsCheckedAfterItsDialogAndTheLockAfterBoth)
{
    // Neither level exists yet, so the command has to create both.
    auto chosen = dir.path() / "new" / "folder";
    f.system.sim_dialogs().answer(chosen);
    auto answer = f.call("set_download_dir", R"({"choose":true})");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(f.state().settings.download_dir, chosen.string());
    EXPECT_TRUE(std::filesystem::is_directory(chosen)) << "a folder that does not exist yet is made";
    ASSERT_EQ(f.system.sim_dialogs().shown().size(), 1u);
    const auto& shown = f.system.sim_dialogs().shown()[0];
    EXPECT_EQ(shown.kind, platform::DialogKind::folder);
    EXPECT_EQ(shown.title, "Save downloads to");
    EXPECT_EQ(shown.owner, "main");

    // A folder cannot be made below a plain file, whoever runs the test, whereas permission bits
    // would not stop root.
    auto file = dir.write("plain-file");
    f.system.sim_dialogs().answer(file / "sub");
    EXPECT_EQ(f.call("set_download_dir", R"({"choose":true})"),
              std::unexpected("Ombrix can\u2019t save files in " + (file / "sub").string()));
    EXPECT_EQ(f.state().settings.download_dir, chosen.string()) << "nothing changes";

    // Under the same lock, a cancelled dialog succeeds because it writes nothing, while clearing
    // the folder is refused because it writes the setting.
    f.shared->locked = true;
    f.system.sim_dialogs().answer(std::nullopt);
    auto cancelled = f.call("set_download_dir", R"({"choose":true})");
    ASSERT_TRUE(cancelled) << "a cancelled dialog answers the settings as they are, locked or not";
    EXPECT_NE(cancelled->find(chosen.string()), std::string::npos);
    EXPECT_EQ(f.call("set_download_dir", R"({"choose":false})"), std::unexpected(std::string("Unlock Ombrix first")));
    f.shared->locked = false;
    // Without the dialog, the stored folder is emptied.
    ASSERT_TRUE(f.call("set_download_dir", R"({"choose":false})"));
    EXPECT_FALSE(f.state().settings.download_dir);
}

TEST_F(DownloadCommands, TheListIsAnsweredAndAGoneFileLeavesItSoonAfter)
{
    auto kept = dir.write("kept.pdf");
    auto gone = dir.path() / "gone.pdf";
    f.shared->state.downloads = {SavedDownload{"gone.pdf", gone.string(), 1, 1, "a"}};
    add("done", kept);
    add("done", gone);
    // The parent folder is missing too, as with a drive that is not connected, so this record must
    // stay; gone.pdf is missing from a folder that exists.
    add("done", "/no/such/drive/file.pdf");
    auto answer = f.call("get_downloads");
    ASSERT_TRUE(answer);
    auto rows = json::parse(*answer);
    ASSERT_TRUE(rows);
    // The answer may still show the deleted file: the re-check it starts runs beside it.
    EXPECT_TRUE(rows->size() == 3u || rows->size() == 2u) << rows->size();
    // The re-check finishes at its own time, so the loop runs again and again until the first
    // event; the 60 seconds only bound a failing test.
    auto give_up = std::chrono::steady_clock::now() + 60s;
    while (f.events("downloads").empty() && std::chrono::steady_clock::now() < give_up) {
        f.settle();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(f.events("downloads").size(), 1u);
    auto list = json::parse(f.events("downloads")[0].payload);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0]["path"], kept.string());
    EXPECT_EQ((*list)[1]["path"], "/no/such/drive/file.pdf") << "a missing folder is not a deleted file";
    // The re-check drops the deleted file from the saved history as well as from the list.
    EXPECT_TRUE(f.state().downloads.empty());
}

} // namespace
} // namespace ombrix::commands
