#pragma once

// Reading a call of the host object out of the value the engine hands the script message handler: the
// [name, args text] pair the host object posts, as two UTF-8 texts.

#include "platform/gtk/gobject_ptr.h"

#include <jsc/jsc.h>

#include <optional>
#include <string>

namespace ombrix::platform::gtk {

struct CallParts {
    std::string name;
    std::string args;

    bool operator==(const CallParts&) const = default;
};

// The pair read item by item through the engine's value API: none unless the value is an array of exactly
// two strings. Each text ends at its first NUL, as jsc_value_to_string gives it.
std::optional<CallParts> read_call_by_items(JSCValue* value);

// The same answer as read_call_by_items for every value. Each item it reads costs a wrapper object of the
// engine's (made, looked up, let go of), three for a call; a plain pair is instead joined by one small function
// of the engine's context into one text, and anything else is left to read_call_by_items. Main thread, as the
// values it reads.
class CallReader {
public:
    std::optional<CallParts> read(JSCValue* value);

private:
    GObjectPtr<JSCContext> m_context;
    GObjectPtr<JSCValue> m_join; // made in m_context
};

} // namespace ombrix::platform::gtk
