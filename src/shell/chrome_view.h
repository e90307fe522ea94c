#pragma once

// The chrome's web view "chrome" in "main": its creation, where it may navigate, and what happens when its
// processes fail (reload, rebuild, or give up with exit code 1). Also the watch on a state file that could
// not be read at start-up.

#include "base/url.h"
#include "platform/webview.h"
#include "platform/window.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

class App;

inline constexpr std::string_view CHROME_INIT_SCRIPT = "Object.freeze(Object.prototype);";
inline constexpr std::string_view CHROME_BROWSER_ARGUMENTS =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --disable-gpu";
inline constexpr std::chrono::seconds CHROME_CRASH_CHAIN_GAP{30};
inline constexpr std::chrono::seconds CHROME_UNRESPONSIVE_LOG_GAP{60};
inline constexpr int CHROME_REBUILD_ATTEMPTS = 20;
inline constexpr std::chrono::milliseconds CHROME_REBUILD_PAUSE{250};
inline constexpr std::uint64_t CODE_CACHE_LIMIT_BYTES = 67'108'864;
inline constexpr std::chrono::seconds STATE_READABLE_CHECK_GAP{10};

// Dark: 22, 22, 25; light, or a theme that cannot be read: 250, 250, 251; opaque.
platform::Rgba chrome_background_color(platform::Window& window);

std::filesystem::path chrome_data_dir(App& app);

// The framework's asset scheme, or http(s) on its asset host; nothing else.
bool chrome_navigation_allowed(App& app, std::string_view url);
// The same for an address already parsed (none when it did not parse).
bool chrome_url_allowed(App& app, const std::optional<Url>& parsed);

// Builds the view in "main". The file work (moving the old data folder, the once-per-process code-cache
// trim) runs on the calling thread; the view is created on the main thread.
platform::PlatformResult<std::shared_ptr<platform::WebView>> build_chrome_webview(App& app);

void on_chrome_page_load(App& app, const platform::PageLoadEvent& event);
void on_chrome_process_event(App& app, const platform::ProcessFailure& failure);

// True when the chrome is being brought back, false when the process is quitting (the third failure of a
// chain, each less than 30 s after the one before).
bool on_chrome_process_failed(App& app, std::string_view description);

// Thread body: closes what is left of the chrome, waits while "main" is minimised, then builds it again.
void rebuild_chrome(App& app);

// Deletes each profile's "Code Cache" above 64 MiB; answers how many were deleted.
int trim_code_caches(App& app);

// Thread body: every 10 s tries to read the state file; once it can, tells the user to restart.
void watch_state_readable(App& app, std::filesystem::path state_path);

} // namespace ombrix
