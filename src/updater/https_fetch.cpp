/*
 * Performs one blocking GET through a libcurl that is opened at run time instead of being linked.
 * https_get takes the function table from loaded_curl, sets up a fresh handle, and lets curl push
 * the body piece by piece into a Sink on its stack. The Sink enforces the size limit and remembers
 * when it was passed, since curl itself would report only a failed write. With loopback_only the
 * target is checked twice, by its text before anything is loaded and by its resolved address when
 * a socket is opened.
 */
#include "updater/https_fetch.h"

#include "base/url.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace ombrix::updater {

namespace {

// libcurl is loaded on the first fetch, not with the program: it and the TLS, LDAP and SSH libraries it
// brings (about 3 MB of the program's memory, and their start-up work) serve only the updater, whose first
// check comes a minute after the start, and never while automatic updates are off.
struct Curl {
    // The types come from curl's own declarations. A call through setopt or getinfo stays
    // variadic, so nothing converts the arguments: options that take a long need 1L, not 1 or
    // true, and the sizes need curl_off_t.
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) setopt = nullptr;
    decltype(&curl_easy_perform) perform = nullptr;
    decltype(&curl_easy_getinfo) getinfo = nullptr;
    decltype(&curl_easy_cleanup) cleanup = nullptr;
    decltype(&curl_easy_strerror) strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

template <typename F>
bool find(void* library, const char* name, F& function)
{
    // F is deduced from the field, so the untyped address gets exactly the signature declared
    // there; a wrong name would find nothing, but a name paired with the wrong field would not be
    // noticed.
    function = reinterpret_cast<F>(::dlsym(library, name));
    return function != nullptr;
}

// The loaded library, or why it could not be loaded; loaded once and kept for the process's life.
const std::expected<Curl, std::string>& loaded_curl()
{
    // A function-local static is initialised once even when several threads arrive together. A
    // failure is kept as well, so later fetches give the same reason without trying to load again.
    static const std::expected<Curl, std::string> curl = []() -> std::expected<Curl, std::string> {
        // RTLD_NOW resolves every symbol here, so a broken installation fails at this line and not
        // in the middle of a transfer. The handle is never closed, which keeps the function
        // pointers valid.
        void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = ::dlerror();
            return std::unexpected(fmt::format("the HTTP client could not be loaded ({})", why ? why : "libcurl.so.4"));
        }
        Curl c;
        if (!find(library, "curl_global_init", c.global_init) || !find(library, "curl_easy_init", c.easy_init) ||
            !find(library, "curl_easy_setopt", c.setopt) || !find(library, "curl_easy_perform", c.perform) ||
            !find(library, "curl_easy_getinfo", c.getinfo) || !find(library, "curl_easy_cleanup", c.cleanup) ||
            !find(library, "curl_easy_strerror", c.strerror) || !find(library, "curl_slist_append", c.slist_append) ||
            !find(library, "curl_slist_free_all", c.slist_free_all))
            return std::unexpected(std::string("the HTTP client could not be loaded (libcurl.so.4 lacks a function)"));
        (void)c.global_init(CURL_GLOBAL_DEFAULT);
        return c;
    }();
    return curl;
}

// State shared between https_get and write_body for one transfer; curl hands its address back as
// the `user` argument, so it must stay in place until perform returns.
struct Sink {
    const Curl* curl = nullptr;
    CURL* handle = nullptr;
    std::string body;
    std::size_t max_bytes = 0;
    // Tells a stop caused by the limit apart from other failed writes.
    bool too_large = false;
    bool sized = false;
};

// Curl's write callback, called once for each piece that arrives. Returning a count other than the
// one offered makes curl abort the transfer.
std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    std::size_t n = size * count;
    if (!sink->sized) {
        // A package of 100 MiB grown by doubling would be copied several times over and held twice.
        sink->sized = true;
        // Stays -1 when the server announces no length; the body then simply grows. The
        // reservation is capped at max_bytes, so an exaggerated header cannot claim more memory
        // than the limit allows.
        curl_off_t length = -1;
        if (sink->curl->getinfo(sink->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
            sink->body.reserve(std::min<std::size_t>(static_cast<std::size_t>(length), sink->max_bytes));
    }
    // The sum is tested before appending, so the body never exceeds the limit. With max_bytes 100
    // and 90 bytes held, a piece of 20 is refused while a piece of 10 still fits.
    if (sink->body.size() + n > sink->max_bytes) {
        sink->too_large = true;
        return 0;
    }
    sink->body.append(data, n);
    return n;
}

bool is_loopback(const sockaddr* address)
{
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return ntohl(in->sin_addr.s_addr) == INADDR_LOOPBACK;
    }
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    }
    return false;
}

// Curl calls this with the resolved address for each socket it wants to open, so a redirect that
// leads elsewhere is stopped too, which the check of the text in https_get cannot do.
curl_socket_t open_loopback_only(void*, curlsocktype, curl_sockaddr* address)
{
    if (!is_loopback(&address->addr))
        return CURL_SOCKET_BAD;
    // SOCK_CLOEXEC keeps the connection from being inherited by a program started meanwhile.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// The deleters carry a pointer to the table because cleanup also goes through loaded functions; it
// points into the static of loaded_curl, which outlives the handles.
struct CurlDeleter {
    const Curl* curl = nullptr;
    void operator()(CURL* c) const { curl->cleanup(c); }
};
struct SlistDeleter {
    const Curl* curl = nullptr;
    void operator()(curl_slist* l) const { curl->slist_free_all(l); }
};

} // namespace

std::expected<FetchAnswer, std::string> https_get(std::string_view url, const FetchOptions& options)
{
    if (options.loopback_only) {
        // Refused before any name is looked up: a test never asks a name server either.
        auto parsed = parse_url(url);
        // The comparison is with the literal addresses, so "localhost" is refused although it
        // usually leads to the same place. An IPv6 host keeps its brackets in host_text.
        if (!parsed || (parsed->host_text() != "127.0.0.1" && parsed->host_text() != "[::1]"))
            return std::unexpected(std::string("only 127.0.0.1 and ::1 can be reached here"));
    }
    const auto& library = loaded_curl();
    if (!library)
        return std::unexpected(library.error());
    const Curl& lib = *library;
    std::unique_ptr<CURL, CurlDeleter> curl(lib.easy_init(), CurlDeleter{&lib});
    if (!curl)
        return std::unexpected(std::string("the HTTP client could not be made"));
    CURL* c = curl.get();
    // A string_view need not end in a zero byte, which curl expects.
    std::string address(url);
    Sink sink{.curl = &lib, .handle = c, .max_bytes = options.max_bytes};
    char error[CURL_ERROR_SIZE] = {};
    const char* protocols = options.allow_http ? "https,http" : "https";

    lib.setopt(c, CURLOPT_URL, address.c_str());
    lib.setopt(c, CURLOPT_ERRORBUFFER, error);
    // The same list governs the first address and the redirects, so an https address cannot be
    // redirected to http unless allow_http is set.
    lib.setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
    lib.setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    lib.setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    lib.setopt(c, CURLOPT_MAXREDIRS, 5L);
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    lib.setopt(c, CURLOPT_NOSIGNAL, 1L);
    lib.setopt(c, CURLOPT_WRITEFUNCTION, write_body);
    lib.setopt(c, CURLOPT_WRITEDATA, &sink);
    // Lets curl give up early when the announced length is already too large; write_body still
    // counts the bytes for answers that announce none.
    lib.setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
    lib.setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_timeout.count()));
    lib.setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    lib.setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_timeout.count()));
    // Left unset for 0, so a large download may take as long as it needs while it keeps moving.
    if (options.total_timeout.count() > 0)
        lib.setopt(c, CURLOPT_TIMEOUT, static_cast<long>(options.total_timeout.count()));
    lib.setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to name the host that was asked for.
    lib.setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    lib.setopt(c, CURLOPT_USERAGENT, "Ombrix updater");
    std::string ca;
    if (options.ca_file) {
        ca = options.ca_file->string();
        lib.setopt(c, CURLOPT_CAINFO, ca.c_str());
        // Without this the default certificate directory would still be consulted beside the given
        // file.
        lib.setopt(c, CURLOPT_CAPATH, nullptr);
    }
    if (options.loopback_only) {
        // A proxy from the environment would be a connection elsewhere.
        lib.setopt(c, CURLOPT_PROXY, "");
        lib.setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_loopback_only);
    }
    std::unique_ptr<curl_slist, SlistDeleter> headers(nullptr, SlistDeleter{&lib});
    std::string accept = "Accept: " + options.accept;
    if (!options.accept.empty()) {
        // Curl keeps the pointer and does not copy the list, so `headers` has to live until
        // perform has returned.
        headers.reset(lib.slist_append(nullptr, accept.c_str()));
        lib.setopt(c, CURLOPT_HTTPHEADER, headers.get());
    }

    CURLcode done = lib.perform(c);
    // Tested before the general failure, because stopping in write_body makes perform report a
    // write error that would hide the real reason.
    if (sink.too_large || done == CURLE_FILESIZE_EXCEEDED)
        return std::unexpected(fmt::format("the answer is larger than {} bytes", options.max_bytes));
    if (done != CURLE_OK)
        return std::unexpected(fmt::format("{} ({})", lib.strerror(done), error[0] ? error : "no details"));
    FetchAnswer answer;
    // After redirects this is the status of the final answer. It is not judged here: a 404 with
    // its body is a successful result, and the caller must look at the status.
    lib.getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.body = std::move(sink.body);
    return answer;
}

} // namespace ombrix::updater
