/*
 * Holds the list of running engine operations and cancels those writing a given path, either at
 * once or by a post to the main loop.
 */
#include "downloads/download_operations.h"

#include "downloads/path_text.h"
#include "shell/app.h"

#include <utility>

namespace ombrix {

std::vector<std::shared_ptr<platform::DownloadOperation>>& watched_operations()
{
    // One list per thread; only the main thread's is ever used.
    thread_local std::vector<std::shared_ptr<platform::DownloadOperation>> list;
    return list;
}

void cancel_download_operation(App& app, const std::filesystem::path& path)
{
    (void)app.loop().post([path] { cancel_operations_now(path); });
}

void cancel_operations_now(const std::filesystem::path& path)
{
    {
        auto& list = watched_operations();
        // Matches leave the list before any is cancelled. A cancel that reported its state at once
        // would reach on_download_state, which erases from this same list. The copied pointers
        // keep the operations alive until then.
        std::vector<std::shared_ptr<platform::DownloadOperation>> matching;
        std::erase_if(list, [&](const std::shared_ptr<platform::DownloadOperation>& op) {
            auto written = op->result_path();
            if (!written || !same_path(*written, path))
                return false;
            matching.push_back(op);
            return true;
        });
        for (auto& op : matching)
            (void)op->cancel();
    }
}

} // namespace ombrix
