#pragma once

// What the desktop backend tells the user about the system: the distribution's own name for itself and the
// version of the WebKitGTK library the program runs with.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::platform::gtk {

// PRETTY_NAME of an os-release text (shell-style assignments, values optionally quoted); "Linux" when the
// text does not set it, as os-release(5) says. Control characters are dropped and the name is cut at 128
// bytes (on a character boundary), so that a broken file cannot fill a report.
std::string os_release_pretty_name(std::string_view text);

// The name from /etc/os-release, else /usr/lib/os-release; none when neither can be read. Reads at most
// 64 KiB.
std::optional<std::string> read_os_release_name(const std::filesystem::path& etc = "/etc/os-release",
                                                const std::filesystem::path& lib = "/usr/lib/os-release");

// The kernel's release as uname(2) gives it ("6.1.0-18-amd64"); none when the call fails.
std::optional<std::string> kernel_release();

// What the diagnostics and the start-up line say of the system: "{distribution}, Linux {release}", with
// either part alone when the other is not known, or "unknown".
std::string os_version_text(const std::optional<std::string>& distribution, const std::optional<std::string>& release);

// "WebKitGTK 2.50.1": the library loaded at run time, which may be newer than the one built against.
std::string webkit_version_text();

} // namespace ombrix::platform::gtk
