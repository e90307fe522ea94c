#pragma once

// One download of the running session, and what a save writes of the running ones into `unfinished`.
// The downloads area (src/downloads) owns the rules; the record is here because every save reads it.

#include "platform/clock.h"
#include "state/app_state.h"
#include "state/saved_download.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace ombrix {

inline constexpr std::string_view DOWNLOAD_ACTIVE = "active";
inline constexpr std::string_view DOWNLOAD_DONE = "done";
inline constexpr std::string_view DOWNLOAD_FAILED = "failed";
inline constexpr std::string_view DOWNLOAD_CANCELLED = "cancelled";

struct LiveDownload {
    std::uint32_t id = 0;
    std::string service; // id of the service whose page started it
    // The file name shown: the last component of `path`, or the name chosen in the save dialog.
    std::string name;
    std::filesystem::path path; // the file being written, or written; the staging file while a choice waits
    std::string state = std::string(DOWNLOAD_ACTIVE);
    std::uint64_t received = 0;
    std::uint64_t total = 0; // expected size in bytes, 0 when unknown
    std::optional<std::uint64_t> finished; // Unix milliseconds; none while it runs
    std::optional<std::string> reason;
    // Only an http(s) address, and only while it may be needed to try again; empty for private services.
    std::string url;
    // The page shown when it started (http(s) only), for the file's mark; empty for private services.
    std::string page;
    // Where the finished file is to go: the proposed place while the save dialog waits, then the chosen one.
    std::optional<std::filesystem::path> destination;
    platform::Clock::Instant progress_at{};
    std::optional<platform::Clock::Instant> emitted_at;
    bool awaiting_save = false;
};

// The download as an `unfinished` entry saved at `now_ms`; none when its path is not valid Unicode, so
// that no entry ever names a different file than the one being written.
std::optional<SavedDownload> saved_download_from_live(const LiveDownload& d, std::uint64_t now_ms);

// The text to store: the compact text of `state` with every running download appended to `unfinished`.
// Called under the state lock; never copies the record nor changes it.
std::string state_text_for_save(const AppState& state, std::span<const LiveDownload> live, std::uint64_t now_ms);

} // namespace ombrix
