#pragma once

// What the per-service commands use to clear a service's data or cache and to rebuild its view: the
// building mark, the page address shown for it, its cache folders, and the cache clearing through the
// view's store on the main thread. restart_service itself is declared in services/wake.h.

#include "platform/webview.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

class App;

inline constexpr std::chrono::seconds CACHE_CLEAR_DEADLINE{30};
inline constexpr std::string_view CACHE_CLEAR_TIMED_OUT = "clearing the cache timed out";
inline constexpr std::string_view CACHE_CLEAR_FAILED = "clearing the cache failed";

// A view of the service is being built right now.
bool is_view_building(App& app, std::string_view id);

// The live record's page address and favicon belong to the page the service showed before; the icon
// cache is written again. No event is sent.
void forget_page_address(App& app, const std::string& id);

// The folder of the service's store, its own folder's or the shared one's; none for an unknown or private
// service.
std::optional<std::filesystem::path> service_store_folder(App& app, const std::string& id);

// `<base>/Cache` and `<base>/Code Cache` of the service's store, its own folder's or the shared one's;
// none for an unknown or private service.
std::vector<std::filesystem::path> service_cache_dirs(App& app, const std::string& id);

// Deletes each folder of `folders` with what it holds; a missing one is no error. Links inside are deleted as
// links. The first failure's text.
std::expected<void, std::string> clear_cache_folders(const std::vector<std::filesystem::path>& folders);

// Posts `start` to the main thread with the view `label`; `start` hands its done callback to the engine, which
// answers true (done) or false (failed). Waits at most `deadline`: none when it passed, or at once when the view
// was gone before the main thread reached it. Not on the main thread.
std::expected<std::optional<bool>, std::string> run_view_job_and_wait(
    App& app, const std::string& label,
    std::function<void(const std::shared_ptr<platform::WebView>&, std::function<void(bool)>)> start,
    std::chrono::milliseconds deadline);

// Empties the disk cache of the view `label` through its store and waits up to 30 s for the engine. Not on
// the main thread.
std::expected<void, std::string> clear_disk_cache(App& app, const std::string& label);

} // namespace ombrix
