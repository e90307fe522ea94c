#pragma once

#include <filesystem>
#include <string_view>

namespace ombrix::platform {

inline constexpr std::string_view APP_IDENTIFIER = "app.ombrix.desktop";

// The application's per-user folders. Resolving creates nothing; the start-up sequence decides which
// folders to create.
struct UserFolders {
    std::filesystem::path config;
    std::filesystem::path local_data;
    std::filesystem::path cache;
    std::filesystem::path log;
};

} // namespace ombrix::platform
