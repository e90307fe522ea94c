#include "commands/clear_commands.h"

#include "base/log.h"
#include "base/url.h"
#include "commands/answers.h"
#include "commands/task_runtime.h"
#include "downloads/service_downloads.h"
#include "services/app_navigation.h"
#include "services/data_stores.h"
#include "services/service_hold.h"
#include "services/service_restart.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/shared.h"

#include <fmt/format.h>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace ombrix::commands {

namespace {

std::string label_of(const std::string& id)
{
    return "svc-" + id;
}

// The data goes only once the clearing goes ahead: a refusal leaves the page address and the downloads as
// they were.
void forget_shown_page(App& app, const std::string& id)
{
    forget_page_address(app, id);
    forget_service_downloads(app, id, true);
}

// Asks the main thread to clear the whole store of the view `label` and then to load `address` into it as
// the application's own move; waits for the engine at most DATA_CLEAR_DEADLINE. A view gone before the main
// thread reaches it answers at once. Not on the main thread.
std::expected<void, std::string> clear_data_in_view(App& app, const std::string& label, const std::string& id,
                                                    const std::string& address)
{
    auto answer = run_view_job_and_wait(
        app, label,
        [&app, id, address](const std::shared_ptr<platform::WebView>& view, std::function<void(bool)> done) {
            view->clear_data([&app, view, id, address, done](platform::PlatformResult<void> result) {
                if (!result) {
                    log_line(fmt::format("clearing data failed: {}", result.error()));
                    done(false);
                    return;
                }
                // The page's leave prompt must not ask: the user asked for this.
                mark_app_navigation(app, id);
                (void)view->navigate(address);
                done(true);
            });
        },
        DATA_CLEAR_DEADLINE);
    if (!answer)
        return std::unexpected(answer.error());
    if (!answer->has_value())
        return std::unexpected(std::string(DATA_CLEAR_TIMED_OUT));
    if (**answer)
        return {};
    return std::unexpected(std::string(DATA_CLEAR_FAILED));
}

// Runs `fn` on the blocking pool and waits; a job that fails by itself answers its failure as the text.
template <class F>
auto blocking(F&& fn) -> decltype(fn())
{
    try {
        return TaskRuntime::process().run_blocking(std::forward<F>(fn));
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

} // namespace

Answer clear_service_data(CommandContext& ctx)
{
    App& app = ctx.app;
    auto& shared = app.shared();
    std::string id = ctx.args.get<std::string>(0);
    {
        // Outside input names the folders deleted below: only a service's own id may.
        auto guard = shared.lock();
        if (!find_service(shared.state.services, id))
            return refuse("unknown service");
    }
    if (auto hold = hold_idle_service(app, id)) {
        forget_shown_page(app, id);
        auto removed = blocking([&app, &id] { return remove_data_store(app, id); });
        hold.reset();
        if (!removed)
            return refuse(fmt::format("{}; try again in a moment", removed.error()));
        return answer_null();
    }
    if (is_view_building(app, id) || !service_webview(app, id))
        return refuse(STILL_LOADING);
    std::string address;
    {
        auto guard = shared.lock();
        const Service* service = find_service(shared.state.services, id);
        if (!service)
            return refuse("unknown service");
        address = service->url;
    }
    auto parsed = parse_url(address);
    if (!parsed)
        return refuse("the service's address is not a web address");
    forget_shown_page(app, id);
    auto cleared = blocking([&app, &id, href = parsed->href()] { return clear_data_in_view(app, label_of(id), id, href); });
    if (!cleared)
        return refuse(cleared.error());
    return answer_null();
}

Answer clear_service_cache(CommandContext& ctx)
{
    App& app = ctx.app;
    std::string id = ctx.args.get<std::string>(0);
    auto before = blocking([&app, &id] { return service_data_size(app, id); });
    if (!before)
        return refuse(before.error());
    if (!*before)
        return refuse(NO_DISK_CACHE);
    if (auto hold = hold_idle_service(app, id)) {
        auto cleared = blocking([&app, &id] { return clear_cache_folders(service_cache_dirs(app, id)); });
        hold.reset();
        if (!cleared)
            return refuse(cleared.error());
    } else {
        if (is_view_building(app, id) || !service_webview(app, id))
            return refuse(STILL_LOADING);
        auto cleared = blocking([&app, &id] { return clear_disk_cache(app, label_of(id)); });
        if (!cleared)
            return refuse(cleared.error());
    }
    auto after = blocking([&app, &id] { return service_data_size(app, id); });
    if (!after)
        return refuse(after.error());
    std::uint64_t freed = **before;
    if (*after)
        freed = **after < **before ? **before - **after : 0;
    return fmt::format("{}", freed);
}

} // namespace ombrix::commands
