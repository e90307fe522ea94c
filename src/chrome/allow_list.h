#pragma once

// Which web view may invoke which command. This is data only: the command layer checks every call against
// it (label and origin of the calling view) before dispatch. A call that matches no entry is refused; no
// entry names the window `main`, a popup or an extension popup, so those may invoke nothing.

#include <span>
#include <string_view>

namespace ombrix::chrome {

inline constexpr std::string_view CHROME_VIEW_LABEL = "chrome";
inline constexpr std::string_view SERVICE_VIEW_PATTERN = "svc-*";
inline constexpr std::string_view SERVICE_BRIDGE_COMMAND = "service_bridge";

enum class CallContext {
    local,  // the page is the program's own asset content
    remote, // a page whose address matches one of `remote_urls`
};

struct Permission {
    std::string_view command;
    std::span<const std::string_view> webviews; // glob patterns on the calling web view's label
    std::span<const std::string_view> windows;  // glob patterns on the window's label; empty in every entry
    CallContext context = CallContext::local;
    // For a remote context: glob patterns on the page address, "<scheme>://<host>:<port>" with '*' for any
    // run of characters.
    std::span<const std::string_view> remote_urls;
};

// Every entry, each command once: the chrome's application commands, then the framework's commands, then
// `service_bridge` for service pages.
std::span<const Permission> capability_allow_list();

// The application commands the chrome may invoke, in byte order. `service_bridge` is not among them.
std::span<const std::string_view> chrome_app_commands();

// The window framework's own commands the chrome may invoke: application version, events, native menus and
// the window's title-bar actions.
std::span<const std::string_view> framework_commands();

} // namespace ombrix::chrome
