/*
 * Turns the session's download records into the rows the chrome shows and sends them as one JSON
 * array. An announcement copies the rows under the state lock, then writes and sends them without
 * it, and ends by refreshing the taskbar. What a row offers is worked out from the record, its
 * service and that service's runtime each time, not stored. The rule for a pending move serves
 * twice: it fills the row and keeps the record from being trimmed.
 */
#include "downloads/download_list.h"

#include "base/json.h"
#include "base/url_origin.h"
#include "base/utf8.h"
#include "downloads/file_types.h"
#include "downloads/taskbar_progress.h"
#include "shell/app.h"
#include "state/service.h"

#include <algorithm>

namespace ombrix {

namespace {

// Blob addresses are left out on purpose: their origin is that of the address inside them, which
// could match the page although only the page can produce the data again.
std::optional<UrlOrigin> origin_of(std::string_view text)
{
    auto url = parse_url(text);
    if (!url || url->scheme == "blob")
        return std::nullopt;
    return tuple_origin(*url);
}

// Writes the key even without a value, as null, so each row has the same keys.
void write_opt_text(json::Writer& w, std::string_view key, const std::optional<std::string>& text)
{
    w.key(key);
    if (text)
        w.string(*text);
    else
        w.null();
}

} // namespace

std::optional<std::filesystem::path> pending_destination(const LiveDownload& d)
{
    if (d.destination && (d.state == DOWNLOAD_DONE || d.state == DOWNLOAD_ACTIVE))
        return d.destination;
    return std::nullopt;
}

std::optional<std::string> retry_kind(const AppState& state, const RuntimeMap& runtimes, const LiveDownload& d)
{
    if (d.state != DOWNLOAD_FAILED && d.state != DOWNLOAD_CANCELLED)
        return std::nullopt;
    auto runtime = runtimes.find(d.service);
    if (d.url.empty() || runtime == runtimes.end())
        return std::nullopt;
    const Service* service = find_service(state.services, d.service);
    if (service == nullptr || !service->enabled || service->is_private)
        return std::nullopt;
    // An empty runtime address means the view shows the service's own address.
    const std::string& page = runtime->second.url.empty() ? service->url : runtime->second.url;
    if (!parse_url(d.url) || !parse_url(page))
        return "page";
    auto a = origin_of(d.url);
    auto b = origin_of(page);
    if (!a || !b || *a != *b)
        return "page";
    return runtime->second.status == ViewState::hibernated ? "wake" : "now";
}

void trim_live_downloads(std::vector<LiveDownload>& list)
{
    while (list.size() > DOWNLOAD_LIST_LIMIT) {
        // New records are appended, so the first match is the oldest. Running downloads and
        // finished ones still to be moved are passed over.
        auto it = std::ranges::find_if(list, [](const LiveDownload& d) {
            return d.state != DOWNLOAD_ACTIVE && !pending_destination(d);
        });
        // Nothing may go, so the list stays over the limit: 60 running downloads remain 60.
        if (it == list.end())
            return;
        list.erase(it);
    }
}

DownloadRow download_row(const AppState& state, const RuntimeMap& runtimes, const LiveDownload& d)
{
    DownloadRow row{.download = d};
    row.retry = retry_kind(state, runtimes, d);
    row.opens = d.state == DOWNLOAD_DONE && opens_safely(d.path);
    // The awaiting flag counts only together with a pending destination; alone it gives no value.
    if (pending_destination(d))
        row.pending = d.awaiting_save ? "ask" : "move";
    return row;
}

std::vector<DownloadRow> download_rows(App& app)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    std::vector<DownloadRow> rows;
    rows.reserve(shared.downloads.size());
    for (const auto& d : shared.downloads)
        rows.push_back(download_row(shared.state, shared.runtimes, d));
    return rows;
}

std::expected<std::string, std::string> write_download_rows(std::span<const DownloadRow> rows)
{
    std::string out;
    json::Writer w(out, json::Style::compact);
    w.begin_array();
    for (const auto& row : rows) {
        const auto& d = row.download;
        const std::string& path = d.path.native();
        // One bad text fails the whole array, and the part already written is discarded.
        if (!utf8::is_valid(path) || !utf8::is_valid(d.name) || !utf8::is_valid(d.service))
            return std::unexpected(std::string(INVALID_PATH_TEXT));
        w.begin_object();
        w.field("id", d.id);
        w.field("service", std::string_view(d.service));
        w.field("name", std::string_view(d.name));
        w.field("path", std::string_view(path));
        w.field("state", std::string_view(d.state));
        w.field("received", d.received);
        w.field("total", d.total);
        w.key("finished");
        if (d.finished)
            w.number(*d.finished);
        else
            w.null();
        write_opt_text(w, "reason", d.reason);
        write_opt_text(w, "retry", row.retry);
        w.field("opens", row.opens);
        w.field("unheard", row.unheard);
        write_opt_text(w, "pending", row.pending);
        w.end_object();
    }
    w.end_array();
    return out;
}

void emit_downloads(App& app)
{
    // When the rows cannot be written nothing is sent, but the taskbar is still refreshed.
    if (auto text = write_download_rows(download_rows(app)))
        app.emit_to_chrome(ChromeEvent::downloads, std::move(*text));
    update_taskbar_progress(app);
}

} // namespace ombrix
