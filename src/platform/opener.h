#pragma once

// Opening files and folders with the programs the user chose for them, and showing a file in its folder.
// The path is handed to the system as a path, never as part of a command line. Any thread: the backends
// do their work where their system wants it.

#include "platform/window.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace ombrix::platform {

class Opener {
public:
    virtual ~Opener() = default;
    // The file or folder with its default program; the reason when the system could not.
    virtual PlatformResult<void> open(const std::filesystem::path& path) = 0;
    // The file's folder with the file selected.
    virtual PlatformResult<void> reveal(const std::filesystem::path& path) = 0;
    // An address (already escaped) with the system's default handler of its scheme; no program is named and
    // nothing passes through a shell.
    virtual PlatformResult<void> open_address(std::string_view address)
    {
        (void)address;
        return std::unexpected(std::string("not available"));
    }
};

} // namespace ombrix::platform
