#pragma once

// The repair of missed download ends: while downloads run, each housekeeping tick has the main thread
// re-read the watched operations, and a short job completes the running downloads whose operation stalled
// or is gone but whose file already has exactly the expected size.

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

namespace ombrix {

class App;

// Polls after this many unchanged counts stall a download below its total; at or above its total only
// after more than this many.
inline constexpr std::uint8_t STALL_POLLS = 2;
inline constexpr std::uint8_t STALL_POLLS_AT_TOTAL = 11;

// Main thread (the housekeeping tick posts it; the name is the services area's).
void poll_download_progress(App& app);

// The size check's thread body.
void complete_sized_downloads(App& app, std::vector<std::pair<std::filesystem::path, std::uint64_t>> candidates);

// A size check is running (tests wait for it).
bool size_check_running();

} // namespace ombrix
