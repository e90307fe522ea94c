/*
 * Wraps one WebKitGTK view on a window's overlay: it turns the engine's signals into the owner's
 * callbacks and carries page calls to the dispatcher and back. create makes the object and build
 * connects signals that hold a raw pointer to it, so close and window_gone cut them before the
 * view is let go. Operations on the view start with enter, which demands the main thread and a
 * living view. A view with a profile talks to its page by user messages, one without by a script
 * message handler. A callback may close or drop the view, which is why a strong reference is often
 * held around one.
 */
#include "platform/gtk/desktop_webview.h"

#include "platform/gtk/call_reader.h"
#include "platform/gtk/desktop_download.h"

#include "platform/gtk/context_menus.h"
#include "platform/gtk/key_codes.h"

#include "platform/gtk/host_script.h"
#include "platform/gtk/load_errors.h"
#include "platform/gtk/page_channel_protocol.h"
#include "platform/gtk/page_asks.h"
#include "platform/gtk/whole_redraw.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace ombrix::platform::gtk {

namespace {

constexpr const char* GONE = "the web view is gone";
// Name of the script world that evaluate_in_page uses for views without a profile: it has globals
// of its own over the same document.
constexpr const char* OWN_WORLD = "ombrix";

// One reply on its way back to the page. It is answered at most once, on the main thread; one that nobody
// answers is let go of there too, which ends the page's promise with "no answer".
class PendingReply {
public:
    PendingReply(MainLoop& loop, std::weak_ptr<DesktopWebView> view, WebKitScriptMessageReply* reply,
                 JSCContext* context)
        : m_loop(loop), m_view(std::move(view)), m_reply(webkit_script_message_reply_ref(reply)),
          m_context(GObjectPtr<JSCContext>::share(context))
    {
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    ~PendingReply()
    {
        if (!m_reply)
            return;
        if (m_loop.on_main_thread()) {
            webkit_script_message_reply_unref(m_reply);
            return;
        }
        // Off the main thread WebKit may not be touched: the reply (and the context, by its last reference)
        // is let go of there. When the loop is gone the process is ending and both are left behind.
        auto* reply = m_reply;
        auto* context = m_context.get();
        if (context)
            g_object_ref(context);
        (void)m_loop.post([reply, context] {
            webkit_script_message_reply_unref(reply);
            if (context)
                g_object_unref(context);
        });
    }

    static void answer(const std::shared_ptr<PendingReply>& self, std::expected<std::string, std::string> answer)
    {
        // The exchange lets exactly one caller through even when two threads answer together;
        // later answers are dropped without a word.
        if (self->m_answered.exchange(true))
            return;
        std::string text = reply_text(answer);
        // The posted closure holds self, so the object lives until finish has run on the main
        // thread even if the answering thread has let go of its handle.
        if (self->m_loop.on_main_thread())
            self->finish(std::move(text));
        else
            self->m_loop.post([self, text = std::move(text)]() mutable { self->finish(std::move(text)); });
    }

private:
    void finish(std::string text)
    {
        // The view may have been closed while the core worked. The page then gets no value, but
        // the reply is still released below.
        auto view = m_view.lock();
        if (m_reply && view && view->alive()) {
            JSCValue* value = js_string(m_context.get(), std::move(text));
            webkit_script_message_reply_return_value(m_reply, value);
            g_object_unref(value);
        }
        // The exchange leaves null behind, by which the destructor knows that there is nothing
        // left to release.
        if (m_reply)
            webkit_script_message_reply_unref(std::exchange(m_reply, nullptr));
    }

    MainLoop& m_loop;
    std::weak_ptr<DesktopWebView> m_view;
    WebKitScriptMessageReply* m_reply;
    GObjectPtr<JSCContext> m_context;
    std::atomic<bool> m_answered{false};
};

// A service page's call through the page channel, answered at most once on the main thread; one that
// nobody answers is let go of there, and the engine then tells the page the call failed.
class PendingMessageReply {
public:
    // The signal only lends the message; the reference taken here keeps it, and with it the way to
    // reply, until finish or the destructor lets go.
    PendingMessageReply(MainLoop& loop, std::weak_ptr<DesktopWebView> view, WebKitUserMessage* message)
        : m_loop(loop), m_view(std::move(view)), m_message(WEBKIT_USER_MESSAGE(g_object_ref(message)))
    {
    }
    PendingMessageReply(const PendingMessageReply&) = delete;
    PendingMessageReply& operator=(const PendingMessageReply&) = delete;

    ~PendingMessageReply()
    {
        // A message still held here was never finished. Dropping its last reference on another
        // thread would run engine code there, so the drop is posted to the main thread instead.
        if (!m_message)
            return;
        if (m_loop.on_main_thread()) {
            g_object_unref(m_message);
            return;
        }
        auto* message = m_message;
        (void)m_loop.post([message] { g_object_unref(message); });
    }

    static void answer(const std::shared_ptr<PendingMessageReply>& self,
                       std::expected<std::string, std::string> answer)
    {
        if (self->m_answered.exchange(true))
            return;
        std::string text = reply_text(answer);
        if (self->m_loop.on_main_thread())
            self->finish(text);
        else
            self->m_loop.post([self, text = std::move(text)] { self->finish(text); });
    }

private:
    void finish(const std::string& text)
    {
        auto view = m_view.lock();
        if (m_message && view && view->alive()) {
            WebKitUserMessage* reply =
                webkit_user_message_new(REPLY_MESSAGE, g_variant_new(REPLY_TYPE, text.c_str()));
            webkit_user_message_send_reply(m_message, reply); // takes the floating reply
        }
        if (m_message)
            g_object_unref(std::exchange(m_message, nullptr));
    }

    MainLoop& m_loop;
    std::weak_ptr<DesktopWebView> m_view;
    WebKitUserMessage* m_message;
    std::atomic<bool> m_answered{false};
};

// Cairo keeps premultiplied ARGB in native-endian words.
RgbaPicture picture_of(cairo_surface_t* surface)
{
    // Mapping gives pixels in memory whatever kind of surface the engine returned, and the flush
    // makes sure that pending drawing has reached them. The image has to be unmapped from the same
    // surface, and its data pointer is dead after that.
    cairo_surface_t* image = cairo_surface_map_to_image(surface, nullptr);
    cairo_surface_flush(image);
    RgbaPicture picture;
    picture.width = std::uint32_t(cairo_image_surface_get_width(image));
    picture.height = std::uint32_t(cairo_image_surface_get_height(image));
    // Rows may be padded, so a row starts at y times the stride, not at y times the width.
    int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    picture.rgba.resize(std::size_t(picture.width) * picture.height * 4);
    for (std::uint32_t y = 0; y < picture.height && data; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            std::uint32_t argb = row[x];
            std::uint32_t a = argb >> 24;
            // Undoes the premultiplication and rounds to the nearest value by adding a / 2: with a
            // = 128, v = 64 gives (16320 + 64) / 128 = 128. A channel above its alpha would pass
            // 255 and is capped. Alpha 0 has no colour to recover and gives 0, which also avoids a
            // division by zero.
            auto channel = [a](std::uint32_t v) {
                return std::uint8_t(a == 0 ? 0 : std::min<std::uint32_t>(255, (v * 255 + a / 2) / a));
            };
            // Output rows are packed without padding: in a picture 3 wide, x = 1 and y = 2 land at
            // byte (2 * 3 + 1) * 4 = 28.
            auto* out = &picture.rgba[(std::size_t(y) * picture.width + x) * 4];
            out[0] = channel((argb >> 16) & 0xff);
            out[1] = channel((argb >> 8) & 0xff);
            out[2] = channel(argb & 0xff);
            out[3] = std::uint8_t(a);
        }
    }
    cairo_surface_unmap_image(surface, image);
    return picture;
}

GdkRGBA gdk_colour(Rgba c)
{
    return GdkRGBA{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
}

} // namespace

std::string origin_of(std::string_view url)
{
    std::string text(url);
    GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!parsed)
        return "null";
    const char* scheme = g_uri_get_scheme(parsed);
    const char* host = g_uri_get_host(parsed);
    std::string origin = "null";
    if (scheme && host && *host) {
        char* lower_scheme = g_ascii_strdown(scheme, -1);
        char* lower_host = g_ascii_strdown(host, -1);
        std::string h = lower_host;
        // GUri hands out an IPv6 host without its brackets: "::1" becomes "[::1]", so that its
        // colons cannot be taken for the port's.
        if (h.find(':') != std::string::npos)
            h = "[" + h + "]";
        std::string s = lower_scheme;
        origin = s + "://" + h;
        int port = g_uri_get_port(parsed);
        bool default_port = (s == "http" && port == 80) || (s == "https" && port == 443);
        if (port != -1 && !default_port)
            origin += ":" + std::to_string(port);
        g_free(lower_scheme);
        g_free(lower_host);
    }
    g_uri_unref(parsed);
    return origin;
}

// A cheap look at the first and last characters that are not JSON white space, not a parse: "{x}"
// passes. It needs two different positions, so a lone "{" fails, as do empty and blank texts.
bool has_object_shape(std::string_view text)
{
    constexpr std::string_view SPACE = " \t\n\r";
    const auto first = text.find_first_not_of(SPACE);
    const auto last = text.find_last_not_of(SPACE);
    return first != std::string_view::npos && first < last && text[first] == '{' && text[last] == '}';
}

// Hands the text to the engine as bytes. The string moves to the heap, GBytes points at its
// characters, and the free function deletes it when the last reference to the bytes goes. The
// caller owns the value returned.
JSCValue* js_string(JSCContext* context, std::string text)
{
    // The text ends at its first NUL: "a\0b" is passed on as "a".
    text.resize(std::strlen(text.c_str()));
    auto* owned = new std::string(std::move(text));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
    JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
    g_bytes_unref(bytes);
    return value;
}

namespace {

// The arguments of a page's call as the core takes them (see PAGE_ARGS_LIMIT). A text over the limit is
// looked at only through its serialised bytes: reading it as a string would check all of it as UTF-8 first.
std::optional<std::string> page_args_text(GVariant* args)
{
    const gsize size = g_variant_get_size(args);
    // A GVariant string is stored as its bytes plus one NUL, so a text of exactly PAGE_ARGS_LIMIT
    // bytes has size PAGE_ARGS_LIMIT + 1 and still takes the ordinary path below.
    if (size > PAGE_ARGS_LIMIT + 1) {
        const auto* bytes = static_cast<const char*>(g_variant_get_data(args));
        // The serialised form of a string ends in its NUL.
        const std::string_view text = bytes ? std::string_view(bytes, size - 1) : std::string_view();
        if (!has_object_shape(text))
            return std::nullopt;
        // The piece kept is one byte longer than the limit, so its length still shows that the
        // text was too long, without a copy of all of it. The shape is checked on the whole text
        // first, since the cut usually takes the closing brace away.
        return std::string(text.substr(0, PAGE_ARGS_LIMIT + 1));
    }
    std::string_view text = g_variant_get_string(args, nullptr);
    if (!has_object_shape(text))
        return std::nullopt;
    return std::string(text);
}

} // namespace

// A success is pasted in as it is, so it has to be JSON already: "3" gives {"ok":3}. A failure is
// plain text and is quoted and escaped here; bytes that are not UTF-8 are replaced, where the
// library's default would throw.
std::string reply_text(const std::expected<std::string, std::string>& answer)
{
    if (answer) {
        constexpr std::string_view OK = "{\"ok\":";
        std::string text;
        text.reserve(OK.size() + answer->size() + 1);
        text += OK;
        text += *answer;
        text += '}';
        return text;
    }
    return "{\"error\":" +
           nlohmann::json(answer.error()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}";
}

// Only stores what it is given. Weak references to the object need a shared_ptr that owns it, and
// there is none yet, so the work that relies on one is left to build, which create calls
// afterwards.
DesktopWebView::DesktopWebView(WebViewOptions options, DesktopWindow& window, MainLoop& loop, Dispatch dispatch,
                               std::function<void(const std::string& label)> on_closed)
    : m_options(std::move(options)), m_window_label(window.label()), m_stage(window.stage()), m_loop(loop),
      m_dispatch(std::move(dispatch)), m_on_closed(std::move(on_closed))
{
}

std::shared_ptr<DesktopWebView> DesktopWebView::create(WebViewOptions options, DesktopWindow& window,
                                                       GObjectPtr<WebKitWebContext> context,
                                                       std::shared_ptr<ServiceProfile> profile,
                                                       std::shared_ptr<DesktopWebView> opener, MainLoop& loop,
                                                       Dispatch dispatch,
                                                       std::function<void(const std::string& label)> on_closed)
{
    std::shared_ptr<DesktopWebView> view(
        new DesktopWebView(std::move(options), window, loop, std::move(dispatch), std::move(on_closed)));
    // A profile brings its own context, which replaces the one passed in. The member has to be set
    // before build runs, because build chooses the way to talk to the page by whether there is a
    // profile.
    if (profile) {
        context = GObjectPtr<WebKitWebContext>::share(profile->context());
        view->m_profile = std::move(profile);
    }
    // The opener's on_create compares this with itself before it hands the popup to WebKit. It is
    // held weakly, so a popup does not keep its opener alive.
    view->m_opener = opener;
    view->build(std::move(context), opener ? opener->native() : nullptr);
    return view;
}

// Scripts go into the content manager before the view exists, then the signals are connected, then
// the widget joins the stage, and the load comes last. So the first page does not start without
// its scripts, and no event of its load is missed.
void DesktopWebView::build(GObjectPtr<WebKitWebContext> context, WebKitWebView* related)
{
    m_content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    std::string handler(MESSAGE_HANDLER_NAME);
    // Service pages and their popups talk through the page channel, which knows the calling frame and its
    // origin; a script message handler would be open to every frame of the page under the top page's name.
    const bool page_channel = m_profile != nullptr;
    if (!page_channel) {
        webkit_user_content_manager_register_script_message_handler_with_reply(m_content.get(), handler.c_str(),
                                                                               nullptr);
        std::string host(host_object_script());
        WebKitUserScript* host_script =
            webkit_user_script_new(host.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(m_content.get(), host_script);
        webkit_user_script_unref(host_script);
    }
    if (!m_options.init_script.empty()) {
        WebKitUserScript* init = webkit_user_script_new(
            m_options.init_script.c_str(),
            m_options.init_script_main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                  : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(m_content.get(), init);
        webkit_user_script_unref(init);
    }
    for (const auto& text : m_options.document_start_scripts) {
        WebKitUserScript* script =
            webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(m_content.get(), script);
        webkit_user_script_unref(script);
    }
    // The engine keeps these scripts to their sites itself, so a script whose text breaks out of its own
    // guard still runs only where the lists allow.
    auto patterns = [](const std::vector<std::string>& list) {
        // The array only points into the strings of the list and ends in null, as WebKit expects.
        // It is good while the list stays alive and unchanged, which the loop below grants.
        std::vector<const char*> out;
        for (const auto& p : list)
            out.push_back(p.c_str());
        out.push_back(nullptr);
        return out;
    };
    for (const auto& site : m_options.site_scripts) {
        auto allow = patterns(site.allow);
        auto block = patterns(site.block);
        // An empty list is passed as null, meaning no limit from that side: without an allow list
        // the script runs on all addresses except the blocked ones.
        WebKitUserScript* script = webkit_user_script_new(
            site.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
            site.allow.empty() ? nullptr : allow.data(), site.block.empty() ? nullptr : block.data());
        webkit_user_content_manager_add_script(m_content.get(), script);
        webkit_user_script_unref(script);
    }

    // A related view shares its opener's context and page process: WebKit answers window.open with it.
    GtkWidget* widget =
        related ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                          m_content.get(), nullptr))
                : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager",
                                          m_content.get(), nullptr));
    // A new widget comes with a floating reference; sinking makes it a full one, and adopt takes
    // that over without adding another. The overlay adds its own later, so m_view stays valid
    // until release even after the widget has left the stage.
    m_view = GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(widget)));
    WebKitSettings* settings = webkit_web_view_get_settings(m_view.get());
    webkit_settings_set_enable_developer_extras(settings, m_options.devtools);
    // Every window a page asks for reaches the core, which alone decides: it trusts the person's fresh input and
    // a click on the page's notification, which WebKit's own blocker cannot know of.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    if (m_options.user_agent)
        webkit_settings_set_user_agent(settings, m_options.user_agent->c_str());
    if (!m_options.hardware_acceleration)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    GdkRGBA background = gdk_colour(m_options.background);
    webkit_web_view_set_background_color(m_view.get(), &background);

    // The handlers get this as a raw pointer. The connections are members so that disconnect_all
    // can cut them; a new one has to be added there as well, or it could still fire on a view that
    // has been closed.
    m_decide = SignalConnection(m_view.get(), "decide-policy", G_CALLBACK(&DesktopWebView::on_decide_policy), this);
    m_load = SignalConnection(m_view.get(), "load-changed", G_CALLBACK(&DesktopWebView::on_load_changed), this);
    m_failed = SignalConnection(m_view.get(), "load-failed", G_CALLBACK(&DesktopWebView::on_load_failed), this);
    m_failed_tls = SignalConnection(m_view.get(), "load-failed-with-tls-errors",
                                    G_CALLBACK(&DesktopWebView::on_load_failed_tls), this);
    m_terminated =
        SignalConnection(m_view.get(), "web-process-terminated", G_CALLBACK(&DesktopWebView::on_terminated), this);
    m_responsive = SignalConnection(m_view.get(), "notify::is-web-process-responsive",
                                    G_CALLBACK(&DesktopWebView::on_responsive), this);
    if (page_channel) {
        m_message = SignalConnection(m_view.get(), "user-message-received",
                                     G_CALLBACK(&DesktopWebView::on_page_channel_message), this);
    } else {
        std::string signal = "script-message-with-reply-received::" + handler;
        m_message =
            SignalConnection(m_content.get(), signal.c_str(), G_CALLBACK(&DesktopWebView::on_message), this);
    }
    // The overlay asks this for its other children too, such as the widgets of further views;
    // on_child_position picks out its own.
    m_position =
        SignalConnection(m_stage, "get-child-position", G_CALLBACK(&DesktopWebView::on_child_position), this);
    m_title = SignalConnection(m_view.get(), "notify::title", G_CALLBACK(&DesktopWebView::on_title), this);
    m_uri = SignalConnection(m_view.get(), "notify::uri", G_CALLBACK(&DesktopWebView::on_uri), this);
    m_history = SignalConnection(webkit_web_view_get_back_forward_list(m_view.get()), "changed",
                                 G_CALLBACK(&DesktopWebView::on_history_list), this);
    m_audio =
        SignalConnection(m_view.get(), "notify::is-playing-audio", G_CALLBACK(&DesktopWebView::on_audio), this);
    m_create = SignalConnection(m_view.get(), "create", G_CALLBACK(&DesktopWebView::on_create), this);
    if (related)
        m_ready = SignalConnection(m_view.get(), "ready-to-show", G_CALLBACK(&DesktopWebView::on_ready_to_show), this);
    m_close = SignalConnection(m_view.get(), "close", G_CALLBACK(&DesktopWebView::on_close), this);
    m_permission = SignalConnection(m_view.get(), "permission-request",
                                    G_CALLBACK(&DesktopWebView::on_permission_request), this);
    m_script_dialog =
        SignalConnection(m_view.get(), "script-dialog", G_CALLBACK(&DesktopWebView::on_script_dialog), this);
    m_button_press =
        SignalConnection(m_view.get(), "button-press-event", G_CALLBACK(&DesktopWebView::on_press), this);
    m_menu_key = SignalConnection(m_view.get(), "key-press-event", G_CALLBACK(&DesktopWebView::on_press), this);
    m_whole_redraw = redraw_whole_after_partial(widget);
    // The signal is the context's, and views with the same profile or opener share a context, so
    // this can also fire for a download of another view.
    m_download_started = SignalConnection(webkit_web_view_get_context(m_view.get()), "download-started",
                                          G_CALLBACK(&DesktopWebView::on_download_started), this);
    // Passed to snapshots, evaluations and the clearing of data. release cancels it, so that none
    // of them goes on waiting for a closed view.
    m_cancel = GObjectPtr<GCancellable>::adopt(g_cancellable_new());

    gtk_overlay_add_overlay(m_stage, widget);
    if (m_options.visible)
        gtk_widget_show(widget);
    // A related view gets its address from the engine, which carries out the window.open that
    // asked for it.
    if (!m_options.url.empty() && !related)
        webkit_web_view_load_uri(m_view.get(), m_options.url.c_str());
}

DesktopWebView::~DesktopWebView()
{
    // Closes a view whose last handle was dropped without a close. enter would abort the process
    // on another thread, so the thread is checked first.
    if (m_alive && m_loop.on_main_thread())
        (void)close();
}

// The gate for operations on the view. A call from the wrong thread is a programming error and
// ends the process, even for a closed view; a closed view on the main thread is an ordinary
// outcome and gives an error. After a success m_view may be used, since it is let go only once
// m_alive is false.
PlatformResult<void> DesktopWebView::enter(const char* op) const
{
    if (!m_loop.on_main_thread()) {
        std::fprintf(stderr, "DesktopWebView::%s called off the main thread\n", op);
        std::abort();
    }
    if (!m_alive)
        return std::unexpected(std::string(GONE));
    return {};
}

// Runs before the widget is destroyed or let go, so that nothing on the way down calls back into
// this object. Connections made only on demand, such as those of the search and the key hook, are
// listed too. The hooks are cleared as well, which frees whatever they hold.
void DesktopWebView::disconnect_all()
{
    m_decide.disconnect();
    m_download_started.disconnect();
    m_load.disconnect();
    m_failed.disconnect();
    m_failed_tls.disconnect();
    m_terminated.disconnect();
    m_responsive.disconnect();
    m_message.disconnect();
    m_position.disconnect();
    m_title.disconnect();
    m_uri.disconnect();
    m_history.disconnect();
    m_audio.disconnect();
    m_create.disconnect();
    m_menu.disconnect();
    m_ready.disconnect();
    m_close.disconnect();
    m_not_found.disconnect();
    m_counted.disconnect();
    m_key_press.disconnect();
    m_key_release.disconnect();
    m_enter_fullscreen.disconnect();
    m_leave_fullscreen.disconnect();
    m_permission.disconnect();
    m_script_dialog.disconnect();
    m_button_press.disconnect();
    m_menu_key.disconnect();
    m_whole_redraw.disconnect();
    m_last_press.reset();
    m_key_hook = nullptr;
    m_find_reported = nullptr;
}

void DesktopWebView::release()
{
    // The cancelled requests still call back later; they then find the view closed and report that
    // to whoever asked.
    if (m_cancel)
        g_cancellable_cancel(m_cancel.get());
    m_shape.reset();
    m_view.reset();
    m_content.reset();
    m_profile.reset();
}

PlatformResult<std::string> DesktopWebView::url()
{
    if (auto r = enter("url"); !r)
        return std::unexpected(r.error());
    const char* uri = webkit_web_view_get_uri(m_view.get());
    return std::string(uri ? uri : "");
}

PlatformResult<void> DesktopWebView::reload()
{
    auto r = enter("reload");
    if (r)
        webkit_web_view_reload(m_view.get());
    return r;
}

PlatformResult<void> DesktopWebView::close()
{
    auto r = enter("close");
    if (!r)
        return r;
    // The order matters. The handlers are cut first, so that destroying the widget raises no
    // events here; m_alive falls before the widget goes; the owner is told last, when the view's
    // parts have been let go. A second close fails in enter, so m_on_closed runs once.
    disconnect_all();
    m_alive = false;
    // The shape was made with the view's widget and calls stage_rect through this, so it goes
    // before the widget is destroyed.
    m_shape.reset();
    gtk_widget_destroy(GTK_WIDGET(m_view.get()));
    release();
    if (m_on_closed)
        m_on_closed(m_options.label);
    return r;
}

// For a window that takes its widgets along: as close, but without destroying the widget. After a
// close it does nothing, so the owner is told once whichever of the two comes first.
void DesktopWebView::window_gone()
{
    if (!m_alive)
        return;
    disconnect_all();
    m_alive = false;
    release();
    if (m_on_closed)
        m_on_closed(m_options.label);
}

PlatformResult<void> DesktopWebView::set_bounds(LogicalRect bounds)
{
    auto r = enter("set_bounds");
    if (!r)
        return r;
    // Only noted here. The resize makes the overlay lay out its children again, and
    // on_child_position then reads the new bounds through stage_rect. With auto_resize on they are
    // stored but have no effect.
    m_options.bounds = bounds;
    gtk_widget_queue_resize(GTK_WIDGET(m_stage));
    return r;
}

PlatformResult<void> DesktopWebView::move_to_bottom()
{
    auto r = enter("move_to_bottom");
    if (r) {
        gtk_overlay_reorder_overlay(m_stage, GTK_WIDGET(m_view.get()), 0);
        if (m_shape)
            m_shape->follow_to_bottom();
    }
    return r;
}

// The name and the payload travel as named arguments of a function body instead of being pasted
// into script text, so quotes and line breaks in them need no escaping. Nobody waits for the
// result: success means only that the call was handed to the engine.
PlatformResult<void> DesktopWebView::emit(std::string_view event, std::string_view payload_json)
{
    auto r = enter("emit");
    if (!r)
        return r;
    std::string name(event);
    std::string payload(payload_json);
    // GVariant strings must be UTF-8; a text that is not would be lost on the way without a word.
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr) ||
        !g_utf8_validate(payload.data(), static_cast<gssize>(payload.size()), nullptr))
        return std::unexpected(std::string("the event is not UTF-8 text"));
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "event", g_variant_new_string(name.c_str()));
    g_variant_dict_insert_value(&arguments, "payload", g_variant_new_string(payload.c_str()));
    std::string body(deliver_event_body());
    webkit_web_view_call_async_javascript_function(m_view.get(), body.c_str(), -1, g_variant_dict_end(&arguments),
                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
    return r;
}

PlatformResult<void> DesktopWebView::navigate(std::string_view url)
{
    auto r = enter("navigate");
    // The copy is there for its NUL: a string_view need not end in one, and WebKit reads until it
    // finds one.
    if (r)
        webkit_web_view_load_uri(m_view.get(), std::string(url).c_str());
    return r;
}

PlatformResult<void> DesktopWebView::load_alternate_html(std::string_view html, std::string_view failed_url)
{
    auto r = enter("load_alternate_html");
    if (!r)
        return r;
    // Asked from the failed load's own signals, after which WebKit still ends that load: the substitute
    // page starts once they are through.
    std::weak_ptr<DesktopWebView> weak = weak_from_this();
    // The closure owns copies of both texts, since the caller's may not live until it runs, and
    // only a weak handle, so a view closed in the meantime is left alone.
    bool posted = m_loop.post([weak, html = std::string(html), url = std::string(failed_url)] {
        auto self = weak.lock();
        if (!self || !self->m_alive)
            return;
        // Marks the next start of a load as the substitute's; on_load_changed takes the mark and
        // passes it to the owner.
        self->m_alternate_next = true;
        webkit_web_view_load_alternate_html(self->m_view.get(), html.c_str(), url.c_str(), nullptr);
    });
    if (!posted)
        return std::unexpected(std::string("the main loop is gone"));
    return r;
}

PlatformResult<void> DesktopWebView::go_back()
{
    auto r = enter("go_back");
    if (r && webkit_web_view_can_go_back(m_view.get()))
        webkit_web_view_go_back(m_view.get());
    return r;
}

PlatformResult<void> DesktopWebView::go_forward()
{
    auto r = enter("go_forward");
    if (r && webkit_web_view_can_go_forward(m_view.get()))
        webkit_web_view_go_forward(m_view.get());
    return r;
}

PlatformResult<void> DesktopWebView::show()
{
    auto r = enter("show");
    if (r) {
        gtk_widget_show(GTK_WIDGET(m_view.get()));
        if (m_shape)
            m_shape->set_visible(true);
    }
    return r;
}

PlatformResult<void> DesktopWebView::hide()
{
    auto r = enter("hide");
    if (r) {
        // An unmapped view's page is hidden to its scripts (document.hidden) and its timers are throttled.
        gtk_widget_hide(GTK_WIDGET(m_view.get()));
        if (m_shape)
            m_shape->set_visible(false);
    }
    return r;
}

PlatformResult<void> DesktopWebView::focus()
{
    auto r = enter("focus");
    if (r)
        gtk_widget_grab_focus(GTK_WIDGET(m_view.get()));
    return r;
}

PlatformResult<void> DesktopWebView::set_zoom(double factor)
{
    auto r = enter("set_zoom");
    if (!r)
        return r;
    // Written as a negation so that NaN is refused along with 0 and negative factors: a comparison
    // of this kind with NaN is false.
    if (!(factor > 0))
        return std::unexpected(std::string("the zoom factor is not above 0"));
    webkit_web_view_set_zoom_level(m_view.get(), factor);
    return r;
}

PlatformResult<void> DesktopWebView::set_muted(bool muted)
{
    auto r = enter("set_muted");
    if (r)
        webkit_web_view_set_is_muted(m_view.get(), muted);
    return r;
}

PlatformResult<void> DesktopWebView::set_background_color(Rgba color)
{
    auto r = enter("set_background_color");
    if (r) {
        GdkRGBA background = gdk_colour(color);
        webkit_web_view_set_background_color(m_view.get(), &background);
    }
    return r;
}

// Through the page channel, never by evaluating a script from this side: that counts as a user gesture, so
// the page could open windows or ask for permissions unclicked.
PlatformResult<void> DesktopWebView::post_page_message(std::string_view message_json)
{
    auto r = enter("post_page_message");
    if (!r)
        return r;
    if (!m_profile)
        return std::unexpected(not_available_text());
    std::string text(message_json);
    WebKitUserMessage* message = webkit_user_message_new(PAGE_CALL_MESSAGE, g_variant_new(PAGE_CALL_TYPE, text.c_str()));
    webkit_web_view_send_message_to_page(m_view.get(), message, nullptr, nullptr, nullptr);
    return r;
}

void DesktopWebView::snapshot(SnapshotDone done)
{
    // The refusal is posted, not called at once, so done does not run inside snapshot itself and
    // the caller can finish its own work first.
    if (auto r = enter("snapshot"); !r) {
        m_loop.post([done = std::move(done), error = r.error()] { done(std::unexpected(error)); });
        return;
    }
    struct Pending {
        std::weak_ptr<DesktopWebView> view;
        SnapshotDone done;
    };
    // Crosses the C callback as a raw pointer; the unique_ptr there takes it back and frees it on
    // each way out. The view goes along weakly, so that a waiting snapshot does not keep it alive.
    auto* pending = new Pending{weak_from_this(), std::move(done)};
    webkit_web_view_get_snapshot(
        m_view.get(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, m_cancel.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
            auto view = pending->view.lock();
            // A picture that arrives after the view was closed is thrown away. The closed view is
            // named as the reason before the engine's own error, which could then speak only of
            // the cancellation.
            if (!surface || !view || !view->alive()) {
                std::string reason = !view || !view->alive() ? std::string(GONE)
                                     : error                 ? std::string(error->message)
                                                             : std::string("the page could not be drawn");
                g_clear_error(&error);
                if (surface)
                    cairo_surface_destroy(surface);
                pending->done(std::unexpected(reason));
                return;
            }
            pending->done(picture_of(surface));
            cairo_surface_destroy(surface);
        },
        pending);
}

// Gives done the value as text. With a profile the expression goes as a message, and the reply
// carries a flag and a text: the value if the flag is true, an error if not. Without one the
// engine evaluates it directly and the value is turned into JSON here.
void DesktopWebView::evaluate_in_page(std::string_view expression, EvaluateDone done)
{
    if (auto r = enter("evaluate_in_page"); !r) {
        m_loop.post([done = std::move(done), error = r.error()] { done(std::unexpected(error)); });
        return;
    }
    struct Pending {
        std::weak_ptr<DesktopWebView> view;
        EvaluateDone done;
    };
    auto* pending = new Pending{weak_from_this(), std::move(done)};
    if (m_profile) {
        std::string script(expression);
        WebKitUserMessage* message =
            webkit_user_message_new(EVALUATE_MESSAGE, g_variant_new(EVALUATE_TYPE, script.c_str()));
        webkit_web_view_send_message_to_page(
            m_view.get(), message, m_cancel.get(),
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                GError* error = nullptr;
                WebKitUserMessage* reply =
                    webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
                auto view = pending->view.lock();
                GVariant* parameters = reply ? webkit_user_message_get_parameters(reply) : nullptr;
                // The type is checked before g_variant_get, which must not be given a format that
                // does not match. A reply of another type is treated like a page that gave no
                // value.
                if (!view || !view->alive() || !parameters ||
                    !g_variant_is_of_type(parameters, G_VARIANT_TYPE(EVALUATED_TYPE))) {
                    std::string reason = !view || !view->alive() ? std::string(GONE)
                                         : error                 ? std::string(error->message)
                                                                 : std::string("the page gave no value");
                    g_clear_error(&error);
                    if (reply)
                        g_object_unref(reply);
                    pending->done(std::unexpected(reason));
                    return;
                }
                gboolean ok = FALSE;
                const char* text = nullptr;
                g_variant_get(parameters, "(b&s)", &ok, &text);
                std::string copy = text ? text : "";
                g_object_unref(reply);
                if (ok)
                    pending->done(std::move(copy));
                else
                    pending->done(std::unexpected(std::move(copy)));
            },
            pending);
        return;
    }
    // The program's own pages have no page channel; they run it in a world of the program's, which their
    // own scripts cannot reach.
    webkit_web_view_evaluate_javascript(
        m_view.get(), expression.data(), static_cast<gssize>(expression.size()), OWN_WORLD, nullptr, m_cancel.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            auto view = pending->view.lock();
            if (!value || !view || !view->alive()) {
                std::string reason = !view || !view->alive() ? std::string(GONE)
                                     : error                 ? std::string(error->message)
                                                             : std::string("the page gave no value");
                g_clear_error(&error);
                if (value)
                    g_object_unref(value);
                pending->done(std::unexpected(reason));
                return;
            }
            // undefined has no JSON form; the developer tools hand it on as null.
            gchar* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
            std::string text = json ? std::string(json) : std::string("null");
            g_free(json);
            g_object_unref(value);
            pending->done(std::move(text));
        },
        pending);
}

namespace {

constexpr guint FIND_MATCH_LIMIT = 1000;

guint32 find_options(bool backwards)
{
    guint32 options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
    if (backwards)
        options |= WEBKIT_FIND_OPTIONS_BACKWARDS;
    return options;
}

} // namespace

PlatformResult<void> DesktopWebView::find_start(std::string_view text, bool backwards, FindReported reported)
{
    if (auto r = enter("find_start"); !r)
        return r;
    auto* finder = webkit_web_view_get_find_controller(m_view.get());
    if (!finder)
        return std::unexpected(not_available_text());
    if (!m_find_connected) {
        m_find_connected = true;
        m_not_found = SignalConnection(finder, "failed-to-find-text", G_CALLBACK(on_failed_to_find), this);
        m_counted = SignalConnection(finder, "counted-matches", G_CALLBACK(on_counted_matches), this);
    }
    m_find_text = std::string(text);
    // The old count is dropped before the new search starts, so that find_next cannot report a
    // number that belongs to another text.
    m_find_count.reset();
    m_find_reported = std::move(reported);
    // The search marks the match; the count comes from a counting pass of its own, which settles later.
    webkit_find_controller_search(finder, m_find_text->c_str(), find_options(backwards), FIND_MATCH_LIMIT);
    webkit_find_controller_count_matches(finder, m_find_text->c_str(), find_options(false), FIND_MATCH_LIMIT);
    return {};
}

// Moves the mark and reports the count known so far, which is empty until the counting pass has
// settled. Without a search there is nothing to move: the answer is a success without a report.
PlatformResult<std::optional<FindReport>> DesktopWebView::find_next(bool backwards)
{
    if (auto r = enter("find_next"); !r)
        return std::unexpected(r.error());
    if (!m_find_text)
        return std::optional<FindReport>{};
    auto* finder = webkit_web_view_get_find_controller(m_view.get());
    if (backwards)
        webkit_find_controller_search_previous(finder);
    else
        webkit_find_controller_search_next(finder);
    return std::optional<FindReport>{FindReport{m_find_count, std::nullopt}};
}

PlatformResult<void> DesktopWebView::find_stop()
{
    if (auto r = enter("find_stop"); !r)
        return r;
    m_find_text.reset();
    m_find_count.reset();
    m_find_reported = nullptr;
    webkit_find_controller_search_finish(webkit_web_view_get_find_controller(m_view.get()));
    return {};
}

// Both signals end here, a text that was not found counting as 0. After find_stop the text is gone
// and a late count is dropped. The count is stored before the callback runs, so a find_next inside
// it sees the new number. The callback is copied first, as it may start or stop a search and so
// replace m_find_reported while it runs.
void DesktopWebView::find_settled(std::uint32_t count)
{
    if (!m_find_text)
        return;
    m_find_count = count;
    if (auto reported = m_find_reported)
        reported(FindReport{count, std::nullopt});
}

void DesktopWebView::on_failed_to_find(WebKitFindController*, gpointer self)
{
    static_cast<DesktopWebView*>(self)->find_settled(0);
}

void DesktopWebView::on_counted_matches(WebKitFindController*, guint count, gpointer self)
{
    static_cast<DesktopWebView*>(self)->find_settled(count);
}

// Stores the hook, then connects on the first call; later calls just replace the hook. The keys
// are watched on the window, whose connected handlers run before GTK gives the key to the focused
// widget, so a hook can keep a key from the page.
PlatformResult<void> DesktopWebView::set_key_hook(KeyHook hook)
{
    if (auto r = enter("set_key_hook"); !r)
        return r;
    m_key_hook = std::move(hook);
    if (!m_keys_connected) {
        GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(m_view.get()));
        if (!GTK_IS_WINDOW(toplevel))
            return std::unexpected(std::string("the web view is in no window"));
        m_keys_connected = true;
        m_key_press = SignalConnection(toplevel, "key-press-event", G_CALLBACK(&DesktopWebView::on_key), this);
        m_key_release = SignalConnection(toplevel, "key-release-event", G_CALLBACK(&DesktopWebView::on_key), this);
        m_enter_fullscreen = SignalConnection(m_view.get(), "enter-fullscreen",
                                              G_CALLBACK(&DesktopWebView::on_enter_fullscreen), this);
        m_leave_fullscreen = SignalConnection(m_view.get(), "leave-fullscreen",
                                              G_CALLBACK(&DesktopWebView::on_leave_fullscreen), this);
    }
    return {};
}

// Hears the presses and releases of the whole window, so it first asks whether this view has the
// focus; another view in the window may have a handler of its own. TRUE stops the key here, FALSE
// lets it go on to the page.
gboolean DesktopWebView::on_key(GtkWidget*, GdkEventKey* event, gpointer data)
{
    auto* self = static_cast<DesktopWebView*>(data);
    if (!self->m_alive || !self->m_key_hook || !gtk_widget_has_focus(GTK_WIDGET(self->m_view.get())))
        return FALSE;
    bool press = event->type == GDK_KEY_PRESS;
    // X key codes lie 8 above the kernel's: 38 becomes 30, the A key. A code below 8 has no
    // counterpart and becomes 0.
    guint16 evdev = event->hardware_keycode >= 8 ? guint16(event->hardware_keycode - 8) : 0;
    // The codes now held, kept because GTK does not mark repeats: a press of a key already in the
    // list is an auto-repeat. The list is brought up to date before the code is translated, so
    // keys without a scan code are tracked too.
    auto& held = self->m_keys_held;
    auto at = std::ranges::find(held, evdev);
    bool was_down = at != held.end();
    if (press && !was_down)
        held.push_back(evdev);
    else if (!press && was_down)
        held.erase(at);
    auto scan = scan_code_of_evdev(evdev);
    if (!scan)
        return FALSE;
    auto holds = [&held](guint16 code) { return std::ranges::find(held, code) != held.end(); };
    KeyPress key;
    key.scan_code = scan->code;
    key.extended = scan->extended;
    key.was_down = press && was_down;
    key.ctrl = (event->state & GDK_CONTROL_MASK) != 0;
    key.shift = (event->state & GDK_SHIFT_MASK) != 0;
    key.alt = (event->state & GDK_MOD1_MASK) != 0;
    key.super = (event->state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) != 0;
    // The state bits do not tell left from right, so the right-hand keys are looked up among those
    // held.
    key.right_ctrl = holds(EVDEV_RIGHT_CTRL);
    // AltGr reaches GTK as the third level's shift, whatever code the layout puts it on.
    key.right_alt = holds(EVDEV_RIGHT_ALT) || event->keyval == GDK_KEY_ISO_Level3_Shift ||
                    (event->state & GDK_MOD5_MASK) != 0;
    // The kinds as Windows reports them: Alt without Ctrl, and F10, make the system's kinds.
    bool system_kind = !key.ctrl && (key.alt || (scan->code == 68 && !scan->extended));
    // Thus Alt+F4 goes down as system_key_down, Ctrl+Alt+F4 as key_down, and F10 alone (code 68,
    // not extended) as system_key_down.
    key.kind = system_kind ? (press ? KeyKind::system_key_down : KeyKind::system_key_up)
                           : (press ? KeyKind::key_down : KeyKind::key_up);
    // The hook may close the view or set another hook: the strong reference keeps the object, and
    // the copy keeps the function that is running.
    auto keep = self->shared_from_this();
    auto hook = self->m_key_hook;
    // WebKitGTK has no browser accelerators of its own: keeping a key from the engine is letting it through.
    return hook(key) == KeyAnswer::handled ? TRUE : FALSE;
}

// Only notes the state; FALSE leaves the engine to carry out the change. It is connected together
// with the key hook, so the flag follows the page only from the first successful set_key_hook on.
gboolean DesktopWebView::on_enter_fullscreen(WebKitWebView*, gpointer data)
{
    static_cast<DesktopWebView*>(data)->m_fullscreen_element = true;
    return FALSE;
}

gboolean DesktopWebView::on_leave_fullscreen(WebKitWebView*, gpointer data)
{
    static_cast<DesktopWebView*>(data)->m_fullscreen_element = false;
    return FALSE;
}

void DesktopWebView::clear_cache(WebViewDone done)
{
    clear_website_data("clear_cache", WebKitWebsiteDataTypes(WEBKIT_WEBSITE_DATA_DISK_CACHE | WEBKIT_WEBSITE_DATA_MEMORY_CACHE),
                       "the cache was not cleared", std::move(done));
}

void DesktopWebView::clear_data(WebViewDone done)
{
    clear_website_data("clear_data", WEBKIT_WEBSITE_DATA_ALL, "the data was not cleared", std::move(done));
}

// The common part of clear_cache and clear_data, which differ in the types they name. The store
// belongs to the profile, so clearing it reaches other views with that profile too, and a view
// without one cannot do it.
void DesktopWebView::clear_website_data(const char* op, WebKitWebsiteDataTypes types, const char* refused,
                                        WebViewDone done)
{
    if (auto r = enter(op); !r || !m_profile) {
        std::string error = r ? not_available_text() : r.error();
        m_loop.post([done = std::move(done), error] { done(std::unexpected(error)); });
        return;
    }
    struct Pending {
        std::weak_ptr<DesktopWebView> view;
        WebViewDone done;
        std::string refused;
    };
    auto* pending = new Pending{weak_from_this(), std::move(done), refused};
    // A time span of 0 means everything, however old.
    webkit_website_data_manager_clear(
        m_profile->data(), types, 0, m_cancel.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            bool cleared = webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
            auto view = pending->view.lock();
            if (!view || !view->alive()) {
                g_clear_error(&error);
                pending->done(std::unexpected(std::string(GONE)));
                return;
            }
            if (!cleared) {
                std::string reason = error ? error->message : pending->refused;
                g_clear_error(&error);
                pending->done(std::unexpected(reason));
                return;
            }
            pending->done({});
        },
        pending);
}

// WebKitGTK sets its memory limits once per context, for all its pages; a view cannot ask for less later.
PlatformResult<void> DesktopWebView::set_memory_target(MemoryTarget)
{
    auto r = enter("set_memory_target");
    if (!r)
        return r;
    return std::unexpected(not_available_text());
}

PlatformResult<void> DesktopWebView::open_devtools()
{
    auto r = enter("open_devtools");
    if (!r)
        return r;
    if (!m_options.devtools)
        return std::unexpected(std::string("developer tools are off for this view"));
    webkit_web_inspector_show(webkit_web_view_get_inspector(m_view.get()));
    return r;
}

PlatformResult<void> DesktopWebView::close_devtools()
{
    auto r = enter("close_devtools");
    if (r && m_options.devtools)
        webkit_web_inspector_close(webkit_web_view_get_inspector(m_view.get()));
    return r;
}

PlatformResult<void> DesktopWebView::set_shape(const ViewShape& shape)
{
    auto r = enter("set_shape");
    if (!r)
        return r;
    // Made on first use. The view may be hidden by then, and show and hide tell only a shape that
    // already exists, so the visibility is copied from the widget here.
    if (!m_shape) {
        m_shape = std::make_unique<StageShape>(m_stage, GTK_WIDGET(m_view.get()), [this] { return stage_rect(); });
        m_shape->set_visible(gtk_widget_get_visible(GTK_WIDGET(m_view.get())));
    }
    if (!m_shape->set(shape))
        return std::unexpected(not_available_text());
    return r;
}

void DesktopWebView::on_ready_to_show(WebKitWebView* view, gpointer)
{
    // The page's window.open features: the popup's window takes the size and place it asked for.
    GdkRectangle geometry{};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (!GTK_IS_WINDOW(top))
        return;
    // A size is used only when both sides are given; a page that asks for none leaves the window
    // as it is. Likewise a place of 0, 0 reads as none asked for.
    if (geometry.width > 0 && geometry.height > 0)
        gtk_window_resize(GTK_WINDOW(top), geometry.width, geometry.height);
    if (geometry.x != 0 || geometry.y != 0)
        gtk_window_move(GTK_WINDOW(top), geometry.x, geometry.y);
}

// Runs when the page closes itself, as by window.close. The view stays open until the owner acts;
// its handler may drop the last handle, hence the strong reference.
void DesktopWebView::on_close(WebKitWebView*, gpointer data)
{
    auto* self = static_cast<DesktopWebView*>(data);
    auto keep = self->shared_from_this();
    if (auto handler = self->m_options.on_close_requested)
        handler();
}

PlatformResult<void> DesktopWebView::set_context_menu(ContextMenuHandler handler)
{
    auto r = enter("set_context_menu");
    if (!r)
        return r;
    bool first = !m_menu_handler;
    m_menu_handler = std::move(handler);
    if (first)
        m_menu = SignalConnection(m_view.get(), "context-menu", G_CALLBACK(&DesktopWebView::on_context_menu), this);
    return r;
}

// Lets the owner's filter choose the items, then rewrites WebKit's menu in place. FALSE shows the
// menu as it now stands, TRUE shows none.
gboolean DesktopWebView::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                         gpointer data)
{
    auto* self = static_cast<DesktopWebView*>(data);
    if (!self->m_menu_handler)
        return FALSE;
    auto keep = self->shared_from_this();
    auto request = read_context_menu(menu, hit);
    auto filter = self->m_menu_handler->filter;
    auto items = filter ? filter(request) : request.items;
    // An empty list means no menu. The filter may also have closed the view, and then the menu is
    // not touched any more.
    if (items.empty() || !self->alive())
        return TRUE;
    std::weak_ptr<DesktopWebView> weak = keep;
    auto pick = self->m_menu_handler->on_pick;
    // A pick comes after this handler has returned, so the closure holds the view weakly and the
    // callback as a copy, and drops the pick if the view has been closed.
    rebuild_context_menu(menu, items, [weak, pick](const ContextMenuItem& item) {
        if (auto view = weak.lock(); view && view->alive() && pick)
            pick(item);
    });
    return FALSE;
}

WebViewFeatures DesktopWebView::features(bool cut_out)
{
    WebViewFeatures f;
    f.set(WebViewFeature::mute, true);
    f.set(WebViewFeature::audio_events, true);
    f.set(WebViewFeature::cache_clear, true);
    f.set(WebViewFeature::store_removal, true);
    f.set(WebViewFeature::snapshot, true);
    f.set(WebViewFeature::zoom, true);
    f.set(WebViewFeature::devtools, true);
    // WebKit says why a web process ended, never with which code.
    f.set(WebViewFeature::failure_details, true);
    f.set(WebViewFeature::cut_out, cut_out);
    f.set(WebViewFeature::page_messages, true);
    return f;
}

// Deals with three kinds of decision: a new window, a response and a navigation. FALSE leaves one
// to WebKit's default; TRUE means that it was settled here by use, ignore or download.
gboolean DesktopWebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer data)
{
    auto* self = static_cast<DesktopWebView*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // Without a handler pages open no windows of their own; with one, the request goes on to "create",
        // where the handler decides.
        if (self->m_options.on_new_window)
            return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // An attachment, or a type the view cannot show, is a download: the hook decides whether and where.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!self->m_options.on_download_starting)
            return FALSE;
        bool attachment = false;
        if (WebKitURIResponse* r = webkit_response_policy_decision_get_response(response)) {
            if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(r)) {
                char* disposition = nullptr;
                if (soup_message_headers_get_content_disposition(headers, &disposition, nullptr))
                    attachment = disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
                g_free(disposition);
            }
        }
        if (attachment || !webkit_response_policy_decision_is_mime_type_supported(response)) {
            webkit_policy_decision_download(decision);
            return TRUE;
        }
        return FALSE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    auto keep = self->shared_from_this();
    // The owner hears of the navigation before it is judged. It may close the view at this point,
    // and the decision is then refused without asking the filter.
    if (auto starting = self->m_options.on_navigation_starting) {
        starting(uri ? uri : "", webkit_navigation_action_is_user_gesture(action) != FALSE);
        if (!self->alive()) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    auto filter = self->m_options.navigation_allowed;
    bool allowed = !filter || filter(uri ? uri : "");
    if (allowed)
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
    return TRUE;
}

void DesktopWebView::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data)
{
    auto* self = static_cast<DesktopWebView*>(data);
    on_view_download_started(self->m_view.get(), download, self->m_options);
}

void DesktopWebView::on_load_changed(WebKitWebView* view, WebKitLoadEvent load, gpointer data)
{
    auto* self = static_cast<DesktopWebView*>(data);
    if (load != WEBKIT_LOAD_STARTED && load != WEBKIT_LOAD_FINISHED)
        return;
    auto keep = self->shared_from_this();
    bool alternate = false;
    // A start opens a new navigation: the next number, a report still owed, and the mark set by
    // load_alternate_html, taken away so that it counts for one load only. Whatever is reported
    // until the next start carries the same number.
    if (load == WEBKIT_LOAD_STARTED) {
        ++self->m_navigation_id;
        self->m_completion_reported = false;
        alternate = std::exchange(self->m_alternate_next, false);
    } else {
        // WebKit ends a failed load with this stage as well. The failure has then been reported
        // already, and the flag in report_completion turns this success into nothing, while
        // on_page_load still hears that the load finished. The owner may close the view during the
        // report, so m_alive is checked before going on.
        self->report_completion(true, 0);
        if (!self->m_alive)
            return;
    }
    auto handler = self->m_options.on_page_load;
    if (!handler)
        return;
    const char* uri = webkit_web_view_get_uri(view);
    handler(PageLoadEvent{load == WEBKIT_LOAD_STARTED ? PageLoadStage::started : PageLoadStage::finished,
                          uri ? uri : "", self->m_navigation_id, alternate});
}

// At most one report for each navigation, whichever signal comes first. The flag is set before the
// handler runs, so a signal raised inside it cannot report again. Without a success, or without a
// response to read, the HTTP status stays 0.
void DesktopWebView::report_completion(bool success, int error_status)
{
    if (m_completion_reported)
        return;
    m_completion_reported = true;
    auto handler = m_options.on_navigation_completed;
    if (!handler)
        return;
    // A load that failed before an answer leaves the previous page's resource in place: its status says
    // nothing of this load.
    int http = 0;
    if (WebKitWebResource* resource = success ? webkit_web_view_get_main_resource(m_view.get()) : nullptr)
        if (WebKitURIResponse* response = webkit_web_resource_get_response(resource))
            http = static_cast<int>(webkit_uri_response_get_status_code(response));
    handler(NavigationCompletedEvent{m_navigation_id, success, error_status, http});
}

gboolean DesktopWebView::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data)
{
    auto* self = static_cast<DesktopWebView*>(data);
    auto keep = self->shared_from_this();
    auto status = load_error_status(error);
    // Marking the navigation as reported keeps the finish that follows from calling it a success.
    if (!status) {
        // A load that turned into a download is no failure of the page; nor is it a page that loaded.
        self->m_completion_reported = true;
        return FALSE;
    }
    self->report_completion(false, *status);
    // A view whose owner shows its own page for failures gets no engine page in between.
    return self->m_options.on_navigation_completed ? TRUE : FALSE;
}

gboolean DesktopWebView::on_load_failed_tls(WebKitWebView*, gchar* failing_uri, GTlsCertificate* certificate,
                                            GTlsCertificateFlags flags, gpointer data)
{
    auto* self = static_cast<DesktopWebView*>(data);
    auto keep = self->shared_from_this();
    auto verdict = certificate_verdict(flags);
    // The owner learns of the certificate first and of the failed navigation second. It may close
    // the view in between, and then the second report is left out.
    if (self->m_options.on_certificate_error) {
        std::string issuer;
        if (certificate) {
            gchar* name = nullptr;
            g_object_get(certificate, "issuer-name", &name, nullptr);
            if (name)
                issuer = name;
            g_free(name);
        }
        self->m_options.on_certificate_error(
            CertificateErrorEvent{failing_uri ? failing_uri : "", std::move(issuer), verdict.kind});
        if (!self->m_alive)
            return TRUE;
    }
    self->report_completion(false, verdict.status);
    // Handled: the certificate stays refused and no second failure is reported.
    return TRUE;
}

void DesktopWebView::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
{
    auto* self = static_cast<DesktopWebView*>(data);
    auto keep = self->shared_from_this();
    auto handler = self->m_options.on_process_failure;
    if (!handler)
        return;
    // WebKit tells why the web process went but not its exit code.
    std::string why;
    // There is no default branch, so a reason not listed leaves why empty, and the last field then
    // reads "ended".
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
        why = "crashed";
        break;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        why = "out of memory";
        break;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
        why = "terminated";
        break;
    }
    handler(ProcessFailure{ProcessFailureKind::render_exited, why, std::nullopt, why.empty() ? "ended" : why});
}

void DesktopWebView::on_responsive(GObject*, GParamSpec*, gpointer data)
{
    auto* self = static_cast<DesktopWebView*>(data);
    bool responsive = webkit_web_view_get_is_web_process_responsive(self->m_view.get());
    auto keep = self->shared_from_this();
    if (auto handler = self->m_options.on_responsiveness)
        handler(responsive);
}

// Remembers the origin together with the address it was worked out from, and parses again only
// when the address has changed. The reference returned may change its text at a later call, so a
// caller that keeps it needs a copy.
const std::string& DesktopWebView::caller_origin()
{
    const char* uri = webkit_web_view_get_uri(m_view.get());
    const std::string_view now = uri ? uri : "";
    if (!m_caller_origin || m_caller_uri != now) {
        m_caller_uri = now;
        m_caller_origin = origin_of(now);
    }
    return *m_caller_origin;
}

// Handles a call from a view without a profile. Each way out either answers the reply or hands it
// to a PendingReply, and TRUE tells WebKit that it has been taken. The dispatcher may answer at
// once, later or from another thread.
gboolean DesktopWebView::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data)
{
    auto* self = static_cast<DesktopWebView*>(data);
    // The host object sends "<name>\0<args text>"; a page that posts to the channel by itself may send anything.
    auto parts = read_call(value);
    if (!parts || !has_object_shape(parts->args)) {
        webkit_script_message_reply_return_error_message(reply, "invoke: the call is not a name and its args");
        return TRUE;
    }
    if (!self->m_dispatch) {
        webkit_script_message_reply_return_error_message(reply, "invoke: nothing answers commands");
        return TRUE;
    }
    auto keep = self->shared_from_this();
    InvokeCall call{std::move(parts->name), std::move(parts->args), self->m_options.label, self->m_window_label,
                    self->caller_origin()};
    // Shared because the closure that answers can be copied. When the last copy goes without an
    // answer, the destructor releases the reply.
    auto pending = std::make_shared<PendingReply>(self->m_loop, self->weak_from_this(), reply,
                                                  jsc_value_get_context(value));
    auto dispatch = self->m_dispatch;
    dispatch(std::move(call), [pending](std::expected<std::string, std::string> answer) {
        PendingReply::answer(pending, std::move(answer));
    });
    return TRUE;
}

// The page channel's counterpart of on_message. The parameters are read in a fixed order: frame
// number, main frame or not, origin, name, args. A message with another name returns FALSE and is
// left to other handlers.
gboolean DesktopWebView::on_page_channel_message(WebKitWebView*, WebKitUserMessage* message, gpointer data)
{
    auto* self = static_cast<DesktopWebView*>(data);
    if (g_strcmp0(webkit_user_message_get_name(message), INVOKE_MESSAGE) != 0)
        return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    // Answers at once, in the same form that a failed command's answer takes, so the page side
    // reads one format. It returns TRUE so that the checks below can return its result directly.
    auto fail = [message](const char* why) {
        std::expected<std::string, std::string> answer = std::unexpected(std::string(why));
        webkit_user_message_send_reply(
            message, webkit_user_message_new(REPLY_MESSAGE, g_variant_new(REPLY_TYPE, reply_text(answer).c_str())));
        return TRUE;
    };
    // The type is checked before the children are read: GLib must not be asked for a child that is
    // not there or has another type.
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(INVOKE_TYPE)))
        return fail("invoke: the call is not [name, args]");
    guint64 frame_id = 0;
    gboolean main = FALSE;
    const char* origin = nullptr;
    const char* name = nullptr;
    g_variant_get_child(parameters, 0, "t", &frame_id);
    g_variant_get_child(parameters, 1, "b", &main);
    g_variant_get_child(parameters, 2, "&s", &origin);
    g_variant_get_child(parameters, 3, "&s", &name);
    // The args are taken out as a GVariant, so that page_args_text can look at a long text by its
    // bytes alone. The child is a reference of its own and is released once the text has been
    // copied out.
    GVariant* args_value = g_variant_get_child_value(parameters, 4);
    auto args = page_args_text(args_value);
    g_variant_unref(args_value);
    if (!args)
        return fail("invoke: the call is not [name, args]");
    if (!self->m_dispatch)
        return fail("invoke: nothing answers commands");
    auto keep = self->shared_from_this();
    // Unlike in on_message, the origin and the frame come with the message, since the caller may
    // be a frame whose origin is not the page's.
    InvokeCall call{name, std::move(*args), self->m_options.label, self->m_window_label, origin,
                    InvokeFrame{std::uint64_t(frame_id), main != FALSE}};
    auto pending = std::make_shared<PendingMessageReply>(self->m_loop, self->weak_from_this(), message);
    auto dispatch = self->m_dispatch;
    dispatch(std::move(call), [pending](std::expected<std::string, std::string> answer) {
        PendingMessageReply::answer(pending, std::move(answer));
    });
    return TRUE;
}

namespace {

// A menu asked for longer after its press than this belongs to no press: a grab with so old a time could
// be refused by the X server.
constexpr gint64 MENU_TRIGGER_AGE_US = 2 * G_USEC_PER_SEC;

bool opens_a_menu(const GdkEvent* event)
{
    if (event->type == GDK_BUTTON_PRESS)
        return true;
    if (event->type != GDK_KEY_PRESS)
        return false;
    const auto& key = event->key;
    return key.keyval == GDK_KEY_Menu || (key.keyval == GDK_KEY_F10 && (key.state & GDK_SHIFT_MASK));
}

} // namespace

gboolean DesktopWebView::on_press(GtkWidget*, GdkEvent* event, gpointer data)
{
    auto* self = static_cast<DesktopWebView*>(data);
    // GDK frees the event after the signal, so a copy is kept. Its age is measured from its
    // arrival here by the monotonic clock, and not from the event's own time stamp. FALSE passes
    // the event on to the page.
    if (event && opens_a_menu(event)) {
        self->m_last_press.reset(gdk_event_copy(event));
        self->m_last_press_at = g_get_monotonic_time();
    }
    return FALSE;
}

// The press that a menu opened now can name as its cause, or null if there is none within 2
// seconds: one 1.5 seconds old is given, one 2.5 seconds old is not. The event stays this object's
// and is replaced at the next such press, so the pointer is for use at once.
GdkEvent* DesktopWebView::menu_trigger() const
{
    if (!m_last_press || g_get_monotonic_time() - m_last_press_at > MENU_TRIGGER_AGE_US)
        return nullptr;
    return m_last_press.get();
}

gboolean DesktopWebView::on_child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer data)
{
    auto* self = static_cast<DesktopWebView*>(data);
    if (child != GTK_WIDGET(self->m_view.get()))
        return FALSE;
    *allocation = self->stage_rect();
    return TRUE;
}

// The view's rectangle in the stage's coordinates. With auto_resize it is the whole stage;
// otherwise the bounds are rounded to whole pixels, so x = 10.5 becomes 11, and a negative width
// becomes 0. The layout and the shape both take the rectangle from here, so they agree.
GdkRectangle DesktopWebView::stage_rect() const
{
    if (m_options.auto_resize) {
        GtkAllocation stage{};
        gtk_widget_get_allocation(GTK_WIDGET(m_stage), &stage);
        return GdkRectangle{0, 0, stage.width, stage.height};
    }
    const LogicalRect& b = m_options.bounds;
    return GdkRectangle{static_cast<int>(std::lround(b.x)), static_cast<int>(std::lround(b.y)),
                        std::max(0, static_cast<int>(std::lround(b.width))),
                        std::max(0, static_cast<int>(std::lround(b.height)))};
}

void DesktopWebView::on_title(GObject*, GParamSpec*, gpointer data)
{
    auto* self = static_cast<DesktopWebView*>(data);
    auto keep = self->shared_from_this();
    auto handler = self->m_options.on_title;
    if (!handler)
        return;
    const char* title = webkit_web_view_get_title(self->m_view.get());
    handler(title ? title : "");
}

void DesktopWebView::report_history()
{
    auto keep = shared_from_this();
    const char* uri = webkit_web_view_get_uri(m_view.get());
    HistoryEvent event{uri ? uri : "", webkit_web_view_can_go_back(m_view.get()) != FALSE,
                       webkit_web_view_can_go_forward(m_view.get()) != FALSE};
    // The address and the list change together on most navigations: one event for both.
    if (m_last_history && m_last_history->url == event.url && m_last_history->can_back == event.can_back &&
        m_last_history->can_forward == event.can_forward)
        return;
    // Stored before the handler runs, so that a navigation started inside it is compared with this
    // event and not with an older one. It is stored without a handler too.
    m_last_history = event;
    if (auto handler = m_options.on_history)
        handler(event);
}

void DesktopWebView::on_uri(GObject*, GParamSpec*, gpointer data)
{
    static_cast<DesktopWebView*>(data)->report_history();
}

void DesktopWebView::on_history_list(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer data)
{
    static_cast<DesktopWebView*>(data)->report_history();
}

// Answers window.open with the widget of a view that the owner has made, or with null to refuse.
// The handler has to return the finished popup from the call, created with this view as its
// opener.
GtkWidget* DesktopWebView::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data)
{
    auto* self = static_cast<DesktopWebView*>(data);
    auto keep = self->shared_from_this();
    auto handler = self->m_options.on_new_window;
    if (!handler)
        return nullptr;
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    auto answer = handler(NewWindowRequest{uri ? uri : "", webkit_navigation_action_is_user_gesture(action) != FALSE});
    auto popup = std::dynamic_pointer_cast<DesktopWebView>(answer);
    // WebKit needs a view related to the one that asked, and a popup is built that way only when
    // its opener was given to create. A view of another class, a closed one and one with another
    // opener are refused.
    if (!popup || !popup->alive() || popup->m_opener.lock() != keep)
        return nullptr;
    // WebKit keeps no reference of the answer: the popup's own handle keeps it.
    return GTK_WIDGET(popup->native());
}

void DesktopWebView::on_audio(GObject*, GParamSpec*, gpointer data)
{
    auto* self = static_cast<DesktopWebView*>(data);
    bool playing = webkit_web_view_is_playing_audio(self->m_view.get());
    auto keep = self->shared_from_this();
    if (auto handler = self->m_options.on_audio)
        handler(playing);
}

gboolean DesktopWebView::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data)
{
    auto* self = static_cast<DesktopWebView*>(data);
    auto keep = self->shared_from_this();
    const char* uri = webkit_web_view_get_uri(view);
    // The request is passed on even without a handler. TRUE keeps WebKit from settling it by its
    // default, so the answer has to come from ask_permission.
    ask_permission(request, uri ? uri : "", self->m_options.on_permission_request);
    return TRUE;
}

gboolean DesktopWebView::on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data)
{
    auto* self = static_cast<DesktopWebView*>(data);
    auto keep = self->shared_from_this();
    const char* uri = webkit_web_view_get_uri(view);
    // TRUE below means that WebKit shows no dialog of its own, so what becomes of the page's alert
    // or prompt depends on this call alone.
    ask_script_dialog(dialog, uri ? uri : "", self->m_options.on_script_dialog);
    return TRUE;
}

} // namespace ombrix::platform::gtk
