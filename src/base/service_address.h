#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

inline constexpr std::size_t MAX_SERVICE_URL_BYTES = 8192;
inline constexpr std::size_t MAX_OPEN_HOST_BYTES = 253;

inline constexpr std::string_view URL_TOO_LONG = "That URL is too long";
inline constexpr std::string_view URL_NOT_FULL = "Enter a full URL, like https://mail.example.com";
inline constexpr std::string_view URL_NOT_HTTP = "Only http(s) URLs are supported";

// A service's address in its normalised form (the URL parser's serialisation of the trimmed text, e.g.
// with "/" added to a bare host), or the sentence that refuses it.
std::expected<std::string, std::string> check_service_url(std::string_view text);

// The same answer as check_service_url for every text, always through the URL parser: what its quicker way
// for plain addresses is held to.
std::expected<std::string, std::string> parsed_service_url(std::string_view text);

// True when the text parses as a URL whose host is an IPv4 or IPv6 address.
bool host_is_ip_address(std::string_view address);

// An entry of a service's open hosts in its normalised form: a domain of at least two labels as the URL
// parser writes it (lower case, IDNA to ASCII), or a canonical dotted IPv4 address when the service's own
// host is an IP address. None when the entry is no such host (a port, path, scheme or "*" included), or
// when its normalised form would not pass these rules unchanged.
std::optional<std::string> normalise_open_host(std::string_view entry, bool own_host_is_ip);

} // namespace ombrix
