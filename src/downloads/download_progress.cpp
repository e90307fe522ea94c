/*
 * Carries what the engine reports about a download into the shared list and from there to the
 * pages. Handlers set by watch_download_operation feed note_download_progress while bytes arrive,
 * and finish_download once the operation ends. finish_download settles state and history under the
 * lock, then marks the file, notifies and starts any move without it. Entries are matched by path
 * and only while active, so a late or repeated report changes nothing.
 */
#include "downloads/download_progress.h"

#include "base/log.h"
#include "base/time.h"
#include "base/utf8.h"
#include "bridge/page_notification.h"
#include "downloads/download_list.h"
#include "downloads/download_operations.h"
#include "downloads/path_text.h"
#include "downloads/save_choice.h"
#include "downloads/web_url.h"
#include "shell/app.h"
#include "shell/shared.h"
#include "state/service.h"

#include <fmt/format.h>

#include <algorithm>

namespace ombrix {

namespace fs = std::filesystem;

namespace {

void on_download_progress(App& app, platform::DownloadOperation& op)
{
    auto received = op.bytes_received().value_or(0);
    auto total = op.total_bytes().value_or(0);
    auto path = op.result_path();
    if (!path)
        return;
    // Negative counts are raised to 0 before the cast, since -1 would turn into the largest
    // unsigned value.
    note_download_progress(app, *path, static_cast<std::uint64_t>(std::max<std::int64_t>(received, 0)),
                           static_cast<std::uint64_t>(std::max<std::int64_t>(total, 0)));
}

// The final counts and the interrupt reason are stored before finish_download, because both are
// matched against active entries and would find none afterwards.
void on_download_state(App& app, platform::DownloadOperation& op)
{
    auto state = op.state().value_or(platform::DownloadState::in_progress);
    if (state == platform::DownloadState::in_progress)
        return;
    std::erase_if(watched_operations(), [&](const auto& held) { return held.get() == &op; });
    auto path = op.result_path();
    if (!path)
        return;
    // A final count of 0 or none is not passed on, so it cannot overwrite the progress already
    // recorded.
    if (auto received = op.bytes_received(); received && *received > 0) {
        auto total = op.total_bytes().value_or(0);
        note_download_progress(app, *path, static_cast<std::uint64_t>(*received),
                               static_cast<std::uint64_t>(std::max<std::int64_t>(total, 0)));
    }
    if (state != platform::DownloadState::completed) {
        if (auto reason = op.interrupt_reason())
            if (auto text = interrupt_text(*reason))
                note_download_interrupt(app, *path, *text);
    }
    finish_download(app, *path, state == platform::DownloadState::completed);
}

std::optional<std::string> web_address(std::string_view text)
{
    auto parsed = parse_web_url(text);
    if (!parsed)
        return std::nullopt;
    return parsed->href();
}

} // namespace

// Groups the engine's reason codes into a few texts for the user. Code 11 and those outside 1 to
// 24 give none, and the caller then leaves the stored reason alone.
std::optional<std::string_view> interrupt_text(int reason)
{
    switch (reason) {
    case 1:
    case 2:
    case 4:
    case 5: return "Couldn\u2019t save the file";
    case 3: return "Not enough space";
    case 6:
    case 8:
    case 9: return "Blocked by Windows";
    case 7:
    case 10:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 18:
    case 24: return "Network problem";
    case 17:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23: return "Server problem";
    default: return std::nullopt;
    }
}

void watch_download_operation(App& app, std::shared_ptr<platform::DownloadOperation> op)
{
    if (!op)
        return;
    auto& list = watched_operations();
    // Operations that have ended or can no longer be read are dropped here, so the list does not
    // grow with leftovers.
    std::erase_if(list, [](const auto& held) {
        auto state = held->state();
        return !state || *state != platform::DownloadState::in_progress;
    });
    // The operation is listed before its handlers are set, so that even an immediate end finds it
    // there to remove. The handlers hold the app by reference, so it must outlive them, and they
    // capture no pointer to the operation, which would keep itself alive.
    list.push_back(op);
    op->set_handlers([&app](platform::DownloadOperation& o) { on_download_progress(app, o); },
                     [&app](platform::DownloadOperation& o) { on_download_state(app, o); });
}

void note_download_progress(App& app, const fs::path& path, std::uint64_t received, std::uint64_t total)
{
    auto& shared = app.shared();
    bool send = false;
    {
        auto guard = shared.lock();
        auto it = std::ranges::find_if(shared.downloads, [&](const LiveDownload& d) {
            return d.state == DOWNLOAD_ACTIVE && same_path(d.path, path);
        });
        if (it == shared.downloads.end())
            return;
        auto now = app.clock().monotonic();
        // The time moves only when the count changes, so a repeated report does not pass for
        // progress.
        if (received != it->received)
            it->progress_at = now;
        it->received = received;
        it->total = total;
        // The first report is sent at once and later ones no closer together than the pace. Counts
        // held back are still stored and go out with the next update.
        if (!it->emitted_at || now - *it->emitted_at >= DOWNLOAD_EMIT_PACE) {
            it->emitted_at = now;
            send = true;
        }
    }
    if (send)
        emit_downloads(app);
}

void note_download_interrupt(App& app, const fs::path& path, std::string_view text)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    auto it = std::ranges::find_if(shared.downloads, [&](const LiveDownload& d) {
        return d.state == DOWNLOAD_ACTIVE && same_path(d.path, path);
    });
    if (it != shared.downloads.end())
        it->reason = std::string(text);
}

// Runs on the main thread for operation events and on the size check's thread for missed ends, so
// everything shared is settled under one lock. The first caller to find the active entry does the
// work.
void finish_download(App& app, const fs::path& path, bool completed)
{
    auto& shared = app.shared();
    // Holds copies for the steps after the lock is released, when the list may have changed and
    // the entry can no longer be relied on.
    struct Kept {
        std::string service;
        std::string name;
        fs::path path;
        std::string url;
        std::string page;
        std::uint32_t id = 0;
        std::optional<fs::path> destination;
        bool awaiting_save = false;
    } kept;
    {
        auto guard = shared.lock();
        // The search runs from the back, so the newest active entry for the path is the one
        // finished.
        auto it = std::find_if(shared.downloads.rbegin(), shared.downloads.rend(), [&](const LiveDownload& d) {
            return d.state == DOWNLOAD_ACTIVE && same_path(d.path, path);
        });
        if (it == shared.downloads.rend()) {
            // Unlocked by hand because the update is sent without the lock, as at the other exits.
            guard.unlock();
            emit_downloads(app);
            return;
        }
        auto& d = *it;
        d.state = std::string(completed ? DOWNLOAD_DONE : DOWNLOAD_FAILED);
        auto ms = now_ms(app.clock());
        d.finished = ms;
        // Copied before the address is cleared below, since marking the file still needs it.
        kept = {d.service, d.name, d.path, d.url, d.page, d.id, d.destination, d.awaiting_save};
        // A file that awaits a save choice or has a destination is not yet in its final place, so
        // its present path is not recorded.
        bool to_history = completed && !d.awaiting_save && !d.destination;
        const Service* service = find_service(shared.state.services, d.service);
        // A service that no longer exists is treated as private: its download leaves no history
        // and its address is cleared. Only a failed download of an ordinary service keeps its
        // address.
        bool private_or_gone = !service || service->is_private;
        if (completed || private_or_gone)
            d.url.clear();
        if (to_history && !private_or_gone && utf8::is_valid(d.path.native())) {
            shared.state.downloads.push_back(SavedDownload{.name = d.name,
                                                           .path = d.path.native(),
                                                           .size = d.received != 0 ? d.received : d.total,
                                                           .finished = ms,
                                                           .service = d.service});
            auto& history = shared.state.downloads;
            // The newest entries are at the back, so the surplus is taken from the front.
            if (history.size() > DOWNLOAD_HISTORY_LIMIT)
                history.erase(history.begin(),
                              history.begin() + static_cast<std::ptrdiff_t>(history.size() - DOWNLOAD_HISTORY_LIMIT));
        }
        shared.request_save();
    }
    emit_downloads(app);
    if (!completed)
        return;
    // Addresses that parse_web_url refuses are passed as none. A failed mark is only logged, and
    // the download still counts as complete.
    auto marked = app.system().mark_from_internet(kept.path, web_address(kept.url), web_address(kept.page));
    if (!marked)
        log_line(fmt::format("download: could not mark it as from the internet ({})", marked.error()));
    // The file has been marked by now, but the notification and the move are left out while the
    // user has still to choose a place.
    if (kept.awaiting_save)
        return;
    if (!app.quitting.load()) {
        NotificationRequest request;
        request.service_id = kept.service;
        request.title = "Download complete";
        request.body = kept.name;
        request.from_page = false;
        show_page_notification(app, request);
    }
    // This is outside the quitting check, so a move is still requested during shutdown although no
    // notification is shown.
    if (kept.destination)
        spawn_download_move(app, kept.id, *kept.destination);
}

} // namespace ombrix
