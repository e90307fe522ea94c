#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

// The registrable domain of a lower-case ASCII host by the public suffix list (private entries
// included): the public suffix and one more label. None when the host is a public suffix itself or has
// no label beyond one.
std::optional<std::string> registrable_domain(std::string_view host);

// The site of a host, used to tell same-site from other-site addresses: trailing dots removed; a host of
// ASCII digits and dots, or an IPv6 literal, as it is; otherwise its registrable domain, or the host
// itself when it has no label beyond its public suffix.
std::string site_of_host(std::string_view host);

} // namespace ombrix
