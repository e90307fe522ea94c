// The engine's floor for the start-up benchmark: one GTK window with one WebKitGTK view showing the chrome's
// own page from the same assets, under the same policy and sandbox, and nothing else. It prints
// "chrome-ready" when the page's first command arrives, as the program's benchmark build does.

#include "chrome/assets.h"
#include "chrome/content_policy.h"
#include "platform/gtk/web_sandbox.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

// Just enough of a host object for the chrome's code to start talking; every command is refused.
constexpr const char* HOST = R"js(Object.defineProperty(window, '__OMBRIX_HOST__', { value: Object.freeze({
  invoke: (name, args) => window.webkit.messageHandlers.ombrix.postMessage([name, JSON.stringify(args ?? {})])
    .then(() => { throw 'not here'; }),
  listen: () => Promise.resolve(() => {}),
}) });)js";

void serve(WebKitURISchemeRequest* request, gpointer)
{
    auto served = ombrix::chrome::serve(webkit_uri_scheme_request_get_path(request));
    std::string body = served ? served->body : std::string();
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(body.size()));
    webkit_uri_scheme_response_set_status(response, served ? 200 : 404, nullptr);
    if (served) {
        webkit_uri_scheme_response_set_content_type(response, std::string(served->mime_type).c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        if (served->content_policy)
            soup_message_headers_append(headers, "Content-Security-Policy",
                                        ombrix::chrome::entry_page_policy().c_str());
        webkit_uri_scheme_response_set_http_headers(response, headers);
    }
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

gboolean on_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply* reply, gpointer)
{
    static bool told = false;
    if (!told) {
        told = true;
        std::fputs("chrome-ready\n", stdout);
        std::fflush(stdout);
    }
    webkit_script_message_reply_return_error_message(reply, "not here");
    return TRUE;
}

} // namespace

int main(int argc, char** argv)
{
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
    WebKitUserScript* script = webkit_user_script_new(HOST, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "ombrix://localhost/index.html");
    gtk_main();
    return 0;
}
