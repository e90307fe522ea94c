#pragma once

// The answer of extensions_status: whether extensions can run here, which ones each service runs, and
// what every installed one could reach. Answers while the app is locked too.

#include <string>

namespace ombrix {
class App;
}

namespace ombrix::extensions {

// Reads the manifests from disk after the state lock is let go. Blocking.
std::string extensions_status_json(App& app);

} // namespace ombrix::extensions
