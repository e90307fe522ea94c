/*
 * Answers a request for any view's extension profile with the same fixed error text.
 */
#include "platform/gtk/desktop_extensions.h"

#include <string>

namespace ombrix::platform {

PlatformResult<std::shared_ptr<ExtensionProfile>> DesktopExtensions::profile(WebView& view)
{
    (void)view;
    return std::unexpected(std::string(DESKTOP_NO_EXTENSIONS));
}

} // namespace ombrix::platform
