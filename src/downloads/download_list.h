#pragma once

// The session's download list as the chrome sees it: rows, their JSON form, the size rule and the one
// function through which every change is announced.

#include "services/service_runtime.h"
#include "state/app_state.h"
#include "state/live_download.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ombrix {

class App;

inline constexpr std::size_t DOWNLOAD_LIST_LIMIT = 50;
inline constexpr std::string_view INVALID_PATH_TEXT = "path contains invalid UTF-8 characters";

// A snapshot of one record with what the chrome needs to offer: how to try it again ("now", "wake",
// "page"), whether a click may open it, and the save choice still pending ("ask", "move").
struct DownloadRow {
    LiveDownload download;
    std::optional<std::string> retry;
    bool opens = false;
    bool unheard = false;
    std::optional<std::string> pending;
};

// The place a running or finished download is still to be moved to; none once it failed or was cancelled.
std::optional<std::filesystem::path> pending_destination(const LiveDownload& d);

// Under the state lock: "now" when the service's page shows the download's origin, "wake" when it would
// once woken, "page" when only the page itself can start it again; none when it cannot be tried again.
std::optional<std::string> retry_kind(const AppState& state, const RuntimeMap& runtimes, const LiveDownload& d);

// The size rule, after every append: the oldest settled records go while more than 50 are kept.
void trim_live_downloads(std::vector<LiveDownload>& list);

DownloadRow download_row(const AppState& state, const RuntimeMap& runtimes, const LiveDownload& d);
// Takes the state lock while copying.
std::vector<DownloadRow> download_rows(App& app);
// The compact JSON array; the error text when a path is not valid UTF-8.
std::expected<std::string, std::string> write_download_rows(std::span<const DownloadRow> rows);

// Sends the whole list to the chrome and recomputes the taskbar progress. Never with the state lock held.
void emit_downloads(App& app);

} // namespace ombrix
