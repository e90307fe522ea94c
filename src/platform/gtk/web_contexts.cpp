/*
 * Hands out WebKit web contexts, making each on first request and keeping it for later ones, and
 * answers the asset scheme's requests from pages in them. The data folder and the asset flag
 * together choose the context. For a context that serves assets, WebKit calls back into the
 * handler registered at creation, which passes the request and the stored asset server on to the
 * function that checks the host and builds the response.
 */
#include "platform/gtk/web_contexts.h"

#include <libsoup/soup.h>

#include <string>

namespace ombrix::platform::gtk {

namespace {

const char* reason_of(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    default:
        return "Internal Server Error";
    }
}

bool is_asset_host(const char* uri)
{
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed)
        return false;
    const char* host = g_uri_get_host(parsed);
    bool ok = host && std::string_view(host) == ASSET_HOST && g_uri_get_port(parsed) == -1 &&
              !g_uri_get_userinfo(parsed);
    g_uri_unref(parsed);
    return ok;
}

} // namespace

void answer_asset_request(WebKitURISchemeRequest* request, const AssetServer& assets)
{
    AssetAnswer answer;
    if (!is_asset_host(webkit_uri_scheme_request_get_uri(request)) || !assets) {
        answer.status = 404;
    } else {
        const char* path = webkit_uri_scheme_request_get_path(request);
        answer = assets(path && *path ? path : "/");
    }
    if (answer.mime_type.empty())
        answer.mime_type = "text/plain";

    // WebKit may read the body after this function has returned, so the bytes are copied out of
    // the local answer. The stream holds its own reference to them, which lets ours go at once.
    auto* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status),
                                          reason_of(answer.status));
    webkit_uri_scheme_response_set_content_type(response.get(), answer.mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (answer.content_security_policy)
        soup_message_headers_append(headers, "Content-Security-Policy", answer.content_security_policy->c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

WebContexts::WebContexts(AssetServer assets, bool sandbox) : m_assets(std::move(assets)), m_sandbox(sandbox) {}

GObjectPtr<WebKitWebContext> WebContexts::context_for(const std::filesystem::path& data_folder, bool serves_assets)
{
    // The flag is part of the key, so one folder asked for both ways gives two contexts and only
    // one of them knows the scheme. An empty folder is a key too: its views share one ephemeral
    // context per flag value.
    auto key = std::make_pair(data_folder, serves_assets);
    if (auto it = m_contexts.find(key); it != m_contexts.end())
        return it->second;

    GObjectPtr<WebKitWebsiteDataManager> data;
    if (data_folder.empty()) {
        data = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
    } else {
        auto cache = data_folder / "Cache";
        data = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
            "base-data-directory", data_folder.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    }
    auto context =
        GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data.get()));
    // WebKit wants this set before the context starts a web process, hence before the context is
    // handed out.
    webkit_web_context_set_sandbox_enabled(context.get(), m_sandbox);
    if (serves_assets) {
        std::string scheme(ASSET_SCHEME);
        // WebKit keeps a bare pointer to this object, which must outlive the requests made in the
        // context.
        webkit_web_context_register_uri_scheme(context.get(), scheme.c_str(), &WebContexts::on_asset_request, this,
                                               nullptr);
        // Secure: the chrome's pages get what https pages get (crypto, storage, no mixed-content warnings).
        webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context.get()),
                                                              scheme.c_str());
    }
    m_contexts.emplace(std::move(key), context);
    return context;
}

void WebContexts::on_asset_request(WebKitURISchemeRequest* request, gpointer self)
{
    answer_asset_request(request, static_cast<WebContexts*>(self)->m_assets);
}

} // namespace ombrix::platform::gtk
