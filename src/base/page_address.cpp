/*
 * Decides who may open an address and names addresses for the user. Classification parses the
 * text, then goes by scheme, with the app's own hosts taken out of http and https; a text that
 * does not parse is blocked. Labels start from an already parsed address, look inside a blob for
 * the address that made it, and pass the host to the shortener. That one counts characters through
 * the utf8 helpers but cuts at byte positions, so a character is not split. No state is kept
 * between calls.
 */
#include "base/page_address.h"

#include "base/site.h"
#include "base/utf8.h"

#include <algorithm>
#include <array>

namespace ombrix {

namespace {

constexpr std::array<std::string_view, 8> OUTSIDE_APP_SCHEMES{"mailto", "tel",     "sms",   "zoommtg",
                                                              "zoomus", "msteams", "slack", "tg"};
// The command channel's local endpoint, the asset host and the host the app's own pages are served under.
constexpr std::array<std::string_view, 3> APP_HOSTS{"ipc.localhost", "asset.localhost", "ombrix.localhost"};

constexpr std::size_t ORIGIN_LABEL_CHARS = 40;

// The first `n` characters (code points) of the text.
std::string_view first_chars(std::string_view text, std::size_t n)
{
    std::size_t at = 0;
    for (std::size_t i = 0; i < n && at < text.size(); ++i)
        (void)utf8::next(text, at);
    return text.substr(0, at);
}

// Finds the start of the tail by walking the leading characters. The min keeps the unsigned
// subtraction from wrapping when `n` exceeds the length; the whole text is returned then.
std::string_view last_chars(std::string_view text, std::size_t n)
{
    std::size_t total = utf8::length(text);
    std::string_view head = first_chars(text, total - std::min(n, total));
    return text.substr(head.size());
}

} // namespace

UrlKind classify_window_url(std::string_view text)
{
    auto url = parse_url(text);
    if (!url)
        return UrlKind::blocked;
    if (url->scheme == "http" || url->scheme == "https")
        return is_app_host(*url) ? UrlKind::blocked : UrlKind::page;
    if (url->scheme == "data" || url->scheme == "blob" || url->scheme == "about")
        return UrlKind::page;
    if (std::ranges::find(OUTSIDE_APP_SCHEMES, url->scheme) != OUTSIDE_APP_SCHEMES.end())
        return UrlKind::outside_app;
    return UrlKind::blocked;
}

bool is_app_host(const Url& url)
{
    return url.has_host() && std::ranges::find(APP_HOSTS, url.host_text()) != APP_HOSTS.end();
}

std::optional<Url> parse_url_unblob(std::string_view text)
{
    auto url = parse_url(text);
    if (!url || url->scheme != "blob")
        return url;
    // Takes off one layer. If the inside does not parse the result is empty, whereas
    // page_origin_label falls back to the blob address itself.
    return parse_url(url->path());
}

std::string short_host(std::string_view host, std::size_t max_chars)
{
    if (utf8::length(host) <= max_chars)
        return std::string(host);
    std::string site = site_of_host(host);
    std::string_view h = host;
    // Dots at the end are dropped before comparing with the site, so a shortened host is shown
    // without them.
    while (h.ends_with('.'))
        h.remove_suffix(1);
    if (!h.ends_with(site) || h == site)
        return std::string(host);
    std::string_view rest = h.substr(0, h.size() - site.size());
    std::size_t site_chars = utf8::length(site);
    // One character is set aside for the ellipsis. For abcdefghij.example.com and a limit of 16,
    // the site takes 11 and 4 remain, giving "ab…j.example.com". If the site leaves no room the
    // budget is 0 instead of a wrapped value; the site itself is not cut, so the result can then
    // exceed `max_chars`.
    std::size_t budget = max_chars > site_chars + 1 ? max_chars - (site_chars + 1) : 0;
    std::size_t keep = std::min(budget, utf8::length(rest));
    std::size_t tail = keep / 2;
    // An odd character goes to the head: 29 splits into 15 and 14.
    std::size_t head = keep - tail;
    return std::string(first_chars(rest, head)) + "\u2026" + std::string(last_chars(rest, tail)) + site;
}

std::string page_origin_label(const std::optional<Url>& url)
{
    if (!url)
        return "A web page";
    // Stays empty for other schemes and for a blob whose inside does not parse; the label then
    // comes from `*url`.
    std::optional<Url> inner;
    std::string href = url->href();
    if (href.starts_with("blob:"))
        inner = parse_url(std::string_view(href).substr(5));
    const Url& named = inner ? *inner : *url;
    if (named.has_host())
        return short_host(named.host_text(), ORIGIN_LABEL_CHARS);
    if (named.scheme == "about" && named.path() == "blank")
        return "about:blank";
    return named.scheme + ":";
}

bool is_blank_or_data(std::string_view text)
{
    return text == "about:blank" || text.starts_with("data:");
}

} // namespace ombrix
