#pragma once

// The fixed description of the program that the window framework is given at start: identity, the chrome's
// content security policy, the allow-list, the updater's configuration, the window icon and the assets. It is
// built once, before the framework runs, and never changes.

#include "chrome/allow_list.h"
#include "chrome/asset_table.h"
#include "chrome/identity.h"
#include "chrome/updater_config.h"
#include "chrome/window_icon.h"

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace ombrix::chrome {

struct AppContext {
    std::string_view product_name;
    std::string_view identifier;
    std::string_view version_text;
    AppVersion version;
    std::string_view asset_scheme;
    // Without the script-src the framework adds for the entry page (entry_page_policy).
    std::string content_policy;
    std::span<const Permission> allow_list;
    const UpdaterConfig* updater = nullptr;
    WindowIcon window_icon;
    std::span<const AssetEntry> assets;
};

// Fails only when the program's own icon cannot be decoded.
std::expected<AppContext, std::string> build_app_context();

} // namespace ombrix::chrome
