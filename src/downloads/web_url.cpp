/*
 * Narrows general address parsing down to plain web addresses, checking the length first so that
 * an overlong text is never parsed.
 */
#include "downloads/web_url.h"

namespace ombrix {

namespace {
constexpr std::size_t MAX_WEB_URL_BYTES = 4096;
}

std::optional<Url> parse_web_url(std::string_view text)
{
    if (text.size() > MAX_WEB_URL_BYTES)
        return std::nullopt;
    auto url = parse_url(text);
    if (!url || (url->scheme != "http" && url->scheme != "https"))
        return std::nullopt;
    if (!url->has_host() || url->host_text().empty() || url->has_credentials())
        return std::nullopt;
    return url;
}

} // namespace ombrix
