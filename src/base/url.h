#pragma once

#include "base/url_host.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

// An absolute URL read by the basic URL parser of the WHATWG URL standard (no base URL). Components are
// kept in their serialised, percent-encoded form.
struct Url {
    std::string scheme; // lower case, without ":"
    std::string username;
    std::string password;
    std::optional<UrlHost> host;
    std::optional<std::uint16_t> port; // only when it differs from the scheme's default
    // Either a list of segments, or one opaque path ("mailto:" and other schemes without "//").
    std::vector<std::string> path_segments;
    std::optional<std::string> opaque_path;
    std::optional<std::string> query;    // without "?"
    std::optional<std::string> fragment; // without "#"

    bool is_special() const;
    bool has_host() const { return host.has_value(); }
    bool has_credentials() const { return !username.empty() || !password.empty(); }
    // The host's text ("" without one); IPv6 hosts keep their brackets.
    const std::string& host_text() const;
    // The explicit port, else the scheme's default port, else none.
    std::optional<std::uint16_t> port_or_default() const;
    std::string path() const;
    // The normalised text of the whole URL.
    std::string href() const;
};

// Special schemes have hosts that are domains or IP addresses and "/" paths.
bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

// None when the text is not an absolute URL. Leading and trailing C0 controls and spaces are ignored and
// tabs and line breaks inside are removed, as the standard says; every other byte is kept or
// percent-encoded, so the result never carries raw control characters.
std::optional<Url> parse_url(std::string_view input);

} // namespace ombrix
