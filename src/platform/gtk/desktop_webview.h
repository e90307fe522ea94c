#pragma once

#include "platform/command_channel.h"
#include "platform/gtk/desktop_window.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/service_profile.h"
#include "platform/gtk/view_shape.h"
#include "platform/main_loop.h"
#include "platform/webview.h"

#include <webkit2/webkit2.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::platform::gtk {

// "<scheme>://<host>[:<port>]" of an address, as a browser writes an origin (default ports left out, IPv6
// hosts in brackets); "null" for an address without a host (about:, data:, file:).
std::string origin_of(std::string_view url);

// The args text of a call has the shape of a JSON object: "{" first and "}" last, white space aside. Only
// the two ends are looked at, so a page's text of any length costs the main thread nothing here; the text
// is read, and refused when it does not read, where its command reads it (a page's one command does so on a
// task, after refusing a text over its length limit unread).
bool has_object_shape(std::string_view text);
// {"ok": <answer>} or {"error": "<text>"}: the reply text the host object unpacks.
std::string reply_text(const std::expected<std::string, std::string>& answer);
// The page's string of a UTF-8 text, as jsc_value_new_string makes it (up to the first NUL; an empty string
// when the text is not UTF-8), but from the bytes as they are: jsc_value_new_string widens every byte to
// UTF-16 before it finds that an ASCII text needed none of it.
JSCValue* js_string(JSCContext* context, std::string text);

// A WebKitWebView on a window's stage, with a user content manager of its own so that every call of the host
// object is known to come from this view. A service view also owns its profile (ServiceProfile): closing the
// view lets go of the last references to its context and data manager, which ends its web and network
// processes. Every call is made on the main thread.
class DesktopWebView final : public WebView, public std::enable_shared_from_this<DesktopWebView> {
public:
    using Dispatch = std::function<void(InvokeCall call, InvokeReply reply)>;

    // `context` serves a view of the program's own pages; a service view brings its `profile` instead, and a
    // popup its opener's profile and its `opener` view.
    static std::shared_ptr<DesktopWebView> create(WebViewOptions options, DesktopWindow& window,
                                                  GObjectPtr<WebKitWebContext> context,
                                                  std::shared_ptr<ServiceProfile> profile,
                                                  std::shared_ptr<DesktopWebView> opener, MainLoop& loop,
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
    PlatformResult<void> load_alternate_html(std::string_view html, std::string_view failed_url) override;
    PlatformResult<void> go_back() override;
    PlatformResult<void> go_forward() override;
    PlatformResult<void> show() override;
    PlatformResult<void> hide() override;
    PlatformResult<void> focus() override;
    PlatformResult<void> set_zoom(double factor) override;
    PlatformResult<void> set_muted(bool muted) override;
    PlatformResult<void> set_background_color(Rgba color) override;
    PlatformResult<void> post_page_message(std::string_view message_json) override;
    void snapshot(SnapshotDone done) override;
    void clear_cache(WebViewDone done) override;
    void clear_data(WebViewDone done) override;
    PlatformResult<void> set_memory_target(MemoryTarget target) override;
    PlatformResult<void> open_devtools() override;
    PlatformResult<void> close_devtools() override;
    PlatformResult<void> set_shape(const ViewShape& shape) override;
    PlatformResult<void> set_context_menu(ContextMenuHandler handler) override;
    void evaluate_in_page(std::string_view expression, EvaluateDone done) override;
    bool has_own_find() override { return true; }
    std::string find_engine_text() override { return "WebKitGTK's own find"; }
    PlatformResult<void> find_start(std::string_view text, bool backwards, FindReported reported) override;
    PlatformResult<std::optional<FindReport>> find_next(bool backwards) override;
    PlatformResult<void> find_stop() override;
    PlatformResult<void> set_key_hook(KeyHook hook) override;
    bool has_fullscreen_element() override { return m_fullscreen_element; }

    // The parts of a web view this backend offers (System::features); `cut_out` where the display can make
    // holes (StageShape::cut_out_possible).
    static WebViewFeatures features(bool cut_out);

    // --- for the backend (main thread)

    WebKitWebView* native() const { return m_view.get(); }
    // The last button press or menu key on the view while it is recent, else null: a menu that the page asks
    // for after it must be popped with it, or GTK grabs without knowing the press and takes its release for
    // a click outside the menu.
    GdkEvent* menu_trigger() const;
    // Where a service view's engine keeps its data; empty for a view of the program's own pages.
    std::filesystem::path profile_folder() const { return m_profile ? m_profile->folder() : std::filesystem::path(); }
    const std::shared_ptr<ServiceProfile>& profile() const { return m_profile; }
    const WebViewOptions& options() const { return m_options; }
    // The window went, and the view with it: no close call, no events.
    void window_gone();

private:
    // Empties the parts `types` of the view's store; `refused` words a failure the engine gives no reason for.
    void clear_website_data(const char* op, WebKitWebsiteDataTypes types, const char* refused, WebViewDone done);
    DesktopWebView(WebViewOptions options, DesktopWindow& window, MainLoop& loop, Dispatch dispatch,
                   std::function<void(const std::string& label)> on_closed);
    void build(GObjectPtr<WebKitWebContext> context, WebKitWebView* related);
    PlatformResult<void> enter(const char* op) const;
    void disconnect_all();
    void release();
    GdkRectangle stage_rect() const;
    void report_history();

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static void on_download_started(WebKitWebContext*, WebKitDownload*, gpointer);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);
    static gboolean on_load_failed_tls(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, gpointer);
    // The completion of the current navigation, once.
    void report_completion(bool success, int error_status);
    static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
    static void on_responsive(GObject*, GParamSpec*, gpointer);
    static gboolean on_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer);
    // The origin of the page shown now, worked out again only when the view's address has changed.
    const std::string& caller_origin();
    static gboolean on_page_channel_message(WebKitWebView*, WebKitUserMessage*, gpointer);
    static gboolean on_child_position(GtkOverlay*, GtkWidget*, GdkRectangle*, gpointer);
    static void on_title(GObject*, GParamSpec*, gpointer);
    static void on_uri(GObject*, GParamSpec*, gpointer);
    static void on_history_list(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer);
    static void on_audio(GObject*, GParamSpec*, gpointer);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static void on_ready_to_show(WebKitWebView*, gpointer);
    static void on_close(WebKitWebView*, gpointer);
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer);
    static void on_failed_to_find(WebKitFindController*, gpointer);
    static void on_counted_matches(WebKitFindController*, guint, gpointer);
    void find_settled(std::uint32_t count);
    static gboolean on_key(GtkWidget*, GdkEventKey*, gpointer);
    static gboolean on_press(GtkWidget*, GdkEvent*, gpointer);
    static gboolean on_enter_fullscreen(WebKitWebView*, gpointer);
    static gboolean on_leave_fullscreen(WebKitWebView*, gpointer);
    static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest*, gpointer);
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer);

    WebViewOptions m_options;
    std::string m_window_label;
    GtkOverlay* m_stage; // the window's; valid while the view is alive
    MainLoop& m_loop;
    Dispatch m_dispatch;
    std::function<void(const std::string&)> m_on_closed;
    bool m_alive = true;

    std::shared_ptr<ServiceProfile> m_profile; // a popup shares its opener's
    std::weak_ptr<DesktopWebView> m_opener;
    GObjectPtr<GCancellable> m_cancel; // ends the engine's pending answers when the view closes
    std::optional<HistoryEvent> m_last_history;
    // The navigation that started last, whether its completion was reported, and whether the substitute page
    // asked for is the next load to start.
    std::uint64_t m_navigation_id = 0;
    bool m_completion_reported = true;
    bool m_alternate_next = false;
    GObjectPtr<WebKitUserContentManager> m_content;
    std::string m_caller_uri;
    std::optional<std::string> m_caller_origin; // of m_caller_uri
    GObjectPtr<WebKitWebView> m_view;
    std::unique_ptr<StageShape> m_shape;
    SignalConnection m_decide, m_load, m_failed, m_failed_tls, m_terminated, m_responsive, m_message, m_position;
    SignalConnection m_title, m_uri, m_history, m_audio, m_create, m_menu, m_ready, m_close;
    SignalConnection m_download_started;
    std::optional<ContextMenuHandler> m_menu_handler;
    // The running search: its text, what the engine last settled on, and who hears of it.
    std::optional<std::string> m_find_text;
    std::optional<std::uint32_t> m_find_count;
    FindReported m_find_reported;
    bool m_find_connected = false;
    SignalConnection m_not_found, m_counted;
    // Keys reach the hook from the toplevel, before the focused view; the keys held tell repeats and the
    // right-hand modifiers.
    KeyHook m_key_hook;
    std::vector<guint16> m_keys_held;
    bool m_fullscreen_element = false;
    bool m_keys_connected = false;
    SignalConnection m_key_press, m_key_release, m_enter_fullscreen, m_leave_fullscreen;
    SignalConnection m_permission, m_script_dialog;
    SignalConnection m_button_press, m_menu_key, m_whole_redraw;
    std::unique_ptr<GdkEvent, decltype(&gdk_event_free)> m_last_press{nullptr, &gdk_event_free};
    gint64 m_last_press_at = 0; // monotonic microseconds
};

} // namespace ombrix::platform::gtk
