/*
 * Answers the chrome's commands by name. Every call first passes one check of view label and
 * origin, then a chain of names picks the branch, which replies with JSON text or an error. Most
 * answer on the calling thread; a restart answers from a thread of its own.
 */
#include "shell/shell_commands.h"

#include "base/json.h"
#include "base/log.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/chrome_view.h"
#include "shell/exit_app.h"
#include "shell/restart.h"
#include "state/command_args.h"

#include <fmt/format.h>

namespace ombrix {

namespace {

std::string json_text(std::string_view text)
{
    std::string out;
    json::write_string(out, text);
    return out;
}

// Taking empties the slot, so a request is handed out once. The answer is null or a pair of
// service and address, with null for the service when the request names none.
std::string take_open_request_answer(App& app)
{
    auto request = app.open_request_slot.take();
    if (!request)
        return "null";
    json::Value pair = json::Value::array();
    pair.push_back(request->service ? json::Value(*request->service) : json::Value(nullptr));
    pair.push_back(request->url);
    return json::to_text(pair);
}

} // namespace

std::string state_for_chrome(App& app)
{
    // Copied under the lock and turned into JSON after its release, which keeps the hold short.
    // The fields set below change this copy, not the shared state.
    AppState copy;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        copy = shared.state;
    }
    copy.platform = "windows";
    copy.codesigned = false;
    copy.own_attention = false;
    copy.appmenu_offer = false;
    copy.safe_mode = app.safe_mode();
    return state_json_compact(copy);
}

void invoke_handler(App& app, platform::InvokeCall call, platform::InvokeReply reply)
{
    if (call.webview_label != CHROME_LABEL || !chrome_navigation_allowed(app, call.origin)) {
        reply(std::unexpected(fmt::format("command {} not allowed here", call.name)));
        return;
    }
    const std::string& name = call.name;
    if (name == "get_state") {
        // The state is answered first, and the notices are handed over only after that.
        reply(state_for_chrome(app));
        app.notices().hand_over();
    } else if (name == "get_sandbox") {
        reply(json_text(app.sandbox_retry.load() ? std::string(SANDBOX_RETRY_TEXT) : app.sandbox_note.get()));
    } else if (name == "updated_to") {
        auto version = app.updated_to.take();
        reply(version ? json_text(*version) : std::string("null"));
    } else if (name == "take_open_request") {
        reply(take_open_request_answer(app));
    } else if (name == "quit_app") {
        log_line("quit: from the chrome (shortcut or palette)");
        exit_app(app, 0);
        reply(std::string("null"));
    } else if (name == "restart_app") {
        // Arguments that do not parse become an empty value, which leaves the verdict to bool_arg.
        auto args = json::parse(call.args_json);
        auto careful = bool_arg(args ? *args : json::Value(), "careful", name);
        if (!careful) {
            reply(std::unexpected(careful.error()));
            return;
        }
        // The thread gets a copy of reply, because the original is still needed to report that the
        // thread could not start.
        auto started = start_background_thread("", [&app, careful = *careful, reply] { reply(restart_app(app, careful)); });
        if (!started)
            reply(std::unexpected(started.error()));
    } else {
        reply(std::unexpected(fmt::format("command {} not found", name)));
    }
}

} // namespace ombrix
