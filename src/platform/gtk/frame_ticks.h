#pragma once

#include "platform/frame_pacer.h"
#include "platform/main_loop.h"

#include <gtk/gtk.h>

#include <memory>

namespace ombrix::platform::gtk {

// Waits for the next frame of a window's GDK frame clock, which follows the display's refresh. A window the
// compositor does not draw (hidden, minimised) has no frames: the wait gives up after two refreshes' time.
class FrameTicks final : public FramePacer {
public:
    // `window` stays owned by its DesktopWindow; the pacer holds a weak reference.
    FrameTicks(MainLoop& loop, GtkWidget* window);
    ~FrameTicks() override;
    bool wait_frame() override;

    struct Shared;

private:
    MainLoop& m_loop;
    std::shared_ptr<Shared> m_shared;
};

} // namespace ombrix::platform::gtk
