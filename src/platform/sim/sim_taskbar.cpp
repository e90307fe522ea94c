/*
 * Answers taskbar calls from memory and keeps what it was asked, so a test can set the answers
 * beforehand and read the record afterwards. The operations the program calls pass through enter
 * first, which ties them to the main thread; the plain readers overlay and live_preview_hidden do
 * not. A set overlay failure returns before the overlays or their counters change.
 */
#include "platform/sim/sim_taskbar.h"

#include <cstdio>
#include <cstdlib>

namespace ombrix::platform::sim {

// Aborts instead of returning an error, so a call from the wrong thread cannot pass as an ordinary
// platform failure. The members have no mutex and rely on this.
void SimTaskbar::enter(const char* op) const
{
    if (!m_loop.on_main_thread()) {
        std::fprintf(stderr, "SimTaskbar::%s called off the main thread\n", op);
        std::abort();
    }
}

PlatformResult<void> SimTaskbar::set_overlay(std::string_view window_label, const RgbaPicture& picture)
{
    enter("set_overlay");
    if (!m_overlay_failure.empty())
        return std::unexpected(m_overlay_failure);
    m_overlays.insert_or_assign(std::string(window_label), picture);
    // Counts calls, not windows: two overlays set on one window leave one map entry and a count of
    // 2.
    ++m_overlays_set;
    return {};
}

PlatformResult<void> SimTaskbar::remove_overlay(std::string_view window_label)
{
    enter("remove_overlay");
    if (!m_overlay_failure.empty())
        return std::unexpected(m_overlay_failure);
    // Removing an overlay the window does not have still succeeds and is counted.
    if (auto it = m_overlays.find(window_label); it != m_overlays.end())
        m_overlays.erase(it);
    ++m_overlays_removed;
    return {};
}

PlatformResult<void> SimTaskbar::set_live_preview_hidden(std::string_view window_label, bool hidden)
{
    enter("set_live_preview_hidden");
    m_preview_hidden.insert_or_assign(std::string(window_label), hidden);
    m_preview_calls.emplace_back(std::string(window_label), hidden);
    return {};
}

bool SimTaskbar::live_preview_hidden(std::string_view window_label) const
{
    auto it = m_preview_hidden.find(window_label);
    return it != m_preview_hidden.end() && it->second;
}

PlatformResult<void> SimTaskbar::set_progress(std::string_view window_label, ProgressKind kind, int percent)
{
    enter("set_progress");
    // A percent is kept for the normal kind alone; kind none with 40 is recorded as 0.
    m_progress.push_back({std::string(window_label), kind, kind == ProgressKind::normal ? percent : 0});
    return {};
}

PlatformResult<void> SimTaskbar::request_attention(std::string_view window_label, AttentionKind kind)
{
    enter("request_attention");
    m_attention.emplace_back(std::string(window_label), kind);
    return {};
}

std::optional<std::string> SimTaskbar::foreground_class_name()
{
    enter("foreground_class_name");
    return m_foreground;
}

PlatformResult<WindowsAbove> SimTaskbar::windows_above(std::string_view window_label, std::size_t limit)
{
    enter("windows_above");
    m_last_label = std::string(window_label);
    m_last_limit = limit;
    if (!m_windows_above)
        return m_windows_above;
    // Trims a copy, so the configured answer stays whole: with five windows set, limit 3 returns
    // the first three and a later limit 10 returns all five.
    auto answer = *m_windows_above;
    if (answer.above.size() > limit)
        answer.above.resize(limit);
    return answer;
}

std::optional<RgbaPicture> SimTaskbar::overlay(std::string_view window_label) const
{
    auto it = m_overlays.find(window_label);
    if (it == m_overlays.end())
        return std::nullopt;
    return it->second;
}

} // namespace ombrix::platform::sim
