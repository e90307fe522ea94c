#pragma once

// The icon a service's toasts show: a small PNG the chrome draws, kept as one file per service in the
// `notify-icons` folder of the cache folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

class App;

inline constexpr std::size_t NOTIFY_ICON_MAX_BYTES = 65536;

// 1 to 64 of a-z, 0-9 and "-", and no name Windows keeps for a device ("con", "lpt1"…).
bool safe_icon_name(std::string_view id);

// The icon file of a service; none when the cache folder is unknown or the id cannot name a file.
std::optional<std::filesystem::path> notify_icon_path(App& app, std::string_view service_id);

// Deletes the service's icon file, if it has one; a failure is ignored.
void delete_notify_icon(App& app, std::string_view service_id);

// Keeps `png` as the service's icon, or removes the icon when there is none or the service is private.
// Errors: "no such service", "bad id", "not a small PNG", or the file system's. Rewrites nothing when the
// file already holds these bytes.
std::expected<void, std::string> set_notify_icon(App& app, const std::string& service_id,
                                                 const std::optional<std::vector<std::uint8_t>>& png);

} // namespace ombrix
