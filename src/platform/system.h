#pragma once

#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/main_loop.h"

#include <expected>
#include <string>

namespace ombrix::platform {

// What the core may ask of the system. One instance lives for the whole process; later areas extend it
// with windows, views, the tray and toasts.
class System {
public:
    virtual ~System() = default;

    virtual MainLoop& main_loop() = 0;
    virtual Clock& clock() = 0;

    // The per-user folders of APP_IDENTIFIER, or why they cannot be known (no home folder).
    virtual std::expected<UserFolders, std::string> user_folders() = 0;

    // Ends the process with `code`. The sim backend records the code and closes its loop instead, so that a
    // test can read it; callers therefore return normally after this call.
    virtual void exit_process(int code) = 0;
};

} // namespace ombrix::platform
