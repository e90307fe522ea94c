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

} // namespace

std::expected<std::string, std::string> check_service_url(std::string_view text)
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
