#pragma once

#include "platform/browser_extensions.h"

#include <string_view>

namespace ombrix::platform {

// WebKitGTK's words for a service profile's extensions: it has none, and no chrome-extension: pages.
inline constexpr std::string_view DESKTOP_NO_EXTENSIONS = "this engine has no browser extensions (WebKitGTK)";

// WebKitGTK runs no browser extensions: every profile answers that it holds none, so the core takes its
// path for an engine without them (views load at once, nothing is added).
class DesktopExtensions final : public BrowserExtensions {
public:
    bool supported() const override { return false; }
    PlatformResult<std::shared_ptr<ExtensionProfile>> profile(WebView& view) override;
};

} // namespace ombrix::platform
