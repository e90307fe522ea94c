/*
 * Lets a thread wait for the window's next frame. wait_frame posts a one-shot tick callback to the
 * main loop and sleeps until on_tick has counted a frame or the time is up. The window and
 * callback id are used on the main thread alone; the count is shared under the mutex.
 */
#include "platform/gtk/frame_ticks.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ombrix::platform::gtk {

// Held by shared pointers in posted steps and tick callbacks too, so it can outlive the
// FrameTicks.
struct FrameTicks::Shared {
    std::mutex mutex;
    std::condition_variable ticked;
    std::uint64_t frames = 0;
    // Main thread only.
    GtkWidget* window = nullptr;
    guint callback = 0;
};

namespace {

constexpr auto FRAME_WAIT = std::chrono::milliseconds(34);

gboolean on_tick(GtkWidget*, GdkFrameClock*, gpointer data)
{
    auto* shared = static_cast<std::shared_ptr<FrameTicks::Shared>*>(data)->get();
    {
        std::lock_guard lock(shared->mutex);
        ++shared->frames;
    }
    shared->ticked.notify_all();
    // Lets the next wait register again, and tells the destructor there is no callback to remove.
    shared->callback = 0;
    return G_SOURCE_REMOVE;
}

void release_shared(gpointer data)
{
    delete static_cast<std::shared_ptr<FrameTicks::Shared>*>(data);
}

} // namespace

FrameTicks::FrameTicks(MainLoop& loop, GtkWidget* window) : m_loop(loop), m_shared(std::make_shared<Shared>())
{
    auto shared = m_shared;
    m_loop.post([shared, window] {
        shared->window = window;
        g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&shared->window));
    });
}

FrameTicks::~FrameTicks()
{
    auto shared = m_shared;
    m_loop.post([shared] {
        if (!shared->window)
            return;
        if (shared->callback)
            gtk_widget_remove_tick_callback(shared->window, shared->callback);
        // GObject holds the address of this field, so it must be withdrawn before the record is
        // freed.
        g_object_remove_weak_pointer(G_OBJECT(shared->window), reinterpret_cast<gpointer*>(&shared->window));
    });
}

bool FrameTicks::wait_frame()
{
    std::uint64_t seen = 0;
    {
        std::lock_guard lock(m_shared->mutex);
        // Read before posting, so a tick that comes before the wait begins still counts: with 7
        // seen, 8 ends it at once.
        seen = m_shared->frames;
    }
    auto shared = m_shared;
    bool posted = m_loop.post([shared] {
        // Waits that overlap share one pending callback. For a window that is gone or unmapped
        // none is added, and the wait may run out and return false.
        if (!shared->window || shared->callback || !gtk_widget_get_mapped(shared->window))
            return;
        // The callback's data keeps the record alive for as long as GTK may call it.
        auto* hold = new std::shared_ptr<Shared>(shared);
        shared->callback = gtk_widget_add_tick_callback(shared->window, &on_tick, hold, &release_shared);
    });
    if (!posted)
        return false;
    std::unique_lock lock(m_shared->mutex);
    return m_loop.clock().wait_for(m_shared->ticked, lock, FRAME_WAIT, [&] { return m_shared->frames > seen; });
}

} // namespace ombrix::platform::gtk
