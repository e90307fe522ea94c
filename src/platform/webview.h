#pragma once

#include "platform/geometry.h"
#include "platform/picture.h"
#include "platform/window.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::platform {

enum class PageLoadStage { started, finished };

struct PageLoadEvent {
    PageLoadStage stage = PageLoadStage::started;
    std::string url;
    // Names one navigation from its start to its completion; 0 when the engine cannot tell.
    std::uint64_t navigation_id = 0;
    // The load is the view's own substitute content (load_alternate_html), whatever `url` it shows.
    bool alternate = false;
};

// How a navigation of the view's page ended. `error_status` uses one numbering for every engine:
// 0 unknown, 1 certificate for another name, 2 certificate expired, 3 client certificate, 4 certificate
// revoked, 5 certificate invalid, 6 server unreachable, 7 timed out, 8 invalid HTTP response, 9 connection
// aborted, 10 connection reset, 11 disconnected, 12 cannot connect, 13 host name not resolved, 14 cancelled,
// 15 and above other.
struct NavigationCompletedEvent {
    std::uint64_t navigation_id = 0;
    bool success = true;
    int error_status = 0;
    // The main resource's HTTP status; 0 when there was no answer or the engine cannot tell.
    int http_status = 0;
};

// A server certificate the engine refused. Every one is refused: the core is only told.
struct CertificateErrorEvent {
    std::string url;
    // Empty when the certificate names none or it cannot be read.
    std::string issuer;
    // Why, in words that follow "certificate": "expired", "made for a different address", ...
    std::string kind;
};

enum class ProcessFailureKind {
    browser_exited,      // the whole browser process behind the view ended; the view is dead
    render_exited,       // the page's process ended; a reload brings the page back
    render_unresponsive, // not sent by these backends: they report it through on_responsiveness
    other,               // a frame, utility, GPU or other helper process
};

struct ProcessFailure {
    ProcessFailureKind kind = ProcessFailureKind::other;
    // Why the process went ("crashed", "out of memory", ...); empty when the engine does not say.
    std::string reason;
    // None when the engine does not say.
    std::optional<int> exit_code;
    // How the backend words the failure in log lines, in its engine's own terms.
    std::string text;
};

// ", {reason}, exit code {n}" (", {reason}" without a code), or empty when the failure carries no reason: the
// tail that log lines put after the failure's kind.
inline std::string process_failure_details(const ProcessFailure& failure);

// The page's address and where its history can go, after each change of either.
struct HistoryEvent {
    std::string url;
    bool can_back = false;
    bool can_forward = false;
};

// The answer of a call whose feature the backend lacks.
inline std::string not_available_text();

// The 16 bytes that name a view's store (profile) inside a shared data folder.
using StoreId = std::array<std::uint8_t, 16>;

// 32 lower-case hexadecimal digits, two per byte, in byte order.
inline std::string store_id_hex(const StoreId& id)
{
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    for (auto b : id) {
        text += HEX[b >> 4];
        text += HEX[b & 15];
    }
    return text;
}

// Where a backend keeps the store `id` of the shared data folder `shared_folder`:
// <shared_folder>/EBWebView/WV2Profile_<hex>, the place the core looks for it when it cleans up.
inline std::filesystem::path store_folder(const std::filesystem::path& shared_folder, const StoreId& id)
{
    return shared_folder / "EBWebView" / ("WV2Profile_" + store_id_hex(id));
}

// How much memory the engine may keep for a view: hidden views get the low target.
enum class MemoryTarget { normal, low };

// Parts of the engine that a backend may lack; a call that needs a missing one answers "not available" and
// an event that needs one never comes.
enum class WebViewFeature : std::uint32_t {
    mute,            // set_muted
    audio_events,    // on_audio
    memory_target,   // set_memory_target
    cache_clear,     // clear_cache
    store_removal,   // System::remove_store
    snapshot,        // snapshot
    zoom,            // set_zoom
    devtools,        // open_devtools / close_devtools
    failure_details, // the reason and exit code of a ProcessFailure
    page_messages,   // post_page_message
    cut_out,         // ViewShape::cut_out: the view lets what lies beneath it show through a hole
    browser_extensions, // a service's profile can hold browser extensions
    count_,
};

// The text of a feature in logs and test scripts ("mute", "audio_events", ...); none for count_ and beyond.
inline std::optional<std::string_view> web_view_feature_name(WebViewFeature feature);
inline std::optional<WebViewFeature> web_view_feature_from_name(std::string_view name);

// A set of WebViewFeature values.
class WebViewFeatures {
public:
    static WebViewFeatures all()
    {
        WebViewFeatures f;
        f.m_bits = (std::uint32_t{1} << static_cast<std::uint32_t>(WebViewFeature::count_)) - 1;
        return f;
    }
    bool has(WebViewFeature f) const { return (m_bits >> static_cast<std::uint32_t>(f)) & 1U; }
    void set(WebViewFeature f, bool on)
    {
        auto bit = std::uint32_t{1} << static_cast<std::uint32_t>(f);
        m_bits = on ? (m_bits | bit) : (m_bits & ~bit);
    }
    bool operator==(const WebViewFeatures&) const = default;

private:
    std::uint32_t m_bits = 0;
};

// The answer of a call whose work the engine finishes later. It runs once on the main thread, with the result
// or with an error when the view went first; it never runs once the loop has ended, so a waiter keeps a
// deadline.
using WebViewDone = std::function<void(PlatformResult<void>)>;
using SnapshotDone = std::function<void(PlatformResult<RgbaPicture>)>;

// How a view sits on the stage beyond its bounds, in the view's own logical pixels: its corners rounded off in
// the stage's backdrop colour, and a hole through which what lies beneath the view (the chrome) shows.
struct ViewShape {
    // Below 1: square corners.
    double corner_radius = 0;
    Rgba corner_color;
    // None, or a rectangle of no area: no hole.
    std::optional<LogicalRect> cut_out;
    double cut_out_radius = 0;
    bool operator==(const ViewShape&) const = default;
};

class WebView;

// One item of a page's right-click menu: the engine's own (by its unlocalised name), or one of the core's,
// whose name the engine does not know, acting on `payload`.
struct ContextMenuItem {
    std::string name;
    std::string label;
    bool separator = false;
    std::string payload;
    bool operator==(const ContextMenuItem&) const = default;
};

struct ContextMenuRequest {
    bool editable = false;
    std::optional<std::string> link;
    // The selected text, when the page has a selection and the engine says what it is.
    std::optional<std::string> selection;
    // The click was on a selection (whose text the engine may not give).
    bool has_selection = false;
    std::vector<ContextMenuItem> items;
};

struct ContextMenuHandler {
    // The items to show, in order; none at all: no menu.
    std::function<std::vector<ContextMenuItem>(const ContextMenuRequest&)> filter;
    // The user picked one of the core's own items.
    std::function<void(const ContextMenuItem&)> on_pick;
};
// The value of a script evaluated in a page, as compact JSON text.
using EvaluateDone = std::function<void(PlatformResult<std::string>)>;

// What the engine's own find knows once a search step settles.
struct FindReport {
    // Matches in the page; none while the engine is still counting.
    std::optional<std::uint32_t> count;
    // The 0-based index of the match the engine marks; none where the engine keeps no such index.
    std::optional<std::uint32_t> active;
};
using FindReported = std::function<void(const FindReport&)>;

enum class KeyKind { key_down, key_up, system_key_down, system_key_up };

// One key event of a view, as the keyboard reports it, before the page or the engine sees it.
struct KeyPress {
    // The set-1 scan code and its extended flag (PageUp is 73 extended, the numpad's 9 is 73 plain).
    std::uint16_t scan_code = 0;
    bool extended = false;
    // The system's kinds while Alt is down without Ctrl, and for F10.
    KeyKind kind = KeyKind::key_down;
    // The key was already down: a repeat.
    bool was_down = false;
    // The modifiers held at the time of the event; `right_alt` is also AltGr.
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool right_ctrl = false;
    bool right_alt = false;
    bool super = false;
};

enum class KeyAnswer {
    pass,             // the page and the engine handle the key as usual
    keep_from_engine, // the page gets the key, the engine's own accelerator for it does not act
    handled,          // neither the page nor the engine sees the key
};
using KeyHook = std::function<KeyAnswer(const KeyPress&)>;

// A page's request to open a window (window.open, a link aimed at another window).
struct NewWindowRequest {
    std::string url;
    // The page asked while it handled the user's click or key press.
    bool user_gesture = false;
    // Where and how large the page asked the window to be; none when it did not say.
    std::optional<LogicalRect> geometry;
};

// A script that runs only on some sites: on pages whose address matches one of `allow` (every page when
// empty) and none of `block`. Patterns are "scheme://host/*", "*" meaning http and https as the
// scheme, and "*." before a host for every sub-domain of it. A backend whose engine cannot restrict a
// script by site keeps it to the script's own checks.
struct SiteScript {
    std::string source;
    std::vector<std::string> allow;
    std::vector<std::string> block;
};

// What a page asks the engine for. The numbers 0 to 12 are WebView2's; `screen` (capturing the display) is
// asked for by engines that have no such kind among those numbers.
enum class PermissionKind : std::uint8_t {
    unknown = 0,
    microphone = 1,
    camera = 2,
    geolocation = 3,
    notifications = 4,
    other_sensors = 5,
    clipboard_read = 6,
    multiple_downloads = 7,
    file_access = 8,
    autoplay = 9,
    local_fonts = 10,
    midi_sysex = 11,
    window_management = 12,
    screen = 13,
};

struct PermissionRequest {
    PermissionKind kind = PermissionKind::unknown;
    // The asking page's address: the frame's own for a request of an inner frame.
    std::string url;
    // The inner frame's number, counted per process from 1; none for the top frame, and wherever the engine
    // names no frame.
    std::optional<std::uint32_t> frame;
};

// Answers a permission request, at most once, on the main thread, now or later; a reply dropped without an
// answer refuses the request. Never saved in the view's store.
using PermissionReply = std::function<void(bool allow)>;

enum class ScriptDialogKind : std::uint8_t { alert, confirm, prompt, beforeunload };

struct ScriptDialogRequest {
    ScriptDialogKind kind = ScriptDialogKind::alert;
    std::string url;
    std::string message;
};

// Answers a page's dialog, at most once, on the main thread, now or later: true accepts it (an alert
// closes, a confirm gives true, a leave-page question lets the page go). A reply dropped without an answer
// dismisses it (a confirm gives false, a prompt no text, the page stays).
using ScriptDialogReply = std::function<void(bool accept)>;

// --- downloads

enum class DownloadState { in_progress, interrupted, completed };

// One file the engine downloads for a page after the view's download hook allowed it. Main thread only; the
// handle stays valid after the view goes, answering what it last knew.
class DownloadOperation {
public:
    virtual ~DownloadOperation() = default;
    // The file being written, or written.
    virtual PlatformResult<std::filesystem::path> result_path() = 0;
    virtual PlatformResult<DownloadState> state() = 0;
    virtual PlatformResult<std::int64_t> bytes_received() = 0;
    // -1 while the size is not known.
    virtual PlatformResult<std::int64_t> total_bytes() = 0;
    // Why an interrupted download stopped, numbered as WebView2 numbers its interrupt reasons (0 none, 1 file
    // failed, 2 access denied, 3 no space, 12 network failed, 26 cancelled, ...).
    virtual PlatformResult<int> interrupt_reason() = 0;
    virtual PlatformResult<void> cancel() = 0;
    // From now on: bytes arrived; the state changed (an end). Each runs on the main thread.
    virtual void set_handlers(std::function<void(DownloadOperation&)> on_progress,
                              std::function<void(DownloadOperation&)> on_state) = 0;
};

// A page starts a download: its address and the file the engine would write, in its own default folder.
struct DownloadRequest {
    std::string url;
    std::filesystem::path proposed_path;
};

struct WebViewOptions {
    std::string label;
    std::string url;
    // Runs before any script of every page the view loads.
    std::string init_script;
    bool init_script_main_frame_only = true;
    Rgba background;
    // Extra arguments for the browser process; a backend whose engine has none ignores them.
    std::string browser_arguments;
    // The view's own data folder; with a store id, the folder shared by several views, in which the store of
    // that id holds this view's data. Empty: data that ends with the view.
    std::filesystem::path data_folder;
    std::optional<StoreId> store_id;
    // None: the engine's own user agent.
    std::optional<std::string> user_agent;
    // Run at the start of every main-frame document, in order, after init_script.
    std::vector<std::string> document_start_scripts;
    // Run at the start of every main-frame document after document_start_scripts, in order.
    std::vector<SiteScript> site_scripts;
    bool hardware_acceleration = true;
    // False: the view is created hidden (show() brings it up).
    bool visible = true;
    // In the window's client area.
    LogicalRect bounds;
    // The view follows the window's size by itself.
    bool auto_resize = false;
    // Off: drags reach the page as ordinary HTML drag and drop.
    bool native_file_drop = false;
    bool devtools = false;

    // Every navigation of the view (the first one included) is asked first; false stops it.
    std::function<bool(std::string_view url)> navigation_allowed;
    // A navigation of the main frame starts, before navigation_allowed is asked: whether the user's own
    // click or key started it.
    std::function<void(std::string_view url, bool user_initiated)> on_navigation_starting;
    std::function<void(const PageLoadEvent&)> on_page_load;
    // Every navigation of the page that started ends once here, before its finished PageLoadEvent.
    std::function<void(const NavigationCompletedEvent&)> on_navigation_completed;
    std::function<void(const CertificateErrorEvent&)> on_certificate_error;
    std::function<void(const ProcessFailure&)> on_process_failure;
    // The page's title changed (empty when it has none).
    std::function<void(std::string_view title)> on_title;
    std::function<void(const HistoryEvent&)> on_history;
    // The page started or stopped playing audio.
    std::function<void(bool playing)> on_audio;
    // The page stopped answering (false) or answers again (true).
    std::function<void(bool responsive)> on_responsiveness;

    // A page asks to open a window. The handler either creates the popup's view at once (create_webview with
    // `opener` naming this view) and answers it, or answers none to refuse. Without a handler pages open no
    // windows.
    std::function<std::shared_ptr<WebView>(const NewWindowRequest&)> on_new_window;
    // A page starts a download: the hook answers the file to write, or none to refuse (the engine then
    // cancels it and shows nothing of its own). Without a hook the engine downloads nothing.
    std::function<std::optional<std::filesystem::path>(const DownloadRequest&)> on_download_starting;
    // After the hook allowed a download: the operation that writes it.
    std::function<void(std::shared_ptr<DownloadOperation>)> on_download_accepted;
    // The engine would hand an address of another scheme (mailto:, zoommtg:, ...) to an outside program:
    // true cancels it. Only engines that ask raise it.
    std::function<bool(std::string_view url)> on_external_scheme;
    // The page asked to close its window (window.close()).
    std::function<void()> on_close_requested;
    // The page asks for a powerful feature; without a handler every request is refused.
    std::function<void(const PermissionRequest&, PermissionReply)> on_permission_request;
    // The page raises an alert, confirm, prompt or leave-page question; the engine shows none of its own.
    // Without a handler every one is dismissed.
    std::function<void(const ScriptDialogRequest&, ScriptDialogReply)> on_script_dialog;
    // The label of the view whose page opens this one, from inside that view's on_new_window: the popup
    // shares its opener's store and page process, its page is the answer of the opener's window.open, and
    // the request's address loads into it (`url` is not used).
    std::string opener;
};

// A web view inside a window. Handles are shared; a closed view's handle answers errors. Every call is made
// on the main thread, and the handlers run there.
class WebView {
public:
    virtual ~WebView() = default;

    virtual const std::string& label() const = 0;
    virtual const std::string& window_label() const = 0;
    virtual bool alive() const = 0;

    virtual PlatformResult<std::string> url() = 0;
    virtual PlatformResult<void> reload() = 0;
    virtual PlatformResult<void> close() = 0;
    virtual PlatformResult<void> set_bounds(LogicalRect bounds) = 0;
    // Puts the view below its sibling views of the same window.
    virtual PlatformResult<void> move_to_bottom() = 0;
    // Delivers an event to the page's listeners; `payload_json` is one JSON text.
    virtual PlatformResult<void> emit(std::string_view event, std::string_view payload_json) = 0;

    // --- what the core asks of a service's view. A call whose feature the backend lacks (WebViewFeature)
    // answers not_available_text(). The colour scheme of a view's pages is the window frame's
    // (WindowFrame::set_preferred_color_scheme).

    virtual PlatformResult<void> navigate(std::string_view url) = 0;
    // Shows `html` as the page in place of `failed_url`, the address whose load failed. Its load reports
    // itself with PageLoadEvent::alternate; the view's address afterwards is the engine's choice (the failed
    // address, or a blank one).
    virtual PlatformResult<void> load_alternate_html(std::string_view html, std::string_view failed_url) = 0;
    // Nothing happens when the history cannot go that way.
    virtual PlatformResult<void> go_back() = 0;
    virtual PlatformResult<void> go_forward() = 0;
    virtual PlatformResult<void> show() = 0;
    virtual PlatformResult<void> hide() = 0;
    virtual PlatformResult<void> focus() = 0;
    // 1.0 is 100 %.
    virtual PlatformResult<void> set_zoom(double factor) = 0;
    virtual PlatformResult<void> set_muted(bool muted) = 0;
    // What the view shows where its page paints nothing; the colour it was created with until then.
    virtual PlatformResult<void> set_background_color(Rgba color)
    {
        (void)color;
        return std::unexpected(not_available_text());
    }
    // Hands `message_json` (one JSON text) to the page script's message listener; nothing comes back.
    virtual PlatformResult<void> post_page_message(std::string_view message_json) = 0;
    // A picture of what the view shows, in physical pixels.
    virtual void snapshot(SnapshotDone done) = 0;
    // Empties the disk cache of the view's store (other browsing data stays).
    virtual void clear_cache(WebViewDone done) = 0;
    // Deletes everything the view's store holds (cookies, site storage, caches, history); the page stays as
    // it is until it loads again.
    virtual void clear_data(WebViewDone done) { done(std::unexpected(not_available_text())); }
    virtual PlatformResult<void> set_memory_target(MemoryTarget target) = 0;
    // Developer tools: only for views created with `devtools`.
    virtual PlatformResult<void> open_devtools() = 0;
    virtual PlatformResult<void> close_devtools() = 0;
    // Takes effect with the view's current bounds and follows later ones. A cut-out needs
    // WebViewFeature::cut_out; without it the call still rounds the corners and answers not_available_text().
    virtual PlatformResult<void> set_shape(const ViewShape& shape)
    {
        (void)shape;
        return std::unexpected(not_available_text());
    }
    // From now on every right click's menu goes through `handler`; without this call the engine shows its own.
    virtual PlatformResult<void> set_context_menu(ContextMenuHandler handler)
    {
        (void)handler;
        return std::unexpected(not_available_text());
    }

    // Runs `expression` in the page's top frame, in a script world of the program's own (the page's changes
    // to its objects are not seen there), and answers its value; errors when the script throws or the view
    // goes first. A service page gains no user activation from it; it is still kept to what needs none:
    // searching and leaving full screen.
    virtual void evaluate_in_page(std::string_view expression, EvaluateDone done)
    {
        (void)expression;
        done(std::unexpected(not_available_text()));
    }
    // The engine searches pages itself; without it the core searches with a script of its own.
    virtual bool has_own_find() { return false; }
    // How the log names the way this view's pages are searched, in the engine's own terms.
    virtual std::string find_engine_text() { return has_own_find() ? "the engine's own find" : "page script"; }
    // A new search, not case-sensitive, wrapping around and marking every match; `reported` runs each time
    // the count or the marked match settles, until the next find_start or find_stop.
    virtual PlatformResult<void> find_start(std::string_view text, bool backwards, FindReported reported)
    {
        (void)text;
        (void)backwards;
        (void)reported;
        return std::unexpected(not_available_text());
    }
    // Moves to the next or previous match of the running search; none when no search runs.
    virtual PlatformResult<std::optional<FindReport>> find_next(bool backwards)
    {
        (void)backwards;
        return std::unexpected(not_available_text());
    }
    virtual PlatformResult<void> find_stop() { return std::unexpected(not_available_text()); }

    // Every key event of the view reaches `hook` first (main thread); a later hook replaces it.
    virtual PlatformResult<void> set_key_hook(KeyHook hook)
    {
        (void)hook;
        return std::unexpected(not_available_text());
    }
    // The page shows an element in full screen; false where that cannot be read.
    virtual bool has_fullscreen_element() { return false; }
};

// The answer of a call whose feature the backend lacks.
inline std::string not_available_text()
{
    return "not available";
}

inline std::string process_failure_details(const ProcessFailure& failure)
{
    if (failure.reason.empty())
        return {};
    std::string text = ", " + failure.reason;
    if (failure.exit_code)
        text += ", exit code " + std::to_string(*failure.exit_code);
    return text;
}

inline constexpr std::array<std::string_view, static_cast<std::size_t>(WebViewFeature::count_)> WEB_VIEW_FEATURE_NAMES{
    "mute", "audio_events", "memory_target", "cache_clear", "store_removal",
    "snapshot", "zoom", "devtools", "failure_details", "page_messages", "cut_out",
    "browser_extensions",
};

inline std::optional<std::string_view> web_view_feature_name(WebViewFeature feature)
{
    auto i = static_cast<std::size_t>(feature);
    if (i >= WEB_VIEW_FEATURE_NAMES.size())
        return std::nullopt;
    return WEB_VIEW_FEATURE_NAMES[i];
}

inline std::optional<WebViewFeature> web_view_feature_from_name(std::string_view name)
{
    for (std::size_t i = 0; i < WEB_VIEW_FEATURE_NAMES.size(); ++i)
        if (WEB_VIEW_FEATURE_NAMES[i] == name)
            return static_cast<WebViewFeature>(i);
    return std::nullopt;
}

} // namespace ombrix::platform
