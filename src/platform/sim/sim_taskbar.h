#pragma once

#include "platform/main_loop.h"
#include "platform/taskbar.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombrix::platform::sim {

// The taskbar of the simulated desktop: keeps the overlay of each window and the attention requests, and
// answers the foreground window and the z-order the test sets up.
class SimTaskbar final : public Taskbar {
public:
    explicit SimTaskbar(MainLoop& loop) : m_loop(loop) {}

    PlatformResult<void> set_overlay(std::string_view window_label, const RgbaPicture& picture) override;
    PlatformResult<void> remove_overlay(std::string_view window_label) override;
    PlatformResult<void> request_attention(std::string_view window_label, AttentionKind kind) override;
    std::optional<std::string> foreground_class_name() override;
    PlatformResult<WindowsAbove> windows_above(std::string_view window_label, std::size_t limit) override;
    PlatformResult<void> set_progress(std::string_view window_label, ProgressKind kind, int percent) override;
    PlatformResult<void> set_live_preview_hidden(std::string_view window_label, bool hidden) override;

    // --- for tests (main thread)

    // The overlay on the window's button now; none when it has none.
    std::optional<RgbaPicture> overlay(std::string_view window_label) const;
    // Overlays laid and removed, counted over all windows.
    int overlays_set() const { return m_overlays_set; }
    int overlays_removed() const { return m_overlays_removed; }
    // Every attention request, in order.
    const std::vector<std::pair<std::string, AttentionKind>>& attention_requests() const { return m_attention; }

    void set_foreground_class_name(std::optional<std::string> name) { m_foreground = std::move(name); }
    // What windows_above answers for any window (cut to its limit); at first nothing lies above and the
    // rectangle cannot be read.
    void set_windows_above(PlatformResult<WindowsAbove> answer) { m_windows_above = std::move(answer); }
    // The window and the limit of the last windows_above call.
    const std::string& last_windows_above_label() const { return m_last_label; }
    std::size_t last_windows_above_limit() const { return m_last_limit; }

    // Every progress change, in order: the window, the kind and the percent.
    struct ProgressCall {
        std::string window;
        ProgressKind kind = ProgressKind::none;
        int percent = 0;
        bool operator==(const ProgressCall&) const = default;
    };
    const std::vector<ProgressCall>& progress_calls() const { return m_progress; }

    // Whether the window's live preview is hidden now, and every change asked for, in order.
    bool live_preview_hidden(std::string_view window_label) const;
    const std::vector<std::pair<std::string, bool>>& live_preview_calls() const { return m_preview_calls; }

    // Later overlay calls fail with `reason`; an empty reason ends that.
    void fail_overlays(std::string reason) { m_overlay_failure = std::move(reason); }

private:
    void enter(const char* op) const;

    MainLoop& m_loop;
    std::map<std::string, RgbaPicture, std::less<>> m_overlays;
    int m_overlays_set = 0;
    int m_overlays_removed = 0;
    std::vector<std::pair<std::string, AttentionKind>> m_attention;
    std::optional<std::string> m_foreground;
    PlatformResult<WindowsAbove> m_windows_above;
    std::string m_last_label;
    std::size_t m_last_limit = 0;
    std::string m_overlay_failure;
    std::vector<ProgressCall> m_progress;
    std::map<std::string, bool, std::less<>> m_preview_hidden;
    std::vector<std::pair<std::string, bool>> m_preview_calls;
};

} // namespace ombrix::platform::sim
