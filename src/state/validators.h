#pragma once

// Checks of a new or changed service or workspace before it is stored: the normalised record, or the one
// sentence the chrome shows. A refused record is not stored and nothing else changes.

#include "state/service.h"
#include "state/workspace.h"

#include <expected>
#include <string>
#include <string_view>

namespace ombrix {

inline constexpr std::string_view USER_AGENT_REFUSED =
    "A user agent is one line of at most 512 plain (ASCII) characters";
inline constexpr std::string_view TOO_MANY_HOSTS = "At most 10 hosts";
inline constexpr std::string_view UNREAD_SELECTOR_REFUSED =
    "An unread selector is one line of at most 200 characters, with no comments";
inline constexpr std::string_view CSS_TOO_LONG = "Custom CSS is limited to 64 KB";
inline constexpr std::string_view SCRIPT_TOO_LONG = "A user script is limited to 64 KB";
inline constexpr std::string_view NAME_EMPTY = "Name can\u2019t be empty";
inline constexpr std::string_view COLOUR_REFUSED = "A colour is #rrggbb";

// "“{entry}” isn’t a host name. …", the entry made visible and cut to 60 characters so that the sentence
// never carries control or bidi characters of the incoming text.
std::string open_host_refused(std::string_view entry);

// The id is not checked: callers give new services a fresh id. May note the spelling-language repair.
std::expected<Service, std::string> validate_service(Service service);

std::expected<Workspace, std::string> validate_workspace(Workspace workspace);

} // namespace ombrix
