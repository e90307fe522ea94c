#pragma once

#include "platform/webview.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::platform::sim {

// One download of the simulated engine. It writes real files, as WebView2 does: the bytes received so far
// in "<path>.crdownload", renamed to the path when it completes and deleted when it is interrupted.
class SimDownloadOperation final : public DownloadOperation {
public:
    SimDownloadOperation(std::filesystem::path path, std::int64_t total);

    PlatformResult<std::filesystem::path> result_path() override;
    PlatformResult<DownloadState> state() override;
    PlatformResult<std::int64_t> bytes_received() override;
    PlatformResult<std::int64_t> total_bytes() override;
    PlatformResult<int> interrupt_reason() override;
    // Ends it as WebView2 does: interrupted, reason 26 (cancelled by the user), the state event raised.
    PlatformResult<void> cancel() override;
    void set_handlers(std::function<void(DownloadOperation&)> on_progress,
                      std::function<void(DownloadOperation&)> on_state) override;

    // --- for tests (main thread)

    // The engine has `received` bytes (and, when given, learns the total): the partial file grows to that
    // size and the progress event is raised. False once it ended.
    bool progress(std::int64_t received, std::optional<std::int64_t> total);
    // It ends: completed (the partial file becomes the file) or interrupted with `reason`; `silent` raises
    // no state event, as an engine that loses it. False once it ended.
    bool end(bool completed, int reason, bool silent);
    // Every property read from now on fails: the operation cannot be read any more.
    void set_unreadable(bool on) { m_unreadable = on; }
    bool cancelled() const { return m_cancelled; }

private:
    std::filesystem::path partial() const;

    std::filesystem::path m_path;
    DownloadState m_state = DownloadState::in_progress;
    std::int64_t m_received = 0;
    std::int64_t m_total = -1;
    int m_reason = 0;
    bool m_unreadable = false;
    bool m_cancelled = false;
    std::function<void(DownloadOperation&)> m_on_progress;
    std::function<void(DownloadOperation&)> m_on_state;
};

// The downloads of every simulated view, numbered from 0 in the order the engine started them, and the
// internet marks of files (their Zone.Identifier streams, by path). Operations: main thread; marks: any
// thread.
class SimDownloads {
public:
    std::uint32_t add(std::shared_ptr<SimDownloadOperation> op);
    std::shared_ptr<SimDownloadOperation> operation(std::uint32_t number) const;

    // The Zone.Identifier text of a file, as the core's mark wrote it or a test put it.
    void set_mark(const std::filesystem::path& file, std::string text);
    std::map<std::string, std::string> marks() const;
    std::expected<bool, std::string> mark(const std::filesystem::path& file, const std::optional<std::string>& host_url);

private:
    std::vector<std::shared_ptr<SimDownloadOperation>> m_operations;
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_marks;
};

} // namespace ombrix::platform::sim
