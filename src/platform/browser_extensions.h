#pragma once

// The browser extensions that a web view's browser profile holds: listing them, adding one from an
// unpacked folder, removing one and turning one on. Main thread only. A call that cannot be made fails at
// once and its completion never runs; a call that was made answers through its completion exactly once, on
// the main thread, after the call has returned.

#include "platform/webview.h"
#include "platform/window.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ombrix::platform {

struct ProfileExtension {
    // The engine's own id of the extension in this profile.
    std::string id;
    bool enabled = true;
    bool operator==(const ProfileExtension&) const = default;
};

using ExtensionListDone = std::function<void(PlatformResult<std::vector<ProfileExtension>>)>;
// The id the engine gave the added extension.
using ExtensionAddDone = std::function<void(PlatformResult<std::string>)>;

// One browser profile's extensions. The handle stays usable after the view it came from closes: the
// profile outlives its views.
class ExtensionProfile {
public:
    virtual ~ExtensionProfile() = default;
    virtual PlatformResult<void> list(ExtensionListDone done) = 0;
    // Adds the unpacked extension in `folder`.
    virtual PlatformResult<void> add(const std::filesystem::path& folder, ExtensionAddDone done) = 0;
    virtual PlatformResult<void> remove(const std::string& id, WebViewDone done) = 0;
    // Turns the extension on (nothing ever turns one off).
    virtual PlatformResult<void> enable(const std::string& id, WebViewDone done) = 0;
};

class BrowserExtensions {
public:
    virtual ~BrowserExtensions() = default;
    // Whether extensions can run in this engine at all. Any thread.
    virtual bool supported() const = 0;
    // The profile of `view`, or the engine's reason, in its own terms, why the profile holds no extensions
    // (an engine too old for them, or one that has none).
    virtual PlatformResult<std::shared_ptr<ExtensionProfile>> profile(WebView& view) = 0;
};

} // namespace ombrix::platform
