#pragma once

#include "base/url.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ombrix {

// A tuple origin: scheme, host and port with the scheme's default filled in.
struct UrlOrigin {
    std::string scheme;
    std::string host;
    std::optional<std::uint16_t> port;
    bool operator==(const UrlOrigin&) const = default;
};

// The URL's tuple origin, or none when its origin is opaque (every scheme but http, https, ws, wss and
// ftp; a blob URL has the origin of the http(s) URL inside it).
std::optional<UrlOrigin> tuple_origin(const Url& url);

// True when `url` is http(s) and `text` parses to an address of the same scheme, host and port.
bool same_origin(std::string_view text, const Url& url);

// True when `url` is https without an explicit port and its host equals one of `link_hosts`, or, for an
// entry "*.domain", ends with ".domain" with at least one character before that dot.
bool matches_link_hosts(std::span<const std::string> link_hosts, const Url& url);

} // namespace ombrix
