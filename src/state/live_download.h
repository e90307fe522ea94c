#pragma once

// What a save needs of the session's downloads: the fields of a live download that enter `unfinished`.
// The downloads area keeps the full live record; this is the part the state texts read.

#include "state/app_state.h"
#include "state/saved_download.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace ombrix {

inline constexpr std::string_view DOWNLOAD_ACTIVE = "active";

struct LiveDownload {
    std::string state; // "active" while it runs
    std::string name;
    std::filesystem::path path; // the file being written
    std::uint64_t total = 0;    // expected size in bytes, 0 when unknown
    std::string service;        // id of the service that started it
};

// The download as an `unfinished` entry saved at `now_ms`; none when its path is not valid Unicode, so
// that no entry ever names a different file than the one being written.
std::optional<SavedDownload> saved_download_from_live(const LiveDownload& d, std::uint64_t now_ms);

// The text to store: the compact text of `state` with every running download appended to `unfinished`.
// Called under the state lock; copies the record only when a download is running, and never changes it.
std::string state_text_for_save(const AppState& state, std::span<const LiveDownload> live, std::uint64_t now_ms);

} // namespace ombrix
