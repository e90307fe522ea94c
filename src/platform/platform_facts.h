#pragma once

#include <string>

namespace ombrix::platform {

// What the program tells the user and the chrome about the system it runs on. Each backend words them for
// its own system, so that no text claims a system or an engine the program is not running on.
struct PlatformFacts {
    // The word the chrome branches on: "windows", "linux".
    std::string platform;
    // Whether the program file carries a signature the system checks before starting it.
    bool codesigned = false;
    // The system's name and version ("Windows 10.0.22631"), or "unknown".
    std::string os;
    // The web engine and its version ("WebView2 131.0.2903.86"), with "unknown" for a version it cannot read.
    std::string engine;
};

} // namespace ombrix::platform
