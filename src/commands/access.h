#pragma once

// Who may invoke what, checked in the core before dispatch whatever the backend checked: the allow-list
// of the application context, by the calling view's label and its page's origin.

#include "chrome/allow_list.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ombrix::commands {

enum class Access {
    allowed,
    refused,
    // No entry names the command; for the chrome this is an unknown command.
    unlisted,
};

struct Caller {
    std::string_view webview_label;
    std::string_view window_label;
    // "<scheme>://<host>[:<port>]" of the calling page.
    std::string_view origin;
    // The page is the program's own content. A remote entry never admits it.
    bool origin_is_local = false;
};

Access check_access(std::span<const chrome::Permission> list, std::string_view command, const Caller& caller);

// Glob match where '*' stands for any run of characters (none included) and every other byte for itself.
bool glob_match(std::string_view pattern, std::string_view text);

// The origin as a remote entry's patterns see it, "<scheme>://<host>:<port>" with the scheme's default port
// filled in; none unless it is an http(s) origin with a host and without credentials.
std::optional<std::string> remote_origin_key(std::string_view origin);

} // namespace ombrix::commands
