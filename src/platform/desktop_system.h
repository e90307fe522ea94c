#pragma once

// The desktop program's platform: the backend that shows real windows (the GTK one on Linux). The process
// entry makes it once, on the thread that becomes the main thread, and hands it the program's own assets.

#include "platform/system.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::platform {

// One answer of the program's own scheme.
struct AssetAnswer {
    int status = 200; // 200, 404 or 500
    std::string mime_type;
    std::string body;
    // Sent as the Content-Security-Policy header (HTML answers).
    std::optional<std::string> content_security_policy;
};

// Answers a request for `path` (beginning with "/") under System::asset_url. Runs on the main thread.
using AssetServer = std::function<AssetAnswer(std::string_view path)>;

struct IconPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba; // rows top to bottom, 4 bytes a pixel
};

struct DesktopSetup {
    std::vector<std::string> args; // the command line, the program's path first
    AssetServer assets;
    std::string product_name = "Ombrix";
    // The default icon of the program's windows.
    std::optional<IconPixels> window_icon;
};

// Needs no display: the desktop is reached through System::open_desktop. Fails with one sentence when the
// backend cannot be made at all.
std::expected<std::unique_ptr<System>, std::string> create_desktop_system(DesktopSetup setup);

} // namespace ombrix::platform
