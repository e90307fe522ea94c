/*
 * Carries out the chrome's commands on one service's page. Shared state is read and changed in
 * short lock scopes, and the lock is released before the view, the main thread or a blocking task
 * is called, so no other thread has to wait for it meanwhile. What was checked can change in
 * between, which is why inspect_service checks again before it opens anything.
 */
#include "commands/page_commands.h"

#include "base/json.h"
#include "bridge/page_call.h"
#include "commands/answers.h"
#include "commands/task_runtime.h"
#include "services/page_events.h"
#include "services/pill.h"
#include "services/runtime_records.h"
#include "services/wake.h"
#include "services/zoom_steps.h"
#include "shell/app.h"
#include "shell/native_strings.h"
#include "shell/shared.h"

#include <exception>

namespace ombrix::commands {

namespace {

// The label by which page_call finds a service's view: id \"a1\" gives \"svc-a1\".
std::string label_of(const std::string& id)
{
    return "svc-" + id;
}

// Every error other than a timeout reads as an ended event loop.
std::string call_error_text(platform::CallError error)
{
    return error == platform::CallError::timeout ? "the main thread did not answer" : "the event loop has ended";
}

// The live record says the service's page is loaded and answering calls.
bool is_ready(Shared& shared, const std::string& id)
{
    // An id without a record counts as not ready. The callers hold the shared lock.
    const auto* record = runtime_entry(shared.runtimes, id);
    return record && record->status == ViewState::ready;
}

} // namespace

// Stores the new zoom first and then applies it to the view if there is one, so a service without
// a view still keeps the step. The answer is the resulting zoom as a JSON number.
Answer zoom_service(CommandContext& ctx)
{
    App& app = ctx.app;
    auto& shared = app.shared();
    std::string id = ctx.args.get<std::string>(0);
    int dir = ctx.args.get<std::int32_t>(1);
    double zoom = 1.0;
    {
        auto guard = shared.lock();
        Service* service = find_service(shared.state.services, id);
        if (!service)
            return refuse("unknown service");
        double current = service->zoom;
        zoom = next_zoom(current, dir);
        service->zoom = zoom;
        // A step that leaves the zoom where it was asks for no save.
        if (zoom != current)
            shared.request_save();
    }
    if (auto view = service_webview(app, id)) {
        auto set = on_main(app, [view, zoom] { return view->set_zoom(zoom); });
        // Two results are nested: the outer one tells whether the main thread ran the call, the
        // inner one whether the view accepted the zoom.
        if (!set)
            return refuse(call_error_text(set.error()));
        if (!*set)
            return refuse(set->error());
        update_pill(app, id, false, false);
    }
    std::string out;
    json::write_double(out, zoom);
    return out;
}

// Whatever stands in the way answers false and not a refusal; true means that the page was asked
// to print, not that it has printed.
Answer print_service(CommandContext& ctx)
{
    App& app = ctx.app;
    auto& shared = app.shared();
    std::string id = ctx.args.get<std::string>(0);
    bool ready = false;
    {
        auto guard = shared.lock();
        ready = is_ready(shared, id) && !shared.locked;
    }
    if (!ready || !service_webview(app, id) || !is_active_service(app, id))
        return answer_flag(false);
    page_call(app, label_of(id), PageFunction::print, json::Value::array());
    return answer_flag(true);
}

// Decides separately whether the tools may be opened and whether the present view was built with
// them. A view built without them is restarted first, and then the tools open on the main thread.
Answer inspect_service(CommandContext& ctx)
{
    App& app = ctx.app;
    auto& shared = app.shared();
    std::string id = ctx.args.get<std::string>(0);
    bool allowed = false;
    bool built_with = false;
    {
        auto guard = shared.lock();
        const Service* service = find_service(shared.state.services, id);
        // A switch that was never set counts as off, and a private service is refused even with
        // the switch on.
        allowed = !shared.locked && service && service->devtools.value_or(false) && !service->is_private;
        const auto* record = runtime_entry(shared.runtimes, id);
        built_with = record && record->devtools_allowed;
    }
    if (!allowed || !service_webview(app, id))
        return refuse(DEVTOOLS_OFF);
    if (!built_with) {
        try {
            // The view takes its developer tools at its build: a new one is made as the switch now asks.
            auto restarted = TaskRuntime::process().run_blocking([&app, &id] { return restart_service(app, id); });
            if (!restarted)
                return refuse(restarted.error());
        } catch (const std::exception& e) {
            return refuse(e.what());
        }
    }
    // Fetched anew because a restart may have replaced the view. The lock was free in the
    // meantime, so the app's lock and the record are checked again too.
    auto view = service_webview(app, id);
    {
        auto guard = shared.lock();
        auto* record = runtime_entry(shared.runtimes, id);
        if (!view || shared.locked || !record || !record->devtools_allowed)
            return refuse(NOT_LOADED);
    }
    auto opened = on_main(app, [view] { return view->open_devtools(); });
    if (!opened)
        return refuse(call_error_text(opened.error()));
    if (!*opened)
        return refuse(opened->error());
    {
        // Marked only once the window is really open.
        auto guard = shared.lock();
        // Looked up again, since the record may have gone while the window was opening without the
        // lock held.
        if (auto* record = runtime_entry(shared.runtimes, id))
            record->devtools_opened = true;
    }
    return answer_null();
}

Answer pick_unread(CommandContext& ctx)
{
    App& app = ctx.app;
    auto& shared = app.shared();
    std::string id = ctx.args.get<std::string>(0);
    bool may = false;
    {
        auto guard = shared.lock();
        may = !shared.locked && is_ready(shared, id);
    }
    if (!may || !service_webview(app, id))
        return refuse(PICK_NOT_LOADED);
    {
        auto guard = shared.lock();
        // Stored before the page is called, so that a quick answer already finds it. With the
        // clock at 100 seconds the pick ends at 165.
        shared.pending_pick = PendingPick{id, app.clock().monotonic() + PICK_LIFE};
    }
    page_call(app, label_of(id), PageFunction::pick, json::Value::array({json::Value(tr("pill.pick"))}));
    return answer_null();
}

Answer open_in_browser(CommandContext& ctx)
{
    App& app = ctx.app;
    std::string id = ctx.args.get<std::string>(0);
    try {
        // The captured references stay valid because run_blocking returns with the task's result;
        // an exception from it becomes a refusal below.
        auto opened = TaskRuntime::process().run_blocking([&app, &id] { return open_page_in_browser(app, id); });
        if (!opened)
            return refuse(opened.error());
    } catch (const std::exception& e) {
        return refuse(e.what());
    }
    return answer_null();
}

} // namespace ombrix::commands
