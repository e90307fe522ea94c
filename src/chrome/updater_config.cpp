/*
 * Holds the updater's settings in one compile-time constant and hands out a reference to it. The
 * constant's endpoints are a span over ENDPOINTS, so that array must live as long.
 */
#include "chrome/updater_config.h"

#include <array>

#if !defined(OMBRIX_UPDATE_ENDPOINT) || !defined(OMBRIX_UPDATE_PUBKEY)
#error "the build must define OMBRIX_UPDATE_ENDPOINT and OMBRIX_UPDATE_PUBKEY"
#endif

namespace ombrix::chrome {

namespace {

constexpr std::array<std::string_view, 1> ENDPOINTS{OMBRIX_UPDATE_ENDPOINT};

constexpr UpdaterConfig CONFIG{
    .endpoints = ENDPOINTS,
    .pubkey = OMBRIX_UPDATE_PUBKEY,
    .require_signed_version = true,
    .windows_install_mode = "quiet",
};

} // namespace

const UpdaterConfig& updater_config()
{
    return CONFIG;
}

} // namespace ombrix::chrome
