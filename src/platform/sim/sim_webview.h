#pragma once

#include "platform/main_loop.h"
#include "platform/webview.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ombrix::platform::sim {

// A web view of the simulated platform. It loads nothing by itself: a test says when its page starts or
// finishes loading, when it navigates, and when its processes fail. Calls off the main thread abort.
class SimWebView final : public WebView {
public:
    using EmitObserver = std::function<void(const std::string& label, std::string_view event, std::string_view payload)>;

    SimWebView(WebViewOptions options, std::string window_label, MainLoop& loop, EmitObserver on_emit,
               std::function<void(const std::string& label)> on_closed);

    const std::string& label() const override { return m_options.label; }
    const std::string& window_label() const override { return m_window_label; }
    bool alive() const override { return m_alive; }

    PlatformResult<std::string> url() override;
    PlatformResult<void> reload() override;
    PlatformResult<void> close() override;
    PlatformResult<void> set_bounds(LogicalRect bounds) override;
    PlatformResult<void> move_to_bottom() override;
    PlatformResult<void> emit(std::string_view event, std::string_view payload_json) override;

    // --- for tests (main thread)

    const WebViewOptions& options() const { return m_options; }
    // A navigation the page starts: the view's filter decides; answers whether it happened.
    bool navigate(std::string url);
    void page_load(PageLoadStage stage);
    void process_failure(ProcessFailureKind kind, std::string details = {});

    int reloads() const { return m_reloads; }
    int moved_to_bottom() const { return m_moved_to_bottom; }
    const std::vector<std::pair<std::string, std::string>>& emitted() const { return m_emitted; }

    // The window closed: the view goes with it, without a close call.
    void window_gone();

private:
    PlatformResult<void> enter(const char* op);

    WebViewOptions m_options;
    std::string m_window_label;
    MainLoop& m_loop;
    EmitObserver m_on_emit;
    std::function<void(const std::string&)> m_on_closed;
    bool m_alive = true;
    std::string m_url;
    int m_reloads = 0;
    int m_moved_to_bottom = 0;
    std::vector<std::pair<std::string, std::string>> m_emitted;
};

} // namespace ombrix::platform::sim
