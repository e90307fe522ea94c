/*
 * Imitates a browser engine's downloads with real files on disk, and keeps internet marks for
 * files in memory. An operation leaves in_progress once, through end(), which cancel() also uses;
 * after that, progress and further ends are refused. Fields and files are updated before a handler
 * is called, so the handler sees the new state. The operation list has no lock, while the marks
 * are guarded by a mutex.
 */
#include "platform/sim/sim_downloads.h"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace ombrix::platform::sim {

namespace fs = std::filesystem;

namespace {

constexpr int USER_CANCELED = 26;

std::string unreadable_text()
{
    return "the operation cannot be read";
}

} // namespace

SimDownloadOperation::SimDownloadOperation(fs::path path, std::int64_t total) : m_path(std::move(path)), m_total(total)
{
}

PlatformResult<fs::path> SimDownloadOperation::result_path()
{
    if (m_unreadable)
        return std::unexpected(unreadable_text());
    return m_path;
}

PlatformResult<DownloadState> SimDownloadOperation::state()
{
    if (m_unreadable)
        return std::unexpected(unreadable_text());
    return m_state;
}

PlatformResult<std::int64_t> SimDownloadOperation::bytes_received()
{
    if (m_unreadable)
        return std::unexpected(unreadable_text());
    return m_received;
}

PlatformResult<std::int64_t> SimDownloadOperation::total_bytes()
{
    if (m_unreadable)
        return std::unexpected(unreadable_text());
    return m_total;
}

PlatformResult<int> SimDownloadOperation::interrupt_reason()
{
    if (m_unreadable)
        return std::unexpected(unreadable_text());
    return m_reason;
}

PlatformResult<void> SimDownloadOperation::cancel()
{
    if (m_state != DownloadState::in_progress)
        return std::unexpected(std::string("the download has ended"));
    // Set before end() so that a state handler already sees cancelled() as true.
    m_cancelled = true;
    (void)end(false, USER_CANCELED, false);
    return {};
}

void SimDownloadOperation::set_handlers(std::function<void(DownloadOperation&)> on_progress,
                                        std::function<void(DownloadOperation&)> on_state)
{
    m_on_progress = std::move(on_progress);
    m_on_state = std::move(on_state);
}

fs::path SimDownloadOperation::partial() const
{
    // Appends to the file name itself: "a.zip" becomes "a.zip.crdownload" in the same folder.
    auto p = m_path;
    p += ".crdownload";
    return p;
}

bool SimDownloadOperation::progress(std::int64_t received, std::optional<std::int64_t> total)
{
    if (m_state != DownloadState::in_progress)
        return false;
    m_received = received;
    // Without a new total the earlier one stays.
    if (total)
        m_total = *total;
    {
        // The file is written anew each time, so going from 3 to 5 bytes leaves 5, not 8. A
        // negative count gives an empty file. The block closes the stream before the handler can
        // look at the file.
        std::ofstream out(partial(), std::ios::binary | std::ios::trunc);
        std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(received, 0)), 'x');
        out << bytes;
    }
    if (m_on_progress) {
        // Runs a copy, so the handler may call set_handlers without destroying the function being
        // executed.
        auto handler = m_on_progress;
        handler(*this);
    }
    return true;
}

bool SimDownloadOperation::end(bool completed, int reason, bool silent)
{
    if (m_state != DownloadState::in_progress)
        return false;
    std::error_code ec;
    if (completed) {
        // A download that ends without any progress has no partial file yet, so an empty one is
        // made for the rename.
        if (!fs::exists(partial(), ec))
            std::ofstream(partial(), std::ios::binary).flush();
        fs::rename(partial(), m_path, ec);
        m_state = DownloadState::completed;
    } else {
        fs::remove(partial(), ec);
        m_state = DownloadState::interrupted;
        m_reason = reason;
    }
    if (!silent && m_on_state) {
        auto handler = m_on_state;
        handler(*this);
    }
    return true;
}

std::uint32_t SimDownloads::add(std::shared_ptr<SimDownloadOperation> op)
{
    m_operations.push_back(std::move(op));
    // Operations are never removed, so the index remains a valid number for the operation.
    return static_cast<std::uint32_t>(m_operations.size() - 1);
}

std::shared_ptr<SimDownloadOperation> SimDownloads::operation(std::uint32_t number) const
{
    if (number >= m_operations.size())
        return nullptr;
    return m_operations[number];
}

void SimDownloads::set_mark(const fs::path& file, std::string text)
{
    std::lock_guard lock(m_mutex);
    // Replaces any earlier text, whereas mark() leaves an existing mark alone.
    m_marks[file.string()] = std::move(text);
}

std::map<std::string, std::string> SimDownloads::marks() const
{
    std::lock_guard lock(m_mutex);
    return m_marks;
}

std::expected<bool, std::string> SimDownloads::mark(const fs::path& file, const std::optional<std::string>& host_url)
{
    std::error_code ec;
    // A folder or a failed lookup also counts as no file.
    if (!fs::is_regular_file(file, ec))
        return std::unexpected(std::string("no such file or directory"));
    std::lock_guard lock(m_mutex);
    // Checked and written under one lock, so of two threads marking the same file only one gets
    // true.
    if (m_marks.contains(file.string()))
        return false;
    // Zone 3 is the internet zone in Windows. The HostUrl line is added only when an address is
    // given.
    std::string text = "[ZoneTransfer]\r\nZoneId=3\r\n";
    if (host_url)
        text += "HostUrl=" + *host_url + "\r\n";
    m_marks[file.string()] = std::move(text);
    return true;
}

} // namespace ombrix::platform::sim
