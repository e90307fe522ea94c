/*
 * Merges the driver's JSON lines with log text caught from descriptor 2 into one stream on stdout.
 * Writers take g_output_mutex, drain the pipe, then write their own line and flush, so caught log
 * lines come out first. Until catch_log has set up the pipe, draining returns at once.
 */
#include "output.h"

#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace ombrix::sim_driver {

namespace {
std::mutex g_output_mutex;
constexpr std::string_view LOG_PREFIX = "ombrix: ";
} // namespace

Output& output()
{
    static Output out;
    return out;
}

void Output::catch_log()
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    // A line of the log may not fill the pipe and block the writer while we wait: read as we go.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    m_real_stderr = dup(2);
    dup2(fds[1], 2);
    close(fds[1]);
    m_pipe_read = fds[0];
}

// Callers must hold g_output_mutex, because m_partial carries an unfinished line from one drain to
// the next.
void Output::drain_locked()
{
    if (m_pipe_read < 0)
        return;
    char buffer[4096];
    while (true) {
        ssize_t n = read(m_pipe_read, buffer, sizeof buffer);
        // The read end does not block, so an empty pipe gives -1 here and ends the loop just as
        // end of file does.
        if (n <= 0)
            break;
        m_partial.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t start = 0;
    while (true) {
        auto end = m_partial.find('\n', start);
        if (end == std::string::npos)
            break;
        std::string_view text(m_partial.data() + start, end - start);
        if (text.starts_with(LOG_PREFIX)) {
            // The replace handler swaps invalid UTF-8 for a replacement character; the default
            // handler would throw.
            std::string out = nlohmann::json{{"log", std::string(text.substr(LOG_PREFIX.size()))}}.dump(
                -1, ' ', false, nlohmann::json::error_handler_t::replace);
            out.push_back('\n');
            std::fwrite(out.data(), 1, out.size(), stdout);
        } else if (m_real_stderr >= 0) {
            std::string copy(text);
            copy.push_back('\n');
            (void)!write(m_real_stderr, copy.data(), copy.size());
        }
        start = end + 1;
    }
    // Keeps the tail after the last newline: "ombrix: a\nombr" yields {"log":"a"} and leaves
    // "ombr" for the next drain.
    m_partial.erase(0, start);
}

void Output::line(const nlohmann::json& value)
{
    std::lock_guard lock(g_output_mutex);
    drain_locked();
    std::string out = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

void Output::raw_line(std::string_view text)
{
    std::lock_guard lock(g_output_mutex);
    drain_locked();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Output::drain_log()
{
    std::lock_guard lock(g_output_mutex);
    drain_locked();
    std::fflush(stdout);
}

void Output::flush()
{
    drain_log();
}

} // namespace ombrix::sim_driver
