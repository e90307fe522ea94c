#pragma once

// Building the web view `svc-<id>` of one service: its data folder or store, its scripts, its handlers and
// its extensions. Runs on the caller's thread, never the main thread: the view is made there and waited
// for; every later call into it is posted. The view is left hidden and far outside the window.

#include "extensions/profile_sync.h"
#include "platform/webview.h"
#include "services/deferred_navigation.h"
#include "services/service_runtime.h"
#include "state/app_state.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

class App;

inline constexpr std::uint32_t VIEW_BUILD_RETRIES = 20;
inline constexpr std::chrono::milliseconds VIEW_BUILD_RETRY_PAUSE{250};
inline constexpr std::chrono::milliseconds WARMING_PAUSE{50};
inline constexpr std::chrono::milliseconds SLOW_VIEW_BUILD{1000};
inline constexpr double FALLBACK_WINDOW_WIDTH = 1024;
inline constexpr double FALLBACK_WINDOW_HEIGHT = 768;
inline constexpr double OFF_SCREEN_POSITION = -20000;
inline constexpr std::size_t MAX_START_ADDRESS_BYTES = 2047;

inline constexpr std::string_view PUT_TO_SLEEP_WHILE_BUILDING = "put to sleep while it was being built";

struct BuiltServiceView {
    std::shared_ptr<platform::WebView> view;
    std::uint32_t generation = 0;
};

std::expected<BuiltServiceView, std::string> create_service_view(App& app, const std::string& service_id);

// Under the caller's hold of the state lock: none when the service is gone, extensions are off or the
// service is private; otherwise its installed extensions in the service's order (possibly none).
std::optional<std::vector<ViewExtension>> service_extension_folders(const AppState& state, std::string_view service_id,
                                                                    const std::filesystem::path& extensions_folder);
// None unless `name` is 1 to 64 characters of A-Z, a-z, 0-9 and "-".
std::optional<std::filesystem::path> join_extension_folder(const std::filesystem::path& base, std::string_view name);

// With a list: the extension pass on the main thread, which releases `deferred` when done; without one,
// the deferred navigation alone.
void load_service_extensions(App& app, std::shared_ptr<platform::WebView> view,
                             std::optional<std::vector<ViewExtension>> extensions,
                             std::shared_ptr<DeferredNavigation> deferred);

// A copy of the record after setting or clearing `warming`; none without a record.
std::optional<ServiceRuntime> set_warming(App& app, const std::string& service_id);
std::optional<ServiceRuntime> clear_warming(App& app, const std::string& service_id);

void request_webview_mute(App& app, const std::shared_ptr<platform::WebView>& view, bool muted);
void install_context_menu_handler(App& app, const std::shared_ptr<platform::WebView>& view,
                                  const std::string& service_id, bool popup);

} // namespace ombrix
