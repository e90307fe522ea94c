#pragma once

namespace ombrix::platform {

// Paces work to the display refresh of the monitor that shows a window. Any thread.
class FramePacer {
public:
    virtual ~FramePacer() = default;
    // Returns at the next vertical blank; false when the display could not be waited on this time (the caller
    // then pauses on its own).
    virtual bool wait_frame() = 0;
};

} // namespace ombrix::platform
