// The engine's floor for the start-up benchmark: one GTK window with one WebKitGTK view, under the same
// policy and sandbox as the program's chrome and with the same host object, showing a tiny page of its own:
// a sidebar, a panel and a line of text, and a script that asks for the state once, as the chrome does
// first. The floor answers "get_state" with an empty object, or with the text in OMBRIX_BENCH_ANSWER_FILE
// (the program's own answer, for the round trips), and refuses everything else. It prints the same start-up
// marks as the program's benchmark build, "chrome-ready" when it has answered the first get_state, and runs
// the same command round trips when OMBRIX_BENCH_CALLS asks for them.

#include "chrome/content_policy.h"
#include "platform/gtk/call_reader.h"
#include "platform/gtk/floor/round_trips.h"
#include "platform/gtk/floor/start_marks.h"
#include "platform/gtk/host_script.h"
#include "platform/gtk/page_rendering.h"
#include "platform/gtk/web_sandbox.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

using ombrix::platform::gtk::print_mark;

WebKitWebView* g_view = nullptr;

const std::string& get_state_answer()
{
    static const std::string text = [] {
        const char* file = std::getenv("OMBRIX_BENCH_ANSWER_FILE");
        std::ifstream in(file ? file : "", std::ios::binary);
        std::string read((std::istreambuf_iterator<char>(in)), {});
        return read.empty() ? std::string("{\"ok\":{}}") : read;
    }();
    return text;
}

struct Page {
    std::string_view path;
    std::string_view mime_type;
    std::string_view body;
};

constexpr Page PAGES[] = {
    {"/index.html", "text/html",
     "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"><title>Floor</title>"
     "<link rel=\"stylesheet\" href=\"/floor.css\"><script type=\"module\" src=\"/floor.js\"></script></head>"
     "<body><aside></aside><main><p>The engine's floor</p></main></body></html>"},
    {"/floor.css", "text/css",
     "html,body{margin:0;height:100%;font:14px system-ui,sans-serif;background:#fafafb;color:#222}"
     "body{display:grid;grid-template-columns:72px 1fr}aside{background:#e8e8ec}"
     "main{margin:8px 8px 8px 0;border-radius:8px;background:#fff;box-shadow:0 0 0 1px #ddd;padding:24px}"
     // The answer shows, as the chrome shows its state: a window that has painted again, as every app's has.
     "body[data-ready] p::after{content:', answered.'}"},
    {"/floor.js", "text/javascript",
     "window.__OMBRIX_HOST__.invoke('get_state', {}).then((s) => { document.body.dataset.ready = '1'; }, "
     "() => undefined);"},
};

void serve(WebKitURISchemeRequest* request, gpointer)
{
    const char* path = webkit_uri_scheme_request_get_path(request);
    const Page* page = nullptr;
    for (const Page& p : PAGES)
        if (path && p.path == path)
            page = &p;
    std::string_view body = page ? page->body : std::string_view();
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(body.size()));
    webkit_uri_scheme_response_set_status(response, page ? 200 : 404, nullptr);
    if (page) {
        webkit_uri_scheme_response_set_content_type(response, std::string(page->mime_type).c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        if (page->mime_type == "text/html")
            soup_message_headers_append(headers, "Content-Security-Policy",
                                        ombrix::chrome::entry_page_policy().c_str());
        webkit_uri_scheme_response_set_http_headers(response, headers);
    }
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// The call is "<name>\0<args text>", as the host object posts it; read as the program reads it.
std::string call_name(JSCValue* value)
{
    auto parts = ombrix::platform::gtk::read_call(value);
    return parts ? std::move(parts->name) : std::string();
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer)
{
    static bool told = false;
    if (call_name(value) != "get_state") {
        webkit_script_message_reply_return_error_message(reply, "not here");
        return TRUE;
    }
    const gint64 entered = g_get_real_time();
    ombrix::platform::gtk::note_call_arrived();
    // The answer's string made from its bytes as they are, as the program makes its own.
    GBytes* bytes = g_bytes_new_static(get_state_answer().data(), get_state_answer().size());
    JSCValue* answer = jsc_value_new_string_from_bytes(jsc_value_get_context(value), bytes);
    g_bytes_unref(bytes);
    ombrix::platform::gtk::note_call_answered();
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    ombrix::platform::gtk::note_handler_time(g_get_real_time() - entered);
    if (!told) {
        told = true;
        print_mark("chrome-ready");
        if (ombrix::platform::gtk::round_trip_calls() > 0)
            ombrix::platform::gtk::start_round_trips(g_view);
    }
    return TRUE;
}

} // namespace

int main(int argc, char** argv)
{
    // Pages painted as the program paints them on this machine.
    ombrix::platform::gtk::choose_page_rendering();
    if (!gtk_init_check(&argc, &argv))
        return 1;
    const char* data = g_getenv("XDG_DATA_HOME");
    std::string base = data ? std::string(data) + "/webkit-floor" : std::string("/tmp/webkit-floor");
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", base.c_str(), "base-cache-directory", (base + "/Cache").c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    webkit_web_context_set_sandbox_enabled(context, ombrix::platform::gtk::probe_web_sandbox().enabled);
    webkit_web_context_register_uri_scheme(context, "ombrix", serve, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "ombrix");

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "ombrix", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::ombrix", G_CALLBACK(on_message), nullptr);
    const std::string host(ombrix::platform::gtk::host_object_script());
    WebKitUserScript* script = webkit_user_script_new(host.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    // The chrome's own background before anything is painted (the light one).
    const GdkRGBA background{250 / 255.0, 250 / 255.0, 251 / 255.0, 1.0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
    g_view = WEBKIT_WEB_VIEW(view);
    ombrix::platform::gtk::watch_start_marks(g_view);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "ombrix://localhost/index.html");
    gtk_main();
    return 0;
}
