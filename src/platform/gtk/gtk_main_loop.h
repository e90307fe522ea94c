#pragma once

#include "platform/main_loop.h"

#include <glib.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace ombrix::platform::gtk {

// The main thread's job queue on the GLib main context. Each job is an idle source whose destroy-notify owns
// it, so that a job is destroyed without running when the loop closes (callers waiting in MainLoop::call
// then learn "closed" at once instead of at their deadline).
class GtkMainLoop final : public MainLoop {
public:
    // The calling thread becomes the main thread; `context` is the one it iterates (null: the default one).
    explicit GtkMainLoop(Clock& clock, GMainContext* context = nullptr);
    ~GtkMainLoop() override; // closes
    GtkMainLoop(const GtkMainLoop&) = delete;
    GtkMainLoop& operator=(const GtkMainLoop&) = delete;

    bool post(Job job) override;
    bool on_main_thread() const override;
    Clock& clock() override;

    // Iterates the context until quit() (main thread only). Jobs posted before run() wait for it.
    void run();
    // Makes run() return after the job in progress; callable from any thread.
    void quit();

    // Ends the queue for good: pending jobs are destroyed without running, later posts answer false.
    // Callable from any thread.
    void close();
    bool closed() const;

    GMainContext* context() const { return m_context; }

private:
    struct Node;
    static gboolean dispatch(gpointer data);
    static void destroy(gpointer data);

    Clock& m_clock;
    GMainContext* m_context;
    GMainLoop* m_loop;
    std::thread::id m_main_thread;

    mutable std::mutex m_mutex;
    bool m_closed = false;
    // Each holds a reference to its source until the source is gone or close() takes it.
    std::unordered_set<GSource*> m_pending;
};

} // namespace ombrix::platform::gtk
