#pragma once

#include "platform/main_loop.h"
#include "platform/sim/sim_web_engine.h"
#include "platform/webview.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombrix::platform::sim {

// A web view of the simulated platform. Its pages are the engine's scripted ones (SimWebEngine::script_page):
// a navigation starts a load at once and finishes it after the page's load time on the simulated clock. A test
// also says itself when a page starts or finishes loading, navigates, changes its title, history or audio, and
// when its processes fail. Calls off the main thread abort; every call of the core is recorded by the engine.
class SimWebView final : public WebView, public std::enable_shared_from_this<SimWebView> {
public:
    using EmitObserver = std::function<void(const std::string& label, std::string_view event, std::string_view payload)>;

    SimWebView(WebViewOptions options, std::string window_label, MainLoop& loop, SimWebEngine& engine,
               EmitObserver on_emit, std::function<void(const std::string& label)> on_closed);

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
    void evaluate_in_page(std::string_view expression, EvaluateDone done) override;
    bool has_own_find() override { return m_own_find; }
    std::string find_engine_text() override
    {
        return m_own_find ? "WebView2's own find" : "page script (WebView2 Runtime without ICoreWebView2_28)";
    }
    PlatformResult<void> find_start(std::string_view text, bool backwards, FindReported reported) override;
    PlatformResult<std::optional<FindReport>> find_next(bool backwards) override;
    PlatformResult<void> find_stop() override;
    PlatformResult<void> set_key_hook(KeyHook hook) override;
    bool has_fullscreen_element() override { return m_fullscreen_element; }

    // Starts the first load; the system calls it once the view is registered.
    void start();

    // --- for tests (main thread)

    const WebViewOptions& options() const { return m_options; }
    // The store whose cookies this view sees (SimWebEngine::store_key).
    std::string store_key() const;
    // A navigation the page starts: the view's filter decides; answers whether it happened.
    bool page_navigates(std::string url, bool user_initiated = false);
    // The page asks for a new window: the view's handler answers the popup's view, which then loads the
    // request's address, or none.
    std::shared_ptr<WebView> page_new_window(const NewWindowRequest& request);
    PlatformResult<void> set_context_menu(ContextMenuHandler handler) override;
    // The page starts a download of `url` that the engine would write at `proposed`: the view's hook decides.
    // Answers the operation's number (SimDownloads) and the path it writes, or none when it was refused.
    std::optional<std::pair<std::uint32_t, std::filesystem::path>> page_download(std::string url,
                                                                               std::filesystem::path proposed,
                                                                               std::int64_t total);
    // The engine asks to hand an address of another scheme to an outside program: true when the view's
    // handler cancelled it (no handler: it goes out).
    bool page_external_scheme(const std::string& url);
    // A right click: the items the menu shows (none: no menu); without a handler the engine's own, as given.
    std::vector<ContextMenuItem> page_context_menu(const ContextMenuRequest& request);
    // The page asks for a feature / raises a dialog: "allow" or "deny" / "accept" or "dismiss" when the
    // core answered at once, else "wait", and `later` gets the answer when it comes (false as well when the
    // core lets go of the request without one).
    std::string page_permission(const PermissionRequest& request, std::function<void(bool)> later);
    std::string page_dialog(const ScriptDialogRequest& request, std::function<void(bool)> later);
    // The user picks the item of that name in the menu shown last; false when it had none.
    bool pick_context_item(std::string_view name);
    // The page's load reaches `stage`: of its current address, or of `url`, which becomes the address.
    void page_load(PageLoadStage stage, std::optional<std::string> url = std::nullopt);
    void page_title(std::string title);
    // The current navigation ends without success: WebView2's web error status and the HTTP status of the
    // answer (0: none). The load then reports itself finished, as the engines do.
    void load_failed(int error_status, int http_status);
    // The engine refused a server certificate of `url`; `status` is WebView2's certificate error status.
    void certificate_error(std::string url, int status, std::string issuer);
    void page_history(std::string url, bool can_back, bool can_forward);
    void page_audio(bool playing);
    void page_responsive(bool responsive);
    void process_failure(ProcessFailureKind kind, std::string reason = {}, std::optional<int> exit_code = {});
    // The page sets a cookie in its store.
    void page_sets_cookie(std::string name, std::string value);

    const std::string& current_url() const { return m_url; }
    bool visible() const { return m_visible; }
    bool focused() const;
    double zoom() const { return m_zoom; }
    Rgba background() const { return m_options.background; }
    bool muted() const { return m_muted; }
    std::optional<MemoryTarget> memory_target() const { return m_memory_target; }
    bool devtools_open() const { return m_devtools_open; }
    const std::string& title() const { return m_title; }
    bool can_back() const { return m_index > 0; }
    bool can_forward() const { return m_index + 1 < m_history.size(); }
    const std::vector<std::string>& page_messages() const { return m_page_messages; }
    // The substitute page the view shows now, if its current page is one; and how many it was given.
    const std::optional<std::string>& alternate_html() const { return m_alternate_html; }
    int alternate_loads() const { return m_alternate_loads; }

    int reloads() const { return m_reloads; }
    int moved_to_bottom() const { return m_moved_to_bottom; }
    const std::vector<std::pair<std::string, std::string>>& emitted() const { return m_emitted; }

    // Scripts the core asked the page to evaluate and that wait for their answer, oldest first; answering
    // hands the value (or the error) to the core.
    std::vector<std::string> pending_evaluations() const;
    bool answer_evaluation(PlatformResult<std::string> value);
    // The engine searches by itself (off: the core's page script is used); the test then says what it found.
    void set_own_find(bool on) { m_own_find = on; }
    // The running search's text, or none.
    const std::optional<std::string>& find_text() const { return m_find_text; }
    // The engine's search settles: the report reaches the core while a search runs; false when none runs.
    bool find_settles(FindReport report);

    // A key event of the view: the hook answers first; the page sees it unless the hook handled it.
    KeyAnswer key_event(const KeyPress& key);
    // Scan codes of the key events the page saw, in order.
    const std::vector<std::uint16_t>& page_keys() const { return m_page_keys; }
    // The page shows an element in full screen (a video, say).
    void set_fullscreen_element(bool on) { m_fullscreen_element = on; }

    // The window closed: the view goes with it, without a close call.
    void window_gone();

private:
    PlatformResult<void> enter(const char* op, std::string argument = {});
    PlatformResult<void> need(WebViewFeature feature);
    // Loads `url` as the page: history entry (unless `from_history`), load start now, finish after the
    // scripted page's load time.
    void load(std::string url, bool from_history);
    void send_history();

    WebViewOptions m_options;
    std::optional<ContextMenuHandler> m_context_menu;
    std::vector<ContextMenuItem> m_menu_shown;
    std::string m_window_label;
    MainLoop& m_loop;
    SimWebEngine& m_engine;
    EmitObserver m_on_emit;
    std::function<void(const std::string&)> m_on_closed;
    bool m_alive = true;
    std::string m_url;
    std::string m_title;
    std::vector<std::string> m_history;
    std::size_t m_index = 0;
    // Raised by every load, so that a load overtaken by a newer one never finishes.
    std::uint64_t m_load_serial = 0;
    // The navigation id of the current load, reported by its start and its completion.
    std::uint64_t m_navigation_id = 0;
    std::optional<std::string> m_alternate_html;
    int m_alternate_loads = 0;
    bool m_visible = true;
    double m_zoom = 1.0;
    bool m_muted = false;
    bool m_audio = false;
    std::optional<MemoryTarget> m_memory_target;
    bool m_devtools_open = false;
    std::vector<std::string> m_page_messages;
    int m_reloads = 0;
    int m_moved_to_bottom = 0;
    std::vector<std::pair<std::string, std::string>> m_emitted;
    std::vector<std::pair<std::string, EvaluateDone>> m_evaluations;
    bool m_own_find = false;
    KeyHook m_key_hook;
    std::vector<std::uint16_t> m_page_keys;
    bool m_fullscreen_element = false;
    std::optional<std::string> m_find_text;
    FindReport m_find_state;
    FindReported m_find_reported;
};

} // namespace ombrix::platform::sim
