#pragma once

#include "platform/main_loop.h"
#include "platform/run_events.h"
#include "platform/window.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ombrix::platform {

// The run events and the ways out of the loop, the same for every backend: an exit asked for, the loop's
// own request when its last window closes (which a handler may refuse), and the finish that destroys the
// windows before the exit event. Main thread, but for request.
class RunExit {
public:
    struct Backend {
        // The windows still open, which the finish destroys.
        std::function<std::vector<std::shared_ptr<Window>>()> windows;
        // Ends the backend's loop once the exit event has been delivered.
        std::function<void(int code)> end;
        // Sees every event before the handler does; may be empty.
        std::function<void(const RunEvent&)> seen;
    };

    RunExit(MainLoop& loop, Backend backend) : m_loop(loop), m_backend(std::move(backend)) {}
    RunExit(const RunExit&) = delete;
    RunExit& operator=(const RunExit&) = delete;

    // Keeps the handler and delivers the ready event.
    void start(RunEventHandler handler)
    {
        m_handler = std::move(handler);
        RunEvent ready{.kind = RunEventKind::ready};
        deliver(ready);
    }

    // Any thread. False when the loop is gone.
    bool request(int code)
    {
        return m_loop.post([this, code] {
            if (m_exiting)
                return;
            m_exiting = true;
            RunEvent requested{.kind = RunEventKind::exit_requested, .code = code};
            deliver(requested);
            finish(code);
        });
    }

    // Every window is being closed without events: the windows that go from here ask for no exit, until a
    // window is made again.
    void closing_all() { m_closing = true; }
    void window_made() { m_closing = false; }

    // A window has gone; `last`: none is left open.
    void window_gone(bool last)
    {
        if (!last || m_exiting || m_closing || !m_handler)
            return;
        // The loop's own exit request when its last window closes: a handler may keep the loop running.
        m_loop.post([this] {
            if (m_exiting)
                return;
            RunEvent requested{.kind = RunEventKind::exit_requested};
            deliver(requested);
            if (requested.prevent_exit)
                return;
            m_exiting = true;
            finish(0);
        });
    }

private:
    void deliver(RunEvent& event)
    {
        if (m_backend.seen)
            m_backend.seen(event);
        if (m_handler)
            m_handler(event);
    }

    void finish(int code)
    {
        for (auto& w : m_backend.windows())
            (void)w->destroy();
        RunEvent exit{.kind = RunEventKind::exit, .code = code};
        deliver(exit);
        m_backend.end(code);
    }

    MainLoop& m_loop;
    Backend m_backend;
    RunEventHandler m_handler;
    bool m_exiting = false;
    bool m_closing = false;
};

} // namespace ombrix::platform
