#include "base/service_address.h"

#include "base/url.h"
#include "base/utf8.h"

#include <unicode/uchar.h>

namespace ombrix {

namespace {

// A letter or digit of any script: the Alphabetic property or a numeric general category.
bool is_letter_or_digit(char32_t c)
{
    const auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC))
        return true;
    const auto type = u_charType(cp);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string to_lower(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();)
        utf8::append(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(utf8::next(text, at)))));
    return out;
}

// One pass of the open-host rules over an entry.
std::optional<std::string> open_host_once(std::string_view entry, bool own_host_is_ip)
{
    std::string_view trimmed = utf8::trim(entry);
    while (trimmed.ends_with('.'))
        trimmed.remove_suffix(1);
    const std::string text = to_lower(trimmed);
    if (text.empty() || text.size() > MAX_OPEN_HOST_BYTES)
        return std::nullopt;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = utf8::next(text, at);
        if (c != '-' && c != '.' && !is_letter_or_digit(c))
            return std::nullopt;
    }
    auto url = parse_url("https://" + text + "/");
    if (!url || !url->host)
        return std::nullopt;
    const UrlHost& host = *url->host;
    if (host.kind == HostKind::domain) {
        if (host.text.find('.') == std::string::npos || host.text.starts_with('.')
            || host.text.find("..") != std::string::npos)
            return std::nullopt;
        return host.text;
    }
    if (host.kind == HostKind::ipv4 && own_host_is_ip && host.text == text)
        return text;
    return std::nullopt;
}

bool is_lower_host_byte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Bytes the URL parser keeps as they are in a path, a query and a fragment of an http(s) address, and that
// start nothing of their own there ('%', '\\' and the quote of a query are left out).
bool is_kept_byte(char c)
{
    static constexpr std::string_view OTHERS = "-._~!$&()*+,;=:@/?#";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || OTHERS.find(c) != std::string_view::npos;
}

// The normalised form of an address that the URL parser would give back as it is, "/" added after a bare
// host: "http" or "https", a lower-case domain whose labels are not empty and whose last one starts with a
// letter (so that it is no IPv4 address), no user, no port, and a path without dot segments, all in bytes
// the parser keeps. None for any other text, which then goes through the parser. Nearly every stored
// address has this form, and the parser costs some ten thousand instructions an address.
std::optional<std::string> plain_service_url(std::string_view text)
{
    std::size_t at = 0;
    if (text.starts_with("https://"))
        at = 8;
    else if (text.starts_with("http://"))
        at = 7;
    else
        return std::nullopt;
    const std::size_t host_start = at;
    std::size_t last_label = at;
    for (; at < text.size() && is_lower_host_byte(text[at]); ++at) {
        if (text[at] == '.') {
            if (at == last_label)
                return std::nullopt;
            last_label = at + 1;
        }
    }
    if (at == host_start || last_label == at || text[last_label] < 'a' || text[last_label] > 'z')
        return std::nullopt;
    const std::size_t host_end = at;
    if (host_end < text.size() && text[host_end] != '/' && text[host_end] != '?' && text[host_end] != '#')
        return std::nullopt;
    bool in_path = true;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (!is_kept_byte(c))
            return std::nullopt;
        if (c == '?' || c == '#')
            in_path = false;
        else if (in_path && c == '.' && text[at - 1] == '/')
            return std::nullopt;
    }
    if (host_end < text.size() && text[host_end] == '/')
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 1);
    out.append(text.substr(0, host_end)).append("/").append(text.substr(host_end));
    return out;
}

} // namespace

std::expected<std::string, std::string> check_service_url(std::string_view text)
{
    if (text.size() > MAX_SERVICE_URL_BYTES)
        return std::unexpected(std::string(URL_TOO_LONG));
    if (auto plain = plain_service_url(utf8::trim(text))) {
        if (plain->size() > MAX_SERVICE_URL_BYTES)
            return std::unexpected(std::string(URL_TOO_LONG));
        return std::move(*plain);
    }
    return parsed_service_url(text);
}

std::expected<std::string, std::string> parsed_service_url(std::string_view text)
{
    if (text.size() > MAX_SERVICE_URL_BYTES)
        return std::unexpected(std::string(URL_TOO_LONG));
    auto url = parse_url(utf8::trim(text));
    if (!url)
        return std::unexpected(std::string(URL_NOT_FULL));
    if ((url->scheme != "http" && url->scheme != "https") || !url->has_host())
        return std::unexpected(std::string(URL_NOT_HTTP));
    std::string normalised = url->href();
    if (normalised.size() > MAX_SERVICE_URL_BYTES)
        return std::unexpected(std::string(URL_TOO_LONG));
    return normalised;
}

bool host_is_ip_address(std::string_view address)
{
    auto url = parse_url(address);
    return url && url->host && (url->host->kind == HostKind::ipv4 || url->host->kind == HostKind::ipv6);
}

std::optional<std::string> normalise_open_host(std::string_view entry, bool own_host_is_ip)
{
    auto host = open_host_once(entry, own_host_is_ip);
    if (!host)
        return std::nullopt;
    // The stored form is read back through these same rules on every load, so a form they would refuse
    // or change is refused now: "⑷.four" maps to "(4).four", and a long Unicode name can grow past the
    // length limit as punycode.
    if (open_host_once(*host, own_host_is_ip) != host)
        return std::nullopt;
    return host;
}

} // namespace ombrix
