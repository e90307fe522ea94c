#pragma once

// The messages a service page sends the core through `service_bridge`, and their reader. A message that
// does not read is an error value carrying a short description; the reader never throws.

#include "base/json.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ombrix::bridge {

struct Notify {
    std::string title;
    std::string body;
    std::optional<std::uint32_t> id; // none for notifications shown through a service worker
    std::optional<std::string> data;
    bool silent = false;
    std::string tag;
    bool operator==(const Notify&) const = default;
};
struct CloseNotify {
    std::string tag;
    std::uint32_t id = 0;
    bool operator==(const CloseNotify&) const = default;
};
struct Shortcut {
    std::string combo;
    bool operator==(const Shortcut&) const = default;
};
struct Favicon {
    std::string url;
    bool operator==(const Favicon&) const = default;
};
struct Picked {
    std::optional<std::string> selector; // none: cancelled, or no selector could be made
    bool operator==(const Picked&) const = default;
};
struct Unread {
    std::optional<std::uint32_t> n; // none: the unread rule matches nothing
    bool operator==(const Unread&) const = default;
};
struct Capture {
    bool on = false;
    bool screen = false;
    std::uint32_t sub = 0; // the sending frame's number, 0 for the top frame
    bool operator==(const Capture&) const = default;
};
struct Draft {
    bool on = false;
    std::uint32_t sub = 0;
    bool operator==(const Draft&) const = default;
};
struct Nav {
    bool operator==(const Nav&) const = default;
};
struct Pill {
    std::string action;
    bool operator==(const Pill&) const = default;
};
struct Caps {
    bool rtc = false;
    std::optional<bool> pk; // none on pages that are not a secure context
    bool operator==(const Caps&) const = default;
};
struct OwnDark {
    bool on = false;
    bool operator==(const OwnDark&) const = default;
};
struct Selection {
    std::string text;
    bool operator==(const Selection&) const = default;
};
struct ScriptError {
    std::string name;
    bool operator==(const ScriptError&) const = default;
};

using BridgeMsg = std::variant<Notify, CloseNotify, Shortcut, Favicon, Picked, Unread, Capture, Draft, Nav, Pill, Caps,
                               OwnDark, Selection, ScriptError>;

// The `kind` text of a message.
std::string_view kind_name(const BridgeMsg& msg);

// Reads an already parsed message. Members its kind does not know are ignored; a missing or unknown
// `kind`, a member of the wrong type (a count is a JSON integer from 0 to 4,294,967,295), or null where
// null is not allowed does not read.
std::expected<BridgeMsg, std::string> read_bridge_msg(const json::Value& value);

// Reads the JSON text of a call's arguments: an object whose member `msg` is a message (other members
// ignored). Besides read_bridge_msg's rules, a `kind` or a member the kind knows written twice in the
// message, and a repeated `msg`, do not read: which of the two the page meant cannot be told.
std::expected<BridgeMsg, std::string> read_bridge_args(std::string_view text);

} // namespace ombrix::bridge
