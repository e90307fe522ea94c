// A service's web data on the desktop backend: the core's removal of a loaded service leaves no store
// behind once the engine lets go of it, and deleting a sleeping service's data really signs it out.

#include "core_desktop_fixture.h"
#include "services/data_folders.h"
#include "services/data_stores.h"
#include "services/remove_service.h"
#include "services/runtime_records.h"
#include "services/sleep.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace ombrix {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::gtk::testing::run_until;

// The page puts what it sees of its store into its title; "?set=X" first signs in as X. A store it cannot
// use puts the engine's error there instead, for the test's message.
constexpr std::string_view STORE_PAGE = R"html(<!doctype html><html><head><script>
try {
  const who = new URLSearchParams(location.search).get('set');
  if (who) { document.cookie = 'sid=' + who + '; max-age=86400; path=/'; localStorage.setItem('k', who); }
  document.title = JSON.stringify({ cookie: document.cookie, storage: localStorage.getItem('k') });
} catch (e) {
  document.title = 'the store failed: ' + e;
}
</script></head><body></body></html>)html";

bool present(const fs::path& path)
{
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

class ServiceData : public testing::CoreDesktopTest {
protected:
    void SetUp() override
    {
        m_server.pages["/store"] = std::string(STORE_PAGE);
        start_core({{"a", "/store?set=a"}, {"b", "/store?set=b"}});
    }

    // What the service's page last reported in its title.
    std::optional<json> report(const std::string& id)
    {
        std::optional<json> seen;
        run_until([&] {
            auto guard = m_app->shared().lock();
            auto* record = runtime_entry(m_app->shared().runtimes, id);
            if (!record || !json::accept(record->title))
                return false;
            seen = json::parse(record->title);
            return true;
        });
        return seen;
    }
};

TEST_F(ServiceData, ARemovedLoadedServiceLeavesNoStoreOnceItsProcessesEnd)
{
    open("a");
    EXPECT_EQ(report("a"), (json{{"cookie", "sid=a"}, {"storage", "a"}}));
    fs::path store = *profile_dir(*m_app, "a");
    ASSERT_TRUE(present(store / "Cookies")) << store;

    off_main([&] { remove_service_task(*m_app, "a", stand_in_removal_steps()); });

    // The engine may hold the store for a while after the view closed: the retries cover it.
    EXPECT_TRUE(run_until([&] { return !present(store); }, std::chrono::seconds(70))) << store;
    run_until([] { return false; }, std::chrono::seconds(10));
    EXPECT_FALSE(present(store)) << "nothing writes it again";
    EXPECT_EQ(m_app->system().webview("svc-a"), nullptr);
}

TEST_F(ServiceData, DeletingASleepingServicesDataSignsItOut)
{
    open("b");
    EXPECT_EQ(report("b"), (json{{"cookie", "sid=b"}, {"storage", "b"}}));
    off_main([&] { (void)sleep_service(*m_app, "b", SleepMode::force); });

    std::expected<void, std::string> removed = std::unexpected(std::string("not tried"));
    for (int attempt = 0; attempt < 30 && !removed; ++attempt)
        off_main([&] {
            removed = remove_data_store(*m_app, "b");
            if (!removed)
                m_app->clock().sleep_for(std::chrono::seconds(1));
        });
    ASSERT_TRUE(removed.has_value()) << removed.error();

    {
        auto guard = m_app->shared().lock();
        m_app->shared().state.services[1].url = m_server.url("/store");
        // As a changed address does (forget_page_address): the next view starts at the new one.
        m_app->shared().runtime("b").url.clear();
        m_app->shared().runtime("b").title.clear();
    }
    open("b");
    EXPECT_EQ(report("b"), (json{{"cookie", ""}, {"storage", nullptr}}));
}

} // namespace
} // namespace ombrix
