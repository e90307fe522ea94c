#pragma once

// The updater's fixed configuration. The feed address and the public key are settings of the build
// (OMBRIX_UPDATE_ENDPOINT, OMBRIX_UPDATE_PUBKEY), so a release build can carry its own.

#include <span>
#include <string_view>

namespace ombrix::chrome {

struct UpdaterConfig {
    std::span<const std::string_view> endpoints; // one HTTPS address of the release manifest
    // The minisign public key that verifies update packages: the base64 form of the whole two-line public
    // key file (a comment line naming the key id, then the key).
    std::string_view pubkey;
    bool require_signed_version = true;
    std::string_view windows_install_mode; // "quiet"
};

const UpdaterConfig& updater_config();

} // namespace ombrix::chrome
