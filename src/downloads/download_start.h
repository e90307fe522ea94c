#pragma once

// The download hook of every service view and popup: the activity gate, the per-service limits, the
// folder and a free name, the staging of a download whose place the user picks, and the record.

#include "platform/clock.h"
#include "platform/webview.h"
#include "services/service_runtime.h"
#include "shell/shared_records.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

class App;
class Shared;

inline constexpr std::uint32_t MAX_RUNNING_DOWNLOADS = 20;
inline constexpr std::uint32_t MAX_BURST_DOWNLOADS = 10;
inline constexpr auto DOWNLOAD_LIMIT_SPAN = std::chrono::seconds(30);
inline constexpr auto LEFT_STAGE_GRACE = std::chrono::seconds(10);
inline constexpr std::string_view NO_DOWNLOADS_FOLDER_NOTICE =
    "Couldn\u2019t download: there\u2019s no Downloads folder to save it in. Pick one in Settings \u2192 General.";

// Who a hook belongs to: the service, and the label of the view (a popup's own).
struct DownloadHookContext {
    App* app = nullptr;
    std::string service_id;
    std::string view_label;
    bool from_popup = false;
};

// The hook: the path the engine is to write, or none to refuse. Main thread.
std::optional<std::filesystem::path> on_download_starting(const DownloadHookContext& context,
                                                          const platform::DownloadRequest& request);

// Installs the hook and the operation watch on a view about to be built.
void add_download_handlers(platform::WebViewOptions& options, const DownloadHookContext& context);

// The request is the service's, younger than 10 whole seconds, for this address (parsed and printed).
bool matches_download_request(const RecentDownloadRequest& entry, std::string_view service, std::string_view url,
                              platform::Clock::Instant now);

// What the limits decided for one request: allowed, or refused with the notice key due (if any).
struct LimitDecision {
    bool allowed = false;
    std::optional<std::string> notice_key;
    std::uint32_t n = 0;
};
// Under the state lock: the running and the burst rule on the service's limiter, which it updates.
LimitDecision apply_download_limits(ServiceRuntime& limiter, std::uint32_t running, platform::Clock::Instant now);

// The wanted name of a proposed path: "report (1).pdf" is read as "report.pdf" when that name exists in the
// proposed folder or a running download has it. "download" when the path has no last component.
std::string wanted_download_name(const std::filesystem::path& proposed,
                                 const std::function<bool(std::string_view)>& name_running);

// Sends `notice-key` {key, vars}.
void emit_notice_key(App& app, std::string_view key, std::string_view name, std::uint32_t n);

} // namespace ombrix
