#pragma once

// Following the engine's operation of an accepted download to its end: byte counts into the record, why it
// stopped, and the end itself with the history, the internet mark, the toast and the move to a chosen place.

#include "platform/webview.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace ombrix {

class App;

inline constexpr auto DOWNLOAD_EMIT_PACE = std::chrono::milliseconds(250);
inline constexpr std::size_t DOWNLOAD_HISTORY_LIMIT = 50;

// The text a WebView2 interrupt reason shows; none for the reasons that leave `reason` as it is.
std::optional<std::string_view> interrupt_text(int reason);

// Main thread: keeps the accepted operation and follows its events.
void watch_download_operation(App& app, std::shared_ptr<platform::DownloadOperation> op);

// Any thread without the state lock; the oldest running record of the path gets the counts.
void note_download_progress(App& app, const std::filesystem::path& path, std::uint64_t received, std::uint64_t total);
void note_download_interrupt(App& app, const std::filesystem::path& path, std::string_view text);
// The newest running record of the path ends "done" or "failed", with everything that follows.
void finish_download(App& app, const std::filesystem::path& path, bool completed);

} // namespace ombrix
