/*
 * Clears out what a service leaves behind, or at quit whatever still waits for a save dialog.
 * forget_live_downloads answers the queued questions under the state lock and gathers the results;
 * once the lock is released, discard_all throws the files away and sends one list event.
 * Forgetting history, retry records and addresses is a separate path that discards no files.
 */
#include "downloads/service_downloads.h"

#include "downloads/download_list.h"
#include "shell/app.h"

#include <algorithm>

namespace ombrix {

namespace {

bool belongs(const LiveDownload& d, std::optional<std::string_view> service)
{
    return !service || d.service == *service;
}

void discard_all(App& app, const std::vector<SaveChoiceResult>& leftovers)
{
    for (const auto& left : leftovers)
        discard_download(app, left.state, left.path);
    if (!leftovers.empty())
        emit_downloads(app);
}

} // namespace

std::vector<SaveChoiceResult> forget_live_downloads(Shared& shared, std::optional<std::string_view> service)
{
    std::vector<std::uint32_t> taken;
    std::erase_if(shared.save_asks, [&](const SaveAsk& ask) {
        auto it = std::ranges::find_if(shared.downloads, [&](const LiveDownload& d) { return d.id == ask.id; });
        if (it == shared.downloads.end() || !belongs(*it, service))
            return false;
        taken.push_back(ask.id);
        return true;
    });
    std::vector<SaveChoiceResult> leftovers;
    // The ids are answered only after the queue walk, because an answer takes the record out of
    // the list that the walk searches.
    for (auto id : taken)
        if (auto left = apply_no_save_choice(shared, id))
            leftovers.push_back(std::move(*left));
    return leftovers;
}

void forget_service_downloads(App& app, const std::string& id, bool drop_live)
{
    auto& shared = app.shared();
    bool changed = false;
    {
        auto guard = shared.lock();
        if (drop_live) {
            changed |= std::erase_if(shared.downloads, [&](const LiveDownload& d) {
                return d.service == id && d.state != DOWNLOAD_ACTIVE && !pending_destination(d);
            }) > 0;
        }
        changed |= std::erase_if(shared.state.downloads, [&](const SavedDownload& s) { return s.service == id; }) > 0;
        // Dropped retry records don't set changed, so on their own they cause neither a save nor
        // an event.
        std::erase_if(shared.download_requests, [&](const RecentDownloadRequest& r) { return r.service == id; });
        for (auto& d : shared.downloads) {
            if (d.service == id && !d.url.empty()) {
                d.url.clear();
                changed = true;
            }
        }
        if (changed)
            shared.request_save();
    }
    if (changed)
        emit_downloads(app);
}

void discard_waiting_downloads(App& app, const std::string& id)
{
    std::vector<SaveChoiceResult> leftovers;
    {
        auto guard = app.shared().lock();
        leftovers = forget_live_downloads(app.shared(), id);
    }
    discard_all(app, leftovers);
}

// The open dialog's question was popped from the queue by next_save_ask, so the queue walk misses
// it and it needs an answer of its own.
void finish_pending_save_choices(App& app)
{
    std::vector<SaveChoiceResult> leftovers;
    {
        auto guard = app.shared().lock();
        leftovers = forget_live_downloads(app.shared(), std::nullopt);
        // A dialog still open at quit is settled as the waiting ones are: its answer would come too late.
        if (auto open = app.shared().open_save_ask)
            if (auto left = apply_no_save_choice(app.shared(), *open))
                leftovers.push_back(std::move(*left));
    }
    discard_all(app, leftovers);
}

} // namespace ombrix
