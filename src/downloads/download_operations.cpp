#include "downloads/download_operations.h"

#include "downloads/path_text.h"
#include "shell/app.h"

#include <utility>
#include <vector>

namespace ombrix {

namespace {

struct WatchedOperation {
    std::filesystem::path path;
    std::function<void()> cancel;
};

// One list per thread; only the main thread's is ever used.
thread_local std::vector<WatchedOperation> watched_operations;

} // namespace

void watch_download_operation(const std::filesystem::path& path, std::function<void()> cancel)
{
    watched_operations.push_back({path, std::move(cancel)});
}

void forget_download_operation(const std::filesystem::path& path)
{
    std::erase_if(watched_operations, [&](const WatchedOperation& op) { return same_path(op.path, path); });
}

void cancel_download_operation(App& app, const std::filesystem::path& path)
{
    (void)app.loop().post([path] {
        std::vector<WatchedOperation> matching;
        std::erase_if(watched_operations, [&](WatchedOperation& op) {
            if (!same_path(op.path, path))
                return false;
            matching.push_back(std::move(op));
            return true;
        });
        for (auto& op : matching)
            if (op.cancel)
                op.cancel();
    });
}

} // namespace ombrix
