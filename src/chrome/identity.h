#pragma once

#include <compare>
#include <string_view>

namespace ombrix::chrome {

inline constexpr std::string_view PRODUCT_NAME = "Ombrix";
// Names the per-user folders and keys the single-instance rule.
inline constexpr std::string_view APP_IDENTIFIER = "app.ombrix.desktop";

struct AppVersion {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;
    auto operator<=>(const AppVersion&) const = default;
};

// The running version as the build states it ("0.1.0"), and parsed.
std::string_view app_version_text();
AppVersion app_version();

} // namespace ombrix::chrome
