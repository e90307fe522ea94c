#pragma once

#include "state/settings.h"

#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

class App;

// Makes the running program match `now`, the settings record just stored in place of `before`: each part
// is touched only when the fields it follows differ, but the tray's check marks, which are set every time.
// Changes nothing stored, except that a launch at login that could not be switched is stored back. Any
// thread; the caller holds no lock.
void apply_settings(App& app, const Settings& now, const Settings& before);

// The services whose view is loaded, in the order of the service list; private ones left out when asked.
// Takes the state lock.
std::vector<std::string> loaded_services(App& app, bool skip_private);

// The name of the launch-at-login entry for the application `identifier`.
std::string login_entry_name(std::string_view identifier);

} // namespace ombrix
