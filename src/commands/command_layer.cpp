/*
 * Takes one call from a page through the allow-list, lookup, argument reading and the lock check
 * to its body. invoke picks the thread, while run and run_on_main share prepare, so both read
 * arguments first and check the lock second. Refusals, unknown names and sync commands are
 * answered before invoke returns; a task answers later through the reply moved into it.
 */
#include "commands/command_layer.h"

#include "chrome/allow_list.h"
#include "commands/access.h"
#include "commands/framework_commands.h"
#include "commands/task_runtime.h"
#include "shell/app.h"
#include "shell/chrome_view.h"

#include <fmt/format.h>

namespace ombrix::commands {

std::string not_found_text(std::string_view name)
{
    return fmt::format("Command {} not found", name);
}

std::string not_allowed_text(std::string_view name)
{
    return fmt::format("Command {} not allowed by ACL", name);
}

CommandLayer::CommandLayer(App& app, AreaCalls areas) : m_app(app), m_areas(std::move(areas))
{
    if (!m_areas.views)
        m_areas.views = live_service_views(app);
}

void CommandLayer::invoke(platform::InvokeCall call, platform::InvokeReply reply)
{
    Caller caller{
        .webview_label = call.webview_label,
        .window_label = call.window_label,
        .origin = call.origin,
        .origin_is_local = origin_is_local(call.origin),
    };
    Access access = check_access(chrome::capability_allow_list(), call.name, caller);
    // A name the allow-list does not know is an unknown command for the chrome, and a refusal for every
    // other caller, which so learns nothing of the names that exist.
    bool chrome_caller = caller.webview_label == chrome::CHROME_VIEW_LABEL && caller.origin_is_local;
    if (access == Access::refused || (access == Access::unlisted && !chrome_caller)) {
        reply(std::unexpected(not_allowed_text(call.name)));
        return;
    }
    // True means the call is already dealt with, so nothing below may touch reply again; on false
    // the reply is still owed.
    if (run_framework_command(m_app, call, reply))
        return;
    const CommandEntry* entry = find_command(call.name);
    if (!entry) {
        reply(std::unexpected(not_found_text(call.name)));
        return;
    }
    if (entry->kind == CommandKind::sync) {
        reply(run(*entry, call));
        return;
    }
    if (entry->on_main) {
        // An empty result has answered nothing, so the call, still whole, falls through to the
        // task, which prepares its context afresh.
        if (auto answer = run_on_main(*entry, call)) {
            reply(std::move(*answer));
            return;
        }
    }
    // The task holds a bare this and a pointer to a static table row, so the layer has to outlive
    // its tasks.
    TaskRuntime::process().spawn(
        [this, entry, call = std::move(call), reply = std::move(reply)] { reply(run(*entry, call)); });
}

std::expected<CommandContext, std::string> CommandLayer::prepare(const CommandEntry& entry,
                                                                const platform::InvokeCall& call)
{
    // Stays empty for a command that declares no arguments: its text is never parsed, so even "not
    // json" can't end the call here.
    ReadArgs args;
    if (!entry.args.empty()) {
        RawArgs raw{parse_args_text(call.args_json), call.args_json};
        auto read = read_args(entry.name, entry.args, raw);
        if (!read)
            return std::unexpected(std::move(read.error()));
        args = std::move(*read);
    }
    if (entry.refuses_while_locked && locked())
        return std::unexpected(std::string(UNLOCK_FIRST));
    return CommandContext{m_app, *this, std::move(args), call.origin, call.webview_label, call.args_json};
}

Answer CommandLayer::run(const CommandEntry& entry, const platform::InvokeCall& call)
{
    auto context = prepare(entry, call);
    if (!context)
        return std::unexpected(std::move(context.error()));
    return entry.body(*context);
}

std::optional<Answer> CommandLayer::run_on_main(const CommandEntry& entry, const platform::InvokeCall& call)
{
    // A call that ends before its body is answered by a task, as every async command's is.
    auto context = prepare(entry, call);
    if (!context || !entry.on_main)
        return std::nullopt;
    return entry.on_main(*context);
}

bool CommandLayer::origin_is_local(std::string_view origin)
{
    std::lock_guard guard(m_origin_mutex);
    // The outer optional tells whether anything was parsed yet, the inner one whether it read as a
    // URL, so a malformed origin is remembered too.
    if (!m_origin_parsed || m_origin_seen != origin) {
        m_origin_seen = origin;
        m_origin_parsed = parse_url(origin);
    }
    return chrome_url_allowed(m_app, *m_origin_parsed);
}

bool CommandLayer::locked()
{
    auto& shared = m_app.shared();
    // Released on return, before the body runs, so a body can take this lock itself.
    auto guard = shared.lock();
    return shared.locked;
}

platform::CommandHandler command_handler(App& app, AreaCalls areas)
{
    auto layer = std::make_shared<CommandLayer>(app, std::move(areas));
    // Copies of the handler share one layer, and with it the remembered origin and the get_state
    // flag.
    return [layer](platform::InvokeCall call, platform::InvokeReply reply) {
        layer->invoke(std::move(call), std::move(reply));
    };
}

} // namespace ombrix::commands
