#pragma once

// The engine's download operations being written, in the order they were accepted. Main thread only: the
// engine's operations live there.

#include "platform/webview.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace ombrix {

class App;

std::vector<std::shared_ptr<platform::DownloadOperation>>& watched_operations();

// Main thread: cancels now every watched operation writing `path` and forgets it.
void cancel_operations_now(const std::filesystem::path& path);

// Posts to the main thread the cancel of every watched operation writing `path` (paths compared
// component-wise); each is forgotten after its cancel.
void cancel_download_operation(App& app, const std::filesystem::path& path);

} // namespace ombrix
