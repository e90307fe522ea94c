#pragma once

// Opens files with the desktop's default program (GIO) and shows a file in its folder through the file
// manager's org.freedesktop.FileManager1 interface, falling back to opening the folder. Paths travel as
// file URIs, never through a command line. Any thread.

#include "platform/opener.h"

namespace ombrix::platform::gtk {

class DesktopOpener final : public Opener {
public:
    PlatformResult<void> open(const std::filesystem::path& path) override;
    PlatformResult<void> reveal(const std::filesystem::path& path) override;
    PlatformResult<void> open_address(std::string_view address) override;
};

} // namespace ombrix::platform::gtk
