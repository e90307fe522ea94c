/*
 * Answers the chrome's calls about the application itself, such as updates, the sandbox, the
 * window, quitting and language. Handlers take state from ctx.app and ctx.layer and arguments by
 * position from ctx.args, and return JSON text or a refusal. Some answer with a constant, and the
 * accent and memory queries run through TaskRuntime.
 */
#include "commands/app_commands.h"

#include "services/page_menu_setup.h"

#include "base/json.h"
#include "base/log.h"
#include "commands/answers.h"
#include "commands/command_layer.h"
#include "commands/fullscreen.h"
#include "commands/task_runtime.h"
#include "shell/accent.h"
#include "shell/app.h"
#include "shell/exit_app.h"
#include "shell/memory_report.h"
#include "shell/restart.h"
#include "shell/run_and_window_events.h"
#include "shell/tray_menu.h"
#include "updater/staged_update.h"

#include <array>
#include <algorithm>

namespace ombrix::commands {

Answer update_ready(CommandContext& ctx)
{
    std::optional<std::string> version;
    {
        // The version is copied, not referred to, since the mutex no longer protects the slot's
        // update after this block.
        auto& slot = update_slot();
        std::lock_guard lock(slot.mutex);
        if (slot.update)
            version = slot.update->version;
    }
    if (!version)
        return answer_null();
    // The shutdown test touches the program's folder, so it runs with no lock held.
    bool on_quit = update_applies_on_quit(ctx.app, true);
    std::string out;
    json::Writer w(out, json::Style::compact);
    w.begin_object();
    w.field("version", *version);
    w.field("onQuit", on_quit);
    w.end_object();
    return out;
}

Answer updated_to(CommandContext& ctx)
{
    return answer_opt_text(ctx.app.updated_to.take());
}

Answer get_sandbox(CommandContext& ctx)
{
    // Once retry_sandbox() has set the flag, the retry sentence takes the place of the stored
    // note.
    if (ctx.app.sandbox_retry.load())
        return answer_text(ctx.app.system().sandbox_retry_sentence());
    return answer_text(ctx.app.sandbox_note.get());
}

Answer sandbox_package(CommandContext&)
{
    return answer_null();
}

Answer retry_sandbox(CommandContext& ctx)
{
    ctx.app.sandbox_retry.store(true);
    return answer_text(ctx.app.system().sandbox_retry_sentence());
}

Answer tray_missing(CommandContext& ctx)
{
    return answer_flag(ctx.app.tray_checks() == nullptr);
}

Answer system_accent_task(CommandContext& ctx)
{
    App& app = ctx.app;
    // The lambda holds the App itself, so the work does not reach through ctx.
    return TaskRuntime::process().run_blocking([&app] { return system_accent(app); });
}

Answer get_memory_task(CommandContext& ctx)
{
    App& app = ctx.app;
    return TaskRuntime::process().run_blocking([&app] { return get_memory(app); });
}

Answer spell_dictionaries_task(CommandContext&)
{
    return spell_dictionaries();
}

// Hides the main window when closing to the tray is active and minimizes it otherwise; it does not
// destroy it. The results of hide() and minimize() are dropped, so the answer is null in each
// case, also when there is no main window.
Answer close_window(CommandContext& ctx)
{
    auto main = ctx.app.system().window(MAIN_WINDOW_LABEL);
    if (!main)
        return answer_null();
    if (close_to_tray_active(ctx.app)) {
        (void)main->hide();
        show_close_to_tray_notice(ctx.app);
    } else {
        (void)main->minimize();
    }
    return answer_null();
}

Answer quit_app(CommandContext& ctx)
{
    log_line(QUIT_FROM_CHROME_LOG);
    exit_app(ctx.app, 0);
    return answer_null();
}

Answer restart_app_task(CommandContext& ctx)
{
    // A missing argument counts as false.
    return restart_app(ctx.app, ctx.args.optional<bool>(0).value_or(false));
}

Answer retry_failed(CommandContext& ctx)
{
    App& app = ctx.app;
    // The pass is copied here and captured by value, so the request needs neither ctx nor the
    // areas if it runs after this handler has returned.
    auto pass = ctx.layer.areas().retry_failed_pages;
    ctx.layer.retries().request([&app, pass] { pass(app); });
    return answer_null();
}

Answer is_locked(CommandContext& ctx)
{
    auto& shared = ctx.app.shared();
    // The guard must be held while locked is read; it lives until the answer has been built.
    auto guard = shared.lock();
    return answer_flag(shared.locked);
}

Answer login_item(CommandContext&)
{
    return answer_text(std::string_view());
}

Answer get_webrtc(CommandContext&)
{
    return answer_null();
}

Answer get_passkeys(CommandContext& ctx)
{
    auto report = ctx.layer.areas().passkey_report();
    // There are three answers: true, false, and null when the report holds no value.
    return report ? answer_flag(*report) : answer_null();
}

Answer os_privacy(CommandContext&)
{
    // The qualifier is needed: without it, lookup would stop at this handler, which has the same
    // name and takes a CommandContext.
    return ombrix::os_privacy();
}

Answer open_os_privacy(CommandContext& ctx)
{
    static constexpr std::array<std::string_view, 4> KINDS = {"camera", "microphone", "location", "notifications"};
    // The comparison is exact, so "Camera" is refused just like an unknown kind.
    if (std::ranges::find(KINDS, ctx.args.get<std::string>(0)) == KINDS.end())
        return refuse(PRIVACY_FAILED);
    return answer_null();
}

Answer set_ui_lang(CommandContext& ctx)
{
    ctx.layer.ui_language().set_tag(ctx.args.get<std::string>(0));
    // Reads the tag back from ui_language() instead of reusing the argument, so the menu follows
    // what is held there; set_tag() must therefore come first.
    set_page_menu_language(ctx.layer.ui_language().tag());
    // The tray shows the label; it asks for its own refresh when the label changed.
    if (auto morning = ctx.args.optional<std::string>(1); morning && usable_morning_label(*morning))
        set_tray_morning_label(ctx.app, *morning);
    return answer_null();
}

Answer set_go_menu(CommandContext&)
{
    return answer_null();
}

Answer get_app_menu(CommandContext&)
{
    return answer_null();
}

Answer set_app_menu(CommandContext&)
{
    return refuse(APP_MENU_REFUSAL);
}

} // namespace ombrix::commands
