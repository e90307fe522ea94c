/*
 * Picks the running downloads out of the live list and turns them into stored entries, all stamped
 * with the same save time, so that the saved text carries them while the state itself stays
 * unchanged.
 */
#include "state/live_download.h"

#include "base/utf8.h"

namespace ombrix {

std::optional<SavedDownload> saved_download_from_live(const LiveDownload& d, std::uint64_t now_ms)
{
    const auto& native = d.path.native();
    if (!utf8::is_valid(native)) {
        return std::nullopt;
    }
    return SavedDownload{d.name, native, d.total, now_ms, d.service};
}

std::string state_text_for_save(const AppState& state, std::span<const LiveDownload> live, std::uint64_t now_ms)
{
    std::vector<SavedDownload> running;
    for (const auto& d : live) {
        if (d.state != DOWNLOAD_ACTIVE) {
            continue;
        }
        // A download whose path cannot be stored drops out here; the others are still saved.
        if (auto saved = saved_download_from_live(d, now_ms)) {
            running.push_back(std::move(*saved));
        }
    }
    return state_json_compact(state, running);
}

} // namespace ombrix
