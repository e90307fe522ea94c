#include "commands/fullscreen.h"

#include "commands/answers.h"
#include "shell/app.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace ombrix::commands {

namespace {

// Filled once on the main thread: the window showed the asked state, or the window let go of the request
// (destroyed, or overridden by a later one) and will never report it.
struct ShownSlot {
    std::mutex mutex;
    std::condition_variable cv;
    bool shown = false;
    bool dropped = false;
};

// Owned by the window's callback: when the callback is released without having run, the waiter hears so.
struct ShownGuard {
    std::shared_ptr<ShownSlot> slot;
    ~ShownGuard()
    {
        std::lock_guard lock(slot->mutex);
        if (!slot->shown) {
            slot->dropped = true;
            slot->cv.notify_all();
        }
    }
};

struct Asked {
    bool state = false;     // the state answered: the present one, or the one asked for
    bool waiting = false;   // a change was asked for
};

} // namespace

Answer window_fullscreen(CommandContext& ctx)
{
    bool toggle = ctx.args.get<bool>(0);
    App& app = ctx.app;
    auto slot = std::make_shared<ShownSlot>();
    auto asked = on_main(app, [&app, toggle, slot]() -> std::expected<Asked, std::string> {
        auto main = app.system().window(MAIN_WINDOW_LABEL);
        if (!main)
            return std::unexpected(std::string(NO_WINDOW));
        auto fullscreen = main->is_fullscreen();
        if (!fullscreen)
            return std::unexpected(fullscreen.error());
        if (!toggle)
            return Asked{*fullscreen, false};
        auto guard = std::make_shared<ShownGuard>(slot);
        auto set = main->set_fullscreen(!*fullscreen, [guard] {
            std::lock_guard lock(guard->slot->mutex);
            guard->slot->shown = true;
            guard->slot->cv.notify_all();
        });
        if (!set)
            return std::unexpected(set.error());
        return Asked{!*fullscreen, true};
    });
    if (!asked)
        return refuse(asked.error() == platform::CallError::timeout ? FULLSCREEN_TIMED_OUT : NO_WINDOW);
    if (!*asked)
        return refuse(asked->error());
    if (asked->value().waiting) {
        std::unique_lock lock(slot->mutex);
        app.clock().wait_for(slot->cv, lock, FULLSCREEN_WAIT, [&] { return slot->shown || slot->dropped; });
        if (!slot->shown) {
            bool gone = slot->dropped && !app.system().window(MAIN_WINDOW_LABEL);
            return refuse(gone ? NO_WINDOW : slot->dropped ? FULLSCREEN_NOT_CHANGED : FULLSCREEN_TIMED_OUT);
        }
    }
    return answer_flag(asked->value().state);
}

} // namespace ombrix::commands
