#pragma once

// After an extension changed or went: its popups closed in every service, and the loaded views of the
// services that run it handed their new list of extensions.

#include <string>
#include <string_view>
#include <vector>

namespace ombrix {
class App;
}

namespace ombrix::extensions {

// Closes every extension popup of that extension, in any service; failures are ignored.
void close_extension_popups(App& app, std::string_view extension_id);

// Hands each of these services' loaded views its wanted extensions (none when extensions are off or the
// service is private).
void resync_services(App& app, const std::vector<std::string>& service_ids);

// The services whose list holds the extension, in the order of the services.
std::vector<std::string> services_running(App& app, std::string_view extension_id);

} // namespace ombrix::extensions
