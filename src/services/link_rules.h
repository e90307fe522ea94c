#pragma once

// The pure rules behind where a page's link or new window goes: the sign-in pages that open beside the
// service, the one other service that owns a link, and the escaped form of an address handed to the system.

#include "base/url.h"
#include "state/app_state.h"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

inline constexpr std::size_t MAX_LINK_BYTES = 2047;
inline constexpr std::size_t MAX_OUTSIDE_WEB_BYTES = 32000;
inline constexpr std::size_t MAX_OUTSIDE_APP_BYTES = 2048;
inline constexpr std::string_view ADDRESS_TOO_LONG = "That address is too long to open in another app.";

struct SignInPath {
    std::string host;
    std::vector<std::string> segments;
};

// The sign-in hosts whose first path segments (after an optional version segment) open as popups.
const std::vector<SignInPath>& sign_in_paths();

// The address is a sign-in page that belongs beside its service: a listed host with a listed first
// segment, the social network's "login." segments, or a host on or under a sign-in host.
bool is_sign_in_address(const Url& url);

// The one other service that should open `link`, under the caller's hold of the state lock: none when
// links stay out of services, the link is longer than MAX_LINK_BYTES, the asking service is among the
// owners, or there is not exactly one owner.
std::optional<std::string> find_service_for_url(const AppState& state, const Url& link, std::string_view asking_id);

// The address as the system's default handler gets it: printable ASCII other than `"<>\^`{|}` kept, a "%"
// only before two hex digits, every other byte as %XX. Fails with ADDRESS_TOO_LONG past 32,000 bytes for
// web addresses and 2,048 for the rest.
std::expected<std::string, std::string> escape_for_opener(std::string_view text);

} // namespace ombrix
