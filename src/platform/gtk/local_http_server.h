#pragma once

// A small HTTP server on 127.0.0.1 for tests and benchmarks of service views: it serves fixture pages from the
// main context and keeps the headers of every request, so a test sees what the engine sent.

#include <libsoup/soup.h>

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ombrix::platform::gtk::testing {

class LocalHttpServer {
public:
    struct Request {
        std::string path;
        std::string user_agent;
        std::string cookie;
    };

    LocalHttpServer()
    {
        m_server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(m_server, nullptr, &LocalHttpServer::on_request, this, nullptr);
        GError* error = nullptr;
        if (!soup_server_listen_local(m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
            m_error = error ? error->message : "the server cannot listen";
            g_clear_error(&error);
            return;
        }
        GSList* uris = soup_server_get_uris(m_server);
        if (uris)
            m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;
    ~LocalHttpServer()
    {
        soup_server_disconnect(m_server);
        g_object_unref(m_server);
    }

    // Empty while the server listens.
    const std::string& error() const { return m_error; }

    // "http://127.0.0.1:<port><path>"
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

    // Served as HTML for `path` (without the query).
    std::map<std::string, std::string> pages;
    // Served as a download whose first bytes come and whose rest never does: `path` → those bytes and the
    // length announced.
    std::map<std::string, std::pair<std::string, std::size_t>> stalled;
    std::vector<Request> requests;

private:
    static void on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data)
    {
        auto* self = static_cast<LocalHttpServer*>(data);
        SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
        const char* agent = soup_message_headers_get_one(headers, "User-Agent");
        const char* cookie = soup_message_headers_get_one(headers, "Cookie");
        self->requests.push_back({path, agent ? agent : "", cookie ? cookie : ""});
        if (auto stall = self->stalled.find(path); stall != self->stalled.end()) {
            soup_server_message_set_status(message, 200, nullptr);
            SoupMessageHeaders* answer = soup_server_message_get_response_headers(message);
            soup_message_headers_set_content_length(answer, static_cast<goffset>(stall->second.second));
            soup_message_headers_append(answer, "Content-Type", "application/octet-stream");
            soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY,
                                     stall->second.first.data(), stall->second.first.size());
            return;
        }
        auto it = self->pages.find(path);
        if (it == self->pages.end()) {
            soup_server_message_set_status(message, 404, nullptr);
            return;
        }
        soup_server_message_set_status(message, 200, nullptr);
        soup_message_headers_append(soup_server_message_get_response_headers(message), "Cache-Control", "no-store");
        soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY, it->second.data(),
                                         it->second.size());
    }

    SoupServer* m_server = nullptr;
    int m_port = 0;
    std::string m_error;
};

} // namespace ombrix::platform::gtk::testing
