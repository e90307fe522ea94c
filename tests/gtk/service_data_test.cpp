// A service's web data on the desktop backend: the core's removal of a loaded service leaves no store
// behind once the engine lets go of it, and deleting a sleeping service's data really signs it out.

#include "core_desktop_fixture.h"
#include "desktop_test_log.h"
#include "services/cache_jobs.h"
#include "services/data_folders.h"
#include "services/data_stores.h"
#include "services/remove_service.h"
#include "services/runtime_records.h"
#include "services/sleep.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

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
        (void)desktop_test::log_folder();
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

    off_main([&] { remove_service_task(*m_app, "a", removal_steps()); });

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

// Serves `body` at every path, cacheable for a day, to pages of any origin.
class CacheableServer {
public:
    explicit CacheableServer(std::string body) : m_body(std::move(body))
    {
        m_server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(m_server, nullptr, &CacheableServer::on_request, this, nullptr);
        if (!soup_server_listen_local(m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr))
            return;
        GSList* uris = soup_server_get_uris(m_server);
        if (uris)
            m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~CacheableServer()
    {
        soup_server_disconnect(m_server);
        g_object_unref(m_server);
    }
    CacheableServer(const CacheableServer&) = delete;
    CacheableServer& operator=(const CacheableServer&) = delete;

    // 0 when it does not listen.
    int port() const { return m_port; }

private:
    static void on_request(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data)
    {
        auto* self = static_cast<CacheableServer*>(data);
        soup_server_message_set_status(message, 200, nullptr);
        auto* headers = soup_server_message_get_response_headers(message);
        soup_message_headers_append(headers, "Cache-Control", "public, max-age=86400");
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
        soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_STATIC,
                                         self->m_body.data(), self->m_body.size());
    }

    std::string m_body;
    SoupServer* m_server = nullptr;
    int m_port = 0;
};

// The trim measures the network cache where WebKit keeps what pages fetched, and its clearing empties it; the
// pages' own cache storage beside it is site data and stays.
TEST_F(ServiceData, TheTrimEmptiesANetworkCacheOverItsLimit)
{
    constexpr std::uint64_t FETCHED = 3u << 20;
    CacheableServer big(std::string(FETCHED, 'x'));
    ASSERT_NE(big.port(), 0);
    m_server.pages["/fetching"] = "<!doctype html><html><head><script>"
                                  "caches.open('own').then(c => c.put('/kept', new Response('k'.repeat(200000))))"
                                  ".then(() => fetch('http://127.0.0.1:" + std::to_string(big.port()) + "/blob'))"
                                  ".then(r => r.arrayBuffer()).then(b => { document.title = 'fetched ' + b.byteLength; });"
                                  "</script></head><body></body></html>";
    {
        auto guard = m_app->shared().lock();
        m_app->shared().state.services[0].url = m_server.url("/fetching");
    }
    open("a");
    ASSERT_TRUE(record_becomes("a", [](const ServiceRuntime& r) { return r.title.starts_with("fetched"); }));
    fs::path store = *profile_dir(*m_app, "a");
    const fs::path network_cache = store / "Cache" / "WebKitCache";
    const fs::path filler = network_cache / "filler";
    auto engine_entries = [&] { return folder_size(network_cache, UINT64_MAX) - (present(filler) ? CODE_CACHE_LIMIT : 0); };
    // The engine writes its entry a little after the page has its answer.
    ASSERT_TRUE(run_until([&] { return engine_entries() >= FETCHED; }, std::chrono::seconds(20))) << engine_entries();
    // Over the limit without writing 64 MiB: a file with a hole.
    std::ofstream(filler).put('\0');
    fs::resize_file(filler, CODE_CACHE_LIMIT);
    open("b"); // the service on the stage is left alone

    auto trimmed = desktop_test::log_count("session cache trim: 1 trimmed, 1 skipped, 0 failed");
    off_main([&] { trim_session_caches(*m_app); });
    EXPECT_EQ(desktop_test::log_count("session cache trim: 1 trimmed, 1 skipped, 0 failed"), trimmed + 1);
    EXPECT_TRUE(run_until([&] { return engine_entries() < FETCHED / 4; }, std::chrono::seconds(20))) << engine_entries();
    EXPECT_GE(folder_size(store / "Cache" / "CacheStorage", UINT64_MAX), 200000u);
}

} // namespace
} // namespace ombrix
