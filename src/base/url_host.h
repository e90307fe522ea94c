#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

enum class HostKind { domain, ipv4, ipv6, opaque, empty };

struct UrlHost {
    HostKind kind = HostKind::empty;
    // Serialised form: a domain in lower-case ASCII, IPv4 in dotted decimal, IPv6 compressed inside
    // brackets, an opaque host percent-encoded as given.
    std::string text;
};

// The host parser of the WHATWG URL standard. `opaque` is set for schemes that are not special: their
// hosts are kept as written (percent-encoded) instead of being read as domains or IPv4 addresses.
std::optional<UrlHost> parse_url_host(std::string_view input, bool opaque);

// The IPv4 parser: one to four parts in decimal, octal (leading 0) or hexadecimal (0x), the last part
// filling the remaining bytes. None when the text is not an IPv4 address.
std::optional<std::uint32_t> parse_ipv4(std::string_view input);
std::string serialise_ipv4(std::uint32_t address);

using Ipv6Address = std::array<std::uint16_t, 8>;

// The IPv6 parser (text between the brackets), with "::" compression and an embedded dotted IPv4 tail.
std::optional<Ipv6Address> parse_ipv6(std::string_view input);
// Lower-case hexadecimal pieces, the first longest run of two or more zero pieces written as "::".
std::string serialise_ipv6(const Ipv6Address& address);

// Domain to ASCII as URLs have it: a name written in ASCII alone is only lowercased, as browsers read it
// (so "xn--a" and "xn--ab-j1t" are hosts even though their punycode would not pass the checks); any other
// name goes through UTS #46 non-transitional processing (mapping, joiner and right-to-left checks,
// punycode) without the hyphen, STD3 and DNS length rules. The input is UTF-8 after percent-decoding.
// None on failure or an empty result.
std::optional<std::string> domain_to_ascii(std::string_view domain);

} // namespace ombrix
