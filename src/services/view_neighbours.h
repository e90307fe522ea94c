#pragma once

// What building a service view and its page events call in the areas built after the service views (the
// page bridge, the page behaviour, the downloads, the extensions, the recovery and the stage): one
// declaration each, in this one place. Each body is a stand-in marked TODO that does nothing it does not
// say, with the safe answer where one is asked for; the owning area replaces it with the real operation
// under the same name.

#include "base/page_address.h"
#include "base/url.h"
#include "platform/main_loop.h"
#include "platform/webview.h"
#include "state/app_state.h"
#include "state/settings_records.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

class App;
class Shared;

// --- page bridge

// The page script with its six placeholders, each once.
const std::string& page_script();
// The DEFER, PICKSEL and OWNDARK fragments, as stored.
const std::string& defer_script();
const std::string& pick_selector_script();
const std::string& own_dark_script();

struct PageKeyLists {
    std::vector<std::string> keys_off;
    KeyMap key_map;
};
// Under the caller's hold of the state lock.
PageKeyLists page_key_lists(const AppState& state);

// --- page behaviour

// The page (a blob address judged by the one inside it) is on the service's site: the same registrable
// domain, or the same whole host for local names, IP literals and tenant hosts; https, or http for an http
// service; and equal explicit ports.
bool same_site(std::string_view service_url, std::string_view page_url);
std::expected<void, std::string> open_in_other_app(App& app, std::string_view url);
// The page's address or history changed, or its audio started or stopped.
void on_address_changed(App& app, const std::string& service_id, std::uint32_t generation,
                        const platform::HistoryEvent& event);
void on_audio_changed(App& app, const std::string& service_id, std::uint32_t generation, bool playing);
// Under the caller's hold of the state lock: the pending permission ask when it belongs to the service and
// came from that view (a popup by its label, the service's own view for none), taken out with its
// dismissal remembered; none otherwise.
std::optional<std::uint64_t> take_view_media_ask(Shared& shared, const std::string& service_id,
                                                 const std::optional<std::string>& popup_label);
// Ends the pending permission ask when the view that asked is no longer on the stage.
void end_stale_media_ask(App& app);

// --- page bridge: the toasts of a service, with the page notification ids taken from its record.
void clear_service_toasts(App& app, const std::string& service_id, std::vector<std::uint32_t> notification_ids);

// --- recovery

void on_process_failed(App& app, const std::string& service_id, std::uint32_t generation,
                       const platform::ProcessFailure& failure);
void on_responsiveness_changed(App& app, const std::string& service_id, std::uint32_t generation, bool responsive);

// --- stage (src/services/wake.cpp)

// The view's first page load has finished: it may go on the stage.
void settle_view(App& app, const std::string& service_id, std::uint32_t generation);

// --- extensions

struct ViewExtension {
    std::string service_id;
    std::string id;
    std::string name;
    std::string folder_name;
    std::filesystem::path folder;
    std::optional<std::string> wv_id;
    // A replacing install marked the service: the copy in its profile goes and the new one comes.
    bool reinstall = false;
};

// Loads the start address into its view exactly once, when the last holder lets go.
class DeferredNavigation {
public:
    DeferredNavigation(platform::MainLoop& loop, std::shared_ptr<platform::WebView> view, std::string url)
        : m_loop(loop), m_view(std::move(view)), m_url(std::move(url))
    {
    }
    DeferredNavigation(const DeferredNavigation&) = delete;
    DeferredNavigation& operator=(const DeferredNavigation&) = delete;
    // On the main thread the view navigates at once; elsewhere the navigation is posted there.
    ~DeferredNavigation();

    const std::string& url() const { return m_url; }

private:
    platform::MainLoop& m_loop;
    std::shared_ptr<platform::WebView> m_view;
    std::string m_url;
};

std::filesystem::path extensions_dir(App& app);
// Only the first call of a run sweeps.
void start_extensions_sweep(App& app);
// Main thread: makes exactly the listed extensions active in the view's store, holding `deferred` until
// every completion of the pass has run.
void sync_view_extensions(std::shared_ptr<platform::WebView> view, App& app, std::vector<ViewExtension> extensions,
                          std::vector<std::string> known_ids, std::shared_ptr<DeferredNavigation> deferred);

// --- housekeeping: what the tick calls in the areas built after it

// Recovery: waits 5 s and asks for a pass over the pages whose load failed. A thread body.
void retry_after_resume(App& app);
// The daily trim of the services' session caches. A thread body.
void trim_session_caches(App& app);
// Recovery: logs a failed background load and may hold the service for a later reload.
void report_background_load_failure(App& app, const std::string& service_id, const std::string& error);
// Page activity, under the caller's hold of the state lock: expires the frame reports not repeated for
// 180 s and answers the services whose capturing or sharing flag changed.
std::vector<std::string> expire_frame_reports(Shared& shared, platform::Clock::Instant now);
// Notifications, under the caller's hold of the state lock: the recent-notifications list loses the entries
// of services that are gone or private, and the texts that may not be shown.
void prune_recent_notifications(Shared& shared);
// The keep-awake loader still has services to load; under the caller's hold of the state lock.
bool keep_awake_queue_busy(App& app, const Shared& shared);
// Downloads, main thread: reads the progress of the running downloads; cancels the engine's download of
// the file (src/downloads).
void poll_download_progress(App& app);
void cancel_download_operation(App& app, const std::filesystem::path& path);
// Notifications: prunes the recent-notifications list of the service and removes its toasts.
void forget_service_notifications(App& app, const std::string& service_id);

} // namespace ombrix
