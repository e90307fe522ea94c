#pragma once

// The two switches of where extensions run: the global one (`extensionsOn`) and one service's list. Both
// change the state under the lock, ask for a save, then bring the running system in line: the global one
// through the settings-apply step (which rebuilds the loaded views), the service's list into its loaded
// view's profile at once, each closing the popups that can no longer stay open.

#include "state/settings.h"

#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace ombrix {
class App;
}

namespace ombrix::extensions {

using ApplySettings = std::function<void(App&, const Settings& now, const Settings& before)>;

// Answers the whole settings record after the change. The same value again still saves and applies.
std::expected<Settings, std::string> set_extensions_on(App& app, bool on, const ApplySettings& apply);

// Keeps the installed ids of `ids`, each once, in their order; answers the changed service record.
std::expected<std::string, std::string> set_service_extensions(App& app, const std::string& service_id,
                                                               const std::vector<std::string>& ids);

} // namespace ombrix::extensions
