// Downloads a service page starts, through the core on real WebKitGTK views: the same link clicked twice gives
// two whole files, the second under a numbered name, each with its finished history entry.

#include "core_desktop_fixture.h"

#include <gtest/gtest.h>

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

class PageDownloads : public testing::CoreDesktopTest {
protected:
    void SetUp() override
    {
        m_server.pages["/files"] = std::string(FILES_PAGE);
        m_server.pages["/big.bin"] = std::string(SIZE, 'z');
        start_core({{"a", "/files"}});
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

    fs::path m_folder;
};

TEST_F(PageDownloads, TheSameLinkTwiceGivesTwoWholeFilesEachInTheHistory)
{
    open("a");
    ASSERT_TRUE(page_loaded());

    struct Round {
        std::string name;
    };
    const std::vector<Round> rounds = {{"big.bin"}, {"big (2).bin"}};
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        SCOPED_TRACE(rounds[i].name);
        ASSERT_EQ(evaluate("document.getElementById('big').click(), 'clicked'"), "\"clicked\"");
        ASSERT_TRUE(run_until([&] { return history().size() > i; }, std::chrono::seconds(180)))
            << "no finished entry; the live records are: " << ::testing::PrintToString(live_states());
        auto entry = history()[i];
        EXPECT_EQ(entry.name, rounds[i].name);
        EXPECT_EQ(fs::path(entry.path), m_folder / rounds[i].name);
        EXPECT_EQ(entry.size, SIZE);
        EXPECT_EQ(entry.service, "a");
        EXPECT_GT(entry.finished, 0u);
        std::error_code ec;
        EXPECT_EQ(fs::file_size(m_folder / rounds[i].name, ec), SIZE) << ec.message();
    }
    EXPECT_EQ(live_states(), (std::vector<std::string>{"done", "done"}));
    // Nothing but the two files: no partial file of either is left.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_folder))
        names.push_back(e.path().filename().string());
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"big (2).bin", "big.bin"}));
}

} // namespace
} // namespace ombrix
