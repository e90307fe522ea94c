// Downloads a service page starts, through the core on real WebKitGTK views: the same link clicked twice gives
// two whole files, the second under a numbered name, each with its finished history entry and marked with where
// it came from; a private service's file carries no address at all; a failed one tried again is asked for by
// its page once more.

#include "commands_desktop_fixture.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cerrno>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ombrix {
namespace {

using platform::gtk::testing::run_until;
namespace fs = std::filesystem;

constexpr std::size_t SIZE = 32u << 20;

constexpr std::string_view FILES_PAGE = R"html(<!doctype html><title>files</title>
<a id="big" href="/big.bin" download="big.bin">big</a>)html";

class PageDownloads : public testing::CommandsDesktopTest {
protected:
    void SetUp() override
    {
        m_server.pages["/files"] = std::string(FILES_PAGE);
        m_server.pages["/big.bin"] = std::string(SIZE, 'z');
        start_core({{"a", "/files"}});
        start_commands();
        m_folder = m_root / "saved";
        fs::create_directories(m_folder);
        auto guard = m_app->shared().lock();
        m_app->shared().state.settings.download_dir = m_folder.string();
    }

    std::optional<std::string> evaluate(const std::string& expression)
    {
        auto view = m_app->system().webview("svc-a");
        if (!view)
            return std::nullopt;
        std::optional<std::string> value;
        view->evaluate_in_page(expression, [&](platform::PlatformResult<std::string> v) {
            value = v ? *v : "error: " + v.error();
        });
        if (!run_until([&] { return value.has_value(); }))
            return std::nullopt;
        return value;
    }

    bool page_loaded()
    {
        return run_until([&] {
            return evaluate("location.pathname === '/files' && document.readyState === 'complete'") == "true";
        });
    }

    std::vector<SavedDownload> history()
    {
        auto guard = m_app->shared().lock();
        return m_app->shared().state.downloads;
    }

    // The live records' states, oldest first.
    std::vector<std::string> live_states()
    {
        auto guard = m_app->shared().lock();
        std::vector<std::string> states;
        for (const auto& d : m_app->shared().downloads)
            states.push_back(d.state);
        return states;
    }

    // The text of a user attribute of `file`; none when it has none, "unsupported" when the file system keeps none.
    static std::optional<std::string> attribute(const fs::path& file, const char* name)
    {
        char value[1024] = {};
        auto n = ::getxattr(file.c_str(), name, value, sizeof value - 1);
        if (n < 0)
            return errno == ENOTSUP ? std::optional<std::string>("unsupported") : std::nullopt;
        return std::string(value, static_cast<std::size_t>(n));
    }

    fs::path m_folder;
};

TEST_F(PageDownloads, TheSameLinkTwiceGivesTwoWholeFilesEachInTheHistory)
{
    open("a");
    ASSERT_TRUE(page_loaded());

    const std::vector<std::string> names = {"big.bin", "big (2).bin"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_EQ(evaluate("document.getElementById('big').click(), 'clicked'"), "\"clicked\"");
        ASSERT_TRUE(run_until([&] { return history().size() > i; }, std::chrono::seconds(180)))
            << "no finished entry; the live records are: " << ::testing::PrintToString(live_states());
        auto entry = history()[i];
        EXPECT_EQ(entry.name, names[i]);
        EXPECT_EQ(fs::path(entry.path), m_folder / names[i]);
        EXPECT_EQ(entry.size, SIZE);
        EXPECT_EQ(entry.service, "a");
        EXPECT_GT(entry.finished, 0u);
        std::error_code ec;
        EXPECT_EQ(fs::file_size(m_folder / names[i], ec), SIZE) << ec.message();
        auto origin = attribute(m_folder / names[i], "user.xdg.origin.url");
        if (origin == "unsupported")
            continue;
        EXPECT_EQ(origin, m_server.url("/big.bin"));
        EXPECT_EQ(attribute(m_folder / names[i], "user.xdg.referrer.url"), m_server.url("/files"));
    }
    EXPECT_EQ(live_states(), (std::vector<std::string>{"done", "done"}));
    // Nothing but the two files: no partial file of either is left.
    std::vector<std::string> present;
    for (const auto& e : fs::directory_iterator(m_folder))
        present.push_back(e.path().filename().string());
    std::ranges::sort(present);
    EXPECT_EQ(present, (std::vector<std::string>{"big (2).bin", "big.bin"}));
}

TEST_F(PageDownloads, APrivateServicesFileCarriesNoAddressAndNoHistoryEntry)
{
    {
        auto guard = m_app->shared().lock();
        m_app->shared().state.services[0].is_private = true;
    }
    open("a");
    ASSERT_TRUE(page_loaded());
    ASSERT_EQ(evaluate("document.getElementById('big').click(), 'clicked'"), "\"clicked\"");
    ASSERT_TRUE(run_until([&] { return live_states() == std::vector<std::string>{"done"}; }, std::chrono::seconds(180)))
        << ::testing::PrintToString(live_states());
    const fs::path file = m_folder / "big.bin";
    std::error_code ec;
    EXPECT_EQ(fs::file_size(file, ec), SIZE) << ec.message();
    EXPECT_TRUE(history().empty());
    auto origin = attribute(file, "user.xdg.origin.url");
    if (origin == "unsupported")
        GTEST_SKIP() << "this file system keeps no user attributes";
    // Not even the engine's own mark of the address is left on the file.
    EXPECT_EQ(origin, std::nullopt);
    EXPECT_EQ(attribute(file, "user.xdg.referrer.url"), std::nullopt);
}

TEST_F(PageDownloads, AFailedDownloadTriedAgainIsDownloadedAgainByItsPage)
{
    const std::string again(4096, 'a');
    m_server.pages["/again.bin"] = again;
    open("a");
    ASSERT_TRUE(page_loaded());
    std::uint32_t id = 0;
    {
        auto& shared = m_app->shared();
        auto guard = shared.lock();
        id = static_cast<std::uint32_t>(shared.download_counter++);
        LiveDownload failed{.id = id, .service = "a", .name = "again.bin", .path = m_folder / "again.bin",
                            .state = std::string(DOWNLOAD_FAILED)};
        failed.url = m_server.url("/again.bin");
        failed.page = m_server.url("/files");
        failed.finished = 1;
        shared.downloads.push_back(std::move(failed));
    }
    ASSERT_EQ(invoke("retry_download", {{"id", id}}), "null");
    ASSERT_TRUE(run_until([&] { return !history().empty(); }, std::chrono::seconds(180)))
        << "nothing downloaded; the live records are: " << ::testing::PrintToString(live_states());
    auto entry = history()[0];
    EXPECT_EQ(entry.name, "again.bin");
    EXPECT_EQ(fs::path(entry.path), m_folder / "again.bin");
    EXPECT_EQ(entry.size, again.size());
    std::error_code ec;
    EXPECT_EQ(fs::file_size(m_folder / "again.bin", ec), again.size()) << ec.message();
    // The new download took the failed one's place in the list rather than joining it.
    EXPECT_EQ(live_states(), std::vector<std::string>{"done"});
    // The page asked the server for the file again.
    EXPECT_TRUE(std::ranges::any_of(m_server.requests, [](const auto& r) { return r.path == "/again.bin"; }));
}

} // namespace
} // namespace ombrix
