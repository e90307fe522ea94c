#pragma once

// The engine's download operations that the core can still cancel, by the path they write. Main thread
// only: the engine's operations live there. The engine half of downloads adds an operation when it
// accepts a download and forgets it when the operation ends.

#include <filesystem>
#include <functional>

namespace ombrix {

class App;

// `cancel` stops the engine's operation writing `path`.
void watch_download_operation(const std::filesystem::path& path, std::function<void()> cancel);
void forget_download_operation(const std::filesystem::path& path);

// Posts to the main thread the cancel of every watched operation writing `path` (paths compared
// component-wise); each is forgotten after its cancel.
void cancel_download_operation(App& app, const std::filesystem::path& path);

} // namespace ombrix
