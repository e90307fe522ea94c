#pragma once

// WebKitGTK can run its web processes inside bubblewrap. It is switched on only after bubblewrap was seen to
// work here, since a sandbox that cannot start leaves every page without a web process.

#include <string>

namespace ombrix::platform::gtk {

struct WebSandbox {
    bool enabled = false;
    std::string sentence; // how web content is sandboxed, for the user
    // The answer to the user's request to try it again: the probe runs at every start, so a sandbox that
    // bubblewrap could not give comes back by itself once it can; one that is on, or that the environment
    // turns off, stays as it is.
    std::string retry_sentence;
};

// Tries bubblewrap once with the namespaces WebKit asks for. Blocks for the few milliseconds that takes.
WebSandbox probe_web_sandbox();

} // namespace ombrix::platform::gtk
