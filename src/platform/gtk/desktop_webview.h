#pragma once

#include "platform/command_channel.h"
#include "platform/gtk/desktop_window.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/main_loop.h"
#include "platform/webview.h"

#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ombrix::platform::gtk {

// "<scheme>://<host>[:<port>]" of an address, as a browser writes an origin (default ports left out, IPv6
// hosts in brackets); "null" for an address without a host (about:, data:, file:).
std::string origin_of(std::string_view url);

// The args text of a call is a JSON object.
bool is_json_object_text(std::string_view text);
// {"ok": <answer>} or {"error": "<text>"}: the reply text the host object unpacks.
std::string reply_text(const std::expected<std::string, std::string>& answer);

// A WebKitWebView on a window's stage, with a user content manager of its own so that every call of the host
// object is known to come from this view. Every call is made on the main thread.
class DesktopWebView final : public WebView, public std::enable_shared_from_this<DesktopWebView> {
public:
    using Dispatch = std::function<void(InvokeCall call, InvokeReply reply)>;

    static std::shared_ptr<DesktopWebView> create(WebViewOptions options, DesktopWindow& window,
                                                  GObjectPtr<WebKitWebContext> context, MainLoop& loop,
                                                  Dispatch dispatch,
                                                  std::function<void(const std::string& label)> on_closed);
    ~DesktopWebView() override;

    const std::string& label() const override { return m_options.label; }
    const std::string& window_label() const override { return m_window_label; }
    bool alive() const override { return m_alive; }

    PlatformResult<std::string> url() override;
    PlatformResult<void> reload() override;
    PlatformResult<void> close() override;
    PlatformResult<void> set_bounds(LogicalRect bounds) override;
    PlatformResult<void> move_to_bottom() override;
    PlatformResult<void> emit(std::string_view event, std::string_view payload_json) override;

    PlatformResult<void> navigate(std::string_view url) override;
    PlatformResult<void> go_back() override;
    PlatformResult<void> go_forward() override;
    PlatformResult<void> show() override;
    PlatformResult<void> hide() override;
    PlatformResult<void> focus() override;
    PlatformResult<void> set_zoom(double factor) override;
    PlatformResult<void> set_muted(bool muted) override;
    PlatformResult<void> post_page_message(std::string_view message_json) override;
    void snapshot(SnapshotDone done) override;
    void clear_cache(WebViewDone done) override;
    PlatformResult<void> set_memory_target(MemoryTarget target) override;
    PlatformResult<void> open_devtools() override;
    PlatformResult<void> close_devtools() override;

    // The parts of a web view this backend offers (System::features).
    static WebViewFeatures features();

    // --- for the backend (main thread)

    WebKitWebView* native() const { return m_view.get(); }
    const WebViewOptions& options() const { return m_options; }
    // The window went, and the view with it: no close call, no events.
    void window_gone();

private:
    DesktopWebView(WebViewOptions options, DesktopWindow& window, MainLoop& loop, Dispatch dispatch,
                   std::function<void(const std::string& label)> on_closed);
    void build(GObjectPtr<WebKitWebContext> context);
    PlatformResult<void> enter(const char* op) const;
    void disconnect_all();

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
    static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
    static void on_responsive(GObject*, GParamSpec*, gpointer);
    static gboolean on_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer);
    static gboolean on_child_position(GtkOverlay*, GtkWidget*, GdkRectangle*, gpointer);

    WebViewOptions m_options;
    std::string m_window_label;
    GtkOverlay* m_stage; // the window's; valid while the view is alive
    MainLoop& m_loop;
    Dispatch m_dispatch;
    std::function<void(const std::string&)> m_on_closed;
    bool m_alive = true;

    GObjectPtr<WebKitUserContentManager> m_content;
    GObjectPtr<WebKitWebView> m_view;
    SignalConnection m_decide, m_load, m_terminated, m_responsive, m_message, m_position;
};

} // namespace ombrix::platform::gtk
