/*
 * Serves the chrome's pages over HTTP on a loopback port, and runs page calls and lines of
 * standard input one at a time on the thread that called serve_chrome. Each connection gets its
 * own thread, which reads one request; for an invoke it queues a job in the Inbox and waits on a
 * promise until the hook answers. Events travel the other way, from forward_chrome_event straight
 * to the sockets in EventClients. The job loop stops once the hooks report the end or the inbox is
 * closed and empty.
 */
#include "serve_chrome.h"

#include "output.h"

#include "chrome/assets.h"
#include "chrome/content_policy.h"

#include <asio.hpp>
#include <nlohmann/json.hpp>

#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ombrix::sim_driver {

namespace {

using json = nlohmann::json;
using asio::ip::tcp;

// read_request gives up on a header block or body above these limits, and serve then answers 400.
// Their sum also caps its stream buffer.
constexpr std::size_t MAX_HEADER_BYTES = 64 * 1024;
constexpr std::size_t MAX_BODY_BYTES = 16 * 1024 * 1024;

// The host object as the program's backends define it (platform/host_object.h), over HTTP: each call is a
// POST of {name, args}; events arrive on one event stream, opened before the first listen resolves.
constexpr std::string_view HOST_SCRIPT = R"js((() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__OMBRIX_HOST__')) return;
  const listeners = new Map();
  const stream = new EventSource('/__ombrix/events');
  const opened = new Promise((resolve) => stream.addEventListener('open', () => resolve(), { once: true }));
  stream.addEventListener('message', (message) => {
    let event;
    try {
      event = JSON.parse(message.data);
    } catch (error) {
      console.error(error);
      return;
    }
    for (const entry of Array.from(listeners.get(event.event) || [])) {
      try {
        entry.handler({ event: event.event, payload: event.payload });
      } catch (error) {
        console.error(error);
      }
    }
  });
  const invoke = (name, args) => {
    if (typeof name !== 'string')
      return Promise.reject(new TypeError('invoke: the command name must be a string'));
    if (args !== undefined && (args === null || typeof args !== 'object' || Array.isArray(args)))
      return Promise.reject(new TypeError('invoke: the arguments must be an object'));
    let body;
    try {
      body = JSON.stringify({ name, args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(error);
    }
    return fetch('/__ombrix/invoke', { method: 'POST', headers: { 'content-type': 'application/json' }, body })
      .then((response) => {
        if (!response.ok) throw new Error('Ombrix refused the call ' + name + ': ' + response.status);
        return response.json();
      })
      .then((answer) => {
        if (Object.prototype.hasOwnProperty.call(answer, 'error')) throw answer.error;
        return answer.ok;
      });
  };
  const listen = (event, handler) => {
    if (typeof event !== 'string' || typeof handler !== 'function')
      return Promise.reject(new TypeError('listen: an event name and a function are needed'));
    let entries = listeners.get(event);
    if (!entries) {
      entries = new Set();
      listeners.set(event, entries);
    }
    const entry = { handler };
    entries.add(entry);
    return opened.then(() => () => { entries.delete(entry); });
  };
  Object.defineProperty(window, '__OMBRIX_HOST__', {
    value: Object.freeze({ invoke, listen }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
)js";

// What the driver's main thread works through: lines of standard input and calls from pages.
class Inbox {
public:
    void push(std::function<void()> job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        // Notifying after the lock is released lets the woken thread take m_mutex without first
        // waiting for this one.
        m_ready.notify_one();
    }

    // Jobs already queued are still handed out after this; closing only stops pop from waiting on
    // an empty queue.
    void close()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_ready.notify_one();
    }

    // None once closed and empty.
    std::optional<std::function<void()>> pop()
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers spurious wake-ups and a push or close that came before the wait
        // began.
        m_ready.wait(lock, [&] { return !m_jobs.empty() || m_closed; });
        if (m_jobs.empty())
            return std::nullopt;
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        return job;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    bool m_closed = false;
};

// Pages listening on the event stream, by their socket.
class EventClients {
public:
    // The stream's first bytes go out under the same lock as events, so that a page that has seen the stream
    // open sees every event sent after that.
    bool add(int fd, std::string_view greeting)
    {
        std::lock_guard lock(m_mutex);
        // The descriptor is stored only if the whole greeting went out, so a failed add needs no
        // remove.
        if (!send_all(fd, greeting))
            return false;
        m_fds.push_back(fd);
        return true;
    }

    // Must run before the socket closes. Since send holds the same lock, no event can be written
    // to this descriptor once remove has returned, even if the system reuses its number.
    void remove(int fd)
    {
        std::lock_guard lock(m_mutex);
        std::erase(m_fds, fd);
    }

    void send(std::string_view text)
    {
        std::lock_guard lock(m_mutex);
        // A failed send is ignored here; the descriptor stays listed until the stream's own thread
        // sees the connection end and removes it.
        for (int fd : m_fds)
            send_all(fd, text);
    }

private:
    static bool send_all(int fd, std::string_view text)
    {
        std::size_t sent = 0;
        while (sent < text.size()) {
            // send may take only part of the text, hence the offset. Without MSG_NOSIGNAL, writing
            // to a connection the page has closed would raise SIGPIPE, which ends the process by
            // default.
            auto n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    std::mutex m_mutex;
    std::vector<int> m_fds;
};

// One instance for the process, because forward_chrome_event is a free function and has no Server
// to ask for its listeners.
EventClients& event_clients()
{
    static EventClients clients;
    return clients;
}

struct Request {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

std::string lower(std::string_view text)
{
    std::string out(text);
    // std::tolower is undefined for negative values other than EOF, so each byte goes through
    // unsigned char.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string trim(std::string_view text)
{
    auto begin = text.find_first_not_of(" \t");
    auto end = text.find_last_not_of(" \t\r");
    // An empty or all-blank text has no first character to keep and gives an empty string; " 42 "
    // gives "42".
    return begin == std::string_view::npos ? std::string() : std::string(text.substr(begin, end - begin + 1));
}

// Gives none for a read error, a malformed request line, an unusable content-length or a size
// above the limits. Only a content-length body is read; without that header the body is empty.
std::optional<Request> read_request(tcp::socket& socket)
{
    asio::streambuf buffer(MAX_HEADER_BYTES + MAX_BODY_BYTES);
    asio::error_code ec;
    // header_end counts the bytes up to and including the blank line. The buffer may already hold
    // more, namely the start of the body.
    auto header_end = asio::read_until(socket, buffer, "\r\n\r\n", ec);
    if (ec || header_end > MAX_HEADER_BYTES)
        return std::nullopt;
    std::string head(asio::buffers_begin(buffer.data()), asio::buffers_begin(buffer.data()) + header_end);
    // Drops only the header block, so that what remains in the buffer counts towards the body
    // below.
    buffer.consume(header_end);

    Request request;
    std::size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, which gives the method "GET" and the path
    // "/a".
    auto space1 = first.find(' ');
    auto space2 = first.find(' ', space1 + 1);
    if (space1 == std::string::npos || space2 == std::string::npos)
        return std::nullopt;
    request.method = first.substr(0, space1);
    request.path = first.substr(space1 + 1, space2 - space1 - 1);
    std::size_t at = line_end + 2;
    while (at < head.size()) {
        auto end = head.find("\r\n", at);
        if (end == std::string::npos || end == at)
            break;
        std::string_view header(head.data() + at, end - at);
        auto colon = header.find(':');
        // A line without a colon is skipped, and a repeated header keeps its last value.
        if (colon != std::string_view::npos)
            request.headers[lower(header.substr(0, colon))] = trim(header.substr(colon + 1));
        at = end + 2;
    }
    std::size_t length = 0;
    if (auto it = request.headers.find("content-length"); it != request.headers.end()) {
        try {
            // stoul throws when the text does not start with a number or the number does not fit;
            // both reject the request.
            length = std::stoul(it->second);
        } catch (...) {
            return std::nullopt;
        }
    }
    if (length > MAX_BODY_BYTES)
        return std::nullopt;
    // Reads only what is missing: with a length of 100 and 30 bytes already buffered, 70 more.
    if (buffer.size() < length)
        asio::read(socket, buffer, asio::transfer_exactly(length - buffer.size()), ec);
    if (ec || buffer.size() < length)
        return std::nullopt;
    request.body.assign(asio::buffers_begin(buffer.data()), asio::buffers_begin(buffer.data()) + length);
    return request;
}

// Sends one complete response. It announces the connection's close, in keeping with serve handling
// a single request per socket. Each line in extra_headers must end in "\r\n", because the blank
// line that ends the head is added right after them.
void respond(tcp::socket& socket, int status, std::string_view reason, std::string_view type, std::string_view body,
             std::string_view extra_headers = {})
{
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    if (!type.empty())
        head += "Content-Type: " + std::string(type) + "\r\n";
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    head += "Cache-Control: no-store\r\nConnection: close\r\n";
    head += extra_headers;
    head += "\r\n";
    asio::error_code ec;
    // The error code keeps a vanished client from throwing out of the connection thread; nobody
    // reads it, as there is no one left to tell.
    asio::write(socket, std::array<asio::const_buffer, 2>{asio::buffer(head), asio::buffer(body.data(), body.size())}, ec);
}

// For other types the result is the argument's own view, so it lives no longer than the text
// passed in.
std::string_view full_type(std::string_view mime)
{
    if (mime == "text/html")
        return "text/html; charset=utf-8";
    if (mime == "text/javascript")
        return "text/javascript; charset=utf-8";
    if (mime == "text/css")
        return "text/css; charset=utf-8";
    return mime;
}

// Detached threads use `this` and both references without any join, so the Server, the hooks and
// the inbox must outlive them all.
class Server {
public:
    Server(ServeHooks& hooks, Inbox& inbox) : m_hooks(hooks), m_inbox(inbox) {}

    unsigned short start()
    {
        m_acceptor.open(tcp::v4());
        m_acceptor.set_option(tcp::acceptor::reuse_address(true));
        // Port 0 lets the system choose a free port, which is read back below; the loopback
        // address accepts connections from this machine only.
        m_acceptor.bind({asio::ip::address_v4::loopback(), 0});
        m_acceptor.listen();
        // Set before the accept thread starts, because serve compares the Host and Origin headers
        // with it.
        m_port = m_acceptor.local_endpoint().port();
        std::thread([this] { accept_loop(); }).detach();
        return m_port;
    }

private:
    void accept_loop()
    {
        for (;;) {
            // Shared between this loop and the connection's thread; the socket closes when the
            // last of them lets go, so serve can use it by reference throughout.
            auto socket = std::make_shared<tcp::socket>(m_io);
            asio::error_code ec;
            m_acceptor.accept(*socket, ec);
            if (ec)
                continue;
            std::thread([this, socket] { serve(*socket); }).detach();
        }
    }

    void serve(tcp::socket& socket)
    {
        auto request = read_request(socket);
        if (!request) {
            respond(socket, 400, "Bad Request", "text/plain", "bad request");
            return;
        }
        auto header = [&](const char* name) {
            auto it = request->headers.find(name);
            return it == request->headers.end() ? std::string() : it->second;
        };
        bool post = request->method == "POST";
        // Comes before any routing, so assets and events are covered as well as calls. A POST must
        // also carry an Origin.
        if (!request_is_local(header("host"), header("origin"), post, m_port)) {
            respond(socket, 403, "Forbidden", "text/plain", "refused: not this server");
            return;
        }
        // "/index.html?v=2" becomes "/index.html"; with neither mark present, the npos length
        // keeps the whole path.
        std::string path = request->path.substr(0, request->path.find_first_of("?#"));
        // The fixed paths are tested before the general GET, which would otherwise look them up as
        // assets. A POST to another path ends in the 405.
        if (post && path == "/__ombrix/invoke")
            invoke(socket, request->body);
        else if (request->method == "GET" && path == "/__ombrix/events")
            stream_events(socket);
        else if (request->method == "GET" && path == "/__ombrix/host.js")
            respond(socket, 200, "OK", "text/javascript; charset=utf-8", HOST_SCRIPT);
        else if (request->method == "GET")
            asset(socket, path);
        else
            respond(socket, 405, "Method Not Allowed", "text/plain", "method not allowed");
    }

    void asset(tcp::socket& socket, const std::string& path)
    {
        auto served = chrome::serve(path);
        if (!served) {
            if (served.error() == chrome::ServeFailure::not_found)
                respond(socket, 404, "Not Found", "text/plain", "not found");
            else
                respond(socket, 500, "Internal Server Error", "text/plain", "damaged asset");
            return;
        }
        // An asset with this flag gets the policy header and the host script tag; others go out
        // with their body unchanged.
        if (served->content_policy) {
            std::string policy = "Content-Security-Policy: " + chrome::entry_page_policy() + "\r\n";
            respond(socket, 200, "OK", full_type(served->mime_type), with_host_script(served->body), policy);
            return;
        }
        respond(socket, 200, "OK", full_type(served->mime_type), served->body);
    }

    // Runs on a connection thread but leaves the hook to the main thread: the job goes into the
    // inbox and this thread blocks until the answer arrives.
    void invoke(tcp::socket& socket, const std::string& body)
    {
        // With exceptions off, bad JSON comes back as a discarded value, which the next check
        // turns into a 400.
        auto call = json::parse(body, nullptr, false);
        if (call.is_discarded() || !call.is_object() || !call.contains("name") || !call.at("name").is_string()) {
            respond(socket, 400, "Bad Request", "text/plain", "a call is {\"name\":…,\"args\":{…}}");
            return;
        }
        std::string name = call.at("name").get<std::string>();
        std::string args = call.contains("args") ? call.at("args").dump() : "{}";
        // std::function needs a copyable callable and a promise can only be moved, so the job and
        // the callback share it through a pointer.
        auto answer = std::make_shared<std::promise<std::expected<std::string, std::string>>>();
        auto future = answer->get_future();
        m_inbox.push([this, name, args, answer] {
            output().line({{"http_invoke", name}, {"args", json::parse(args, nullptr, false)}});
            // The hook must call back exactly once. A second call would make set_value throw, and
            // with no call this connection would wait forever.
            m_hooks.invoke(name, args, [answer](std::expected<std::string, std::string> a) {
                answer->set_value(std::move(a));
            });
        });
        auto result = future.get();
        // The hook's result is JSON text and is embedded as a value: "3" becomes {"ok":3}. A
        // failure also goes out with status 200, as {"error":…}, and the host script rejects its
        // promise with that error.
        json reply = result ? json{{"ok", json::parse(*result, nullptr, false)}} : json{{"error", result.error()}};
        respond(socket, 200, "OK", "application/json", reply.dump());
    }

    void stream_events(tcp::socket& socket)
    {
        // The closing ": open" line is an event-stream comment: it puts bytes on the wire without
        // raising a message in the page.
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
                           "Connection: keep-alive\r\n\r\n: open\n\n";
        int fd = socket.native_handle();
        if (!event_clients().add(fd, head))
            return;
        // The page only listens: the stream ends when it goes away.
        char sink[256];
        // Received bytes are thrown away. The loop keeps this thread, and with it the socket,
        // alive until recv returns 0 on close or a negative value on error.
        while (::recv(fd, sink, sizeof sink, 0) > 0) {
        }
        event_clients().remove(fd);
    }

    ServeHooks& m_hooks;
    Inbox& m_inbox;
    asio::io_context m_io;
    tcp::acceptor m_acceptor{m_io};
    unsigned short m_port = 0;
};

} // namespace

bool request_is_local(std::string_view host, std::string_view origin, bool origin_required, unsigned short port)
{
    std::string own = "127.0.0.1:" + std::to_string(port);
    if (host != own)
        return false;
    if (origin.empty())
        return !origin_required;
    return origin == "http://" + own;
}

std::string with_host_script(std::string_view html)
{
    constexpr std::string_view TAG = "<script src=\"/__ombrix/host.js\"></script>";
    std::string page(html);
    // The tag goes before the first script so that window.__OMBRIX_HOST__ exists when the page's
    // own scripts run. A page without scripts gets it before "</head>", and one without either
    // gets it at the very front.
    auto at = page.find("<script");
    if (at == std::string::npos)
        at = page.find("</head>");
    if (at == std::string::npos)
        return std::string(TAG) + page;
    page.insert(at, std::string(TAG) + "\n    ");
    return page;
}

void forward_chrome_event(std::string_view label, std::string_view event, std::string_view payload_json)
{
    // Only the chrome's events have listeners here; those for other views are dropped.
    if (label != "chrome")
        return;
    auto payload = json::parse(payload_json, nullptr, false);
    // dump() without indentation escapes line breaks inside strings, so the event fits on one
    // "data:" line, and the blank line after it completes the event.
    std::string text = "data: " + json{{"event", std::string(event)}, {"payload", payload}}.dump() + "\n\n";
    event_clients().send(text);
}

// Turns the calling thread into the one that runs all jobs, so handle_line, invoke and settle
// never overlap one another here.
void serve_chrome(ServeHooks hooks)
{
    // Kept for the life of the process: connection threads may still hold them when the program ends, and the
    // process ends without tearing anything down.
    auto& inbox = *new Inbox;
    auto& kept_hooks = *new ServeHooks(std::move(hooks));
    auto& server = *new Server(kept_hooks, inbox);
    unsigned short port = server.start();
    // Printed once the port is listening, so whoever reads the line can connect at once; calls
    // that arrive before the loop below starts wait in the inbox.
    output().line({{"serving", "http://127.0.0.1:" + std::to_string(port) + "/"}});
    // Reading blocks, so it has a thread of its own that only queues work. End of input closes the
    // inbox, and lines queued before that are still handed out.
    std::thread([&inbox, &kept_hooks] {
        std::string text;
        while (std::getline(std::cin, text)) {
            if (!text.empty())
                inbox.push([text, &kept_hooks] { kept_hooks.handle_line(text); });
        }
        inbox.close();
    }).detach();
    if (kept_hooks.watch_end)
        kept_hooks.watch_end([&inbox] { inbox.close(); });
    // Checked before each job, so whatever is still queued when the end is reported does not run.
    while (!kept_hooks.ended()) {
        auto job = inbox.pop();
        if (!job)
            break;
        (*job)();
        // Runs after each job and before ended() is asked again, so an end brought about while
        // settling stops the loop before another job is taken.
        kept_hooks.settle();
    }
}

} // namespace ombrix::sim_driver
