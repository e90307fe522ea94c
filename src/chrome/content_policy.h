#pragma once

// The content security policy of the chrome's pages. The chrome has no inline script or style of its own;
// everything it runs and styles with is one of its assets.

#include <span>
#include <string>
#include <string_view>

namespace ombrix::chrome {

// The scheme the chrome's assets are served under, and the two forms the command channel takes: a scheme of
// its own, and a local endpoint for engines that cannot fetch from a custom scheme.
inline constexpr std::string_view ASSET_SCHEME = "ombrix";
inline constexpr std::string_view COMMAND_CHANNEL_SCHEME = "ombrix-ipc:";
inline constexpr std::string_view COMMAND_CHANNEL_ENDPOINT = "http://ipc.localhost";

struct PolicyDirective {
    std::string_view name;
    std::span<const std::string_view> sources;
};

// In the order they are written.
std::span<const PolicyDirective> policy_directives();

// The directives joined: "default-src 'self'; img-src 'self' data:; ...".
std::string content_security_policy();

// The policy of the entry page: the directives above and a script-src of the page's own origin plus the
// SHA-256 hash of each script the window framework puts inline into the page itself. Scripts that the engine
// runs apart from the page (user scripts) need no hash.
std::string entry_page_policy(std::span<const std::string_view> framework_inline_scripts = {});

// "'sha256-<base64 of the SHA-256 of script>'".
std::string script_hash_source(std::string_view script);

} // namespace ombrix::chrome
