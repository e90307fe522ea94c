#pragma once

// Reading a call of the host object out of the value the engine hands the script message handler: the one
// text "<name>\0<args text>" the host object posts, as two UTF-8 texts.

#include <jsc/jsc.h>

#include <optional>
#include <string>

namespace ombrix::platform::gtk {

struct CallParts {
    std::string name;
    std::string args;

    bool operator==(const CallParts&) const = default;
};

// None unless the value is a string with a NUL in it: the name is what comes before the first NUL, the args
// everything after it (the host object's JSON text never holds a NUL of its own). One text, read whole, needs
// one wrapper of the engine's a call and no script of its own compiled in this process. Main thread, as the
// values it reads.
std::optional<CallParts> read_call(JSCValue* value);

} // namespace ombrix::platform::gtk
