/*
 * Connects the command layer to the rest of the application through a table of callables and an
 * interface for service views. Most callables forward to a function elsewhere, and a few convert
 * its result into the command layer's own types. Service views come in two forms: one that posts
 * work to the event loop for a live web view, and one that reports no views at all. The table
 * leaves its views empty, and the two factory functions supply them separately.
 */
#include "commands/neighbours.h"
#include "commands/bridge_dispatch.h"
#include "bridge/page_activity.h"
#include "bridge/page_call.h"
#include "downloads/service_downloads.h"
#include "lock/hello.h"

#include "services/app_navigation.h"
#include "services/data_stores.h"
#include "services/recovery.h"
#include "services/remove_service.h"
#include "services/sleep.h"
#include "services/view_neighbours.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/apply_settings.h"
#include "shell/tray_menu.h"
#include "shell/tray_neighbours.h"
#include "updater/update_records.h"

namespace ombrix::commands {

namespace {

// With has_view false, navigate_service answers before it reaches the other methods. They still
// refuse with the same "not loaded" text for a caller that skips that check.
class NoServiceViews final : public ServiceViewNavigation {
public:
    bool has_view(std::string_view) override { return false; }
    void mark_app_navigation(std::string_view) override {}
    std::expected<void, std::string> go_back(std::string_view) override { return std::unexpected(NOT_LOADED); }
    std::expected<void, std::string> go_forward(std::string_view) override { return std::unexpected(NOT_LOADED); }
    std::expected<void, std::string> load(std::string_view, const Url&) override
    {
        return std::unexpected(NOT_LOADED);
    }

private:
    static constexpr const char* NOT_LOADED = "not loaded";
};

// The service views of this build: each request goes to the view "svc-<id>" on the main thread.
class LiveServiceViews final : public ServiceViewNavigation {
public:
    // Keeps a reference to the application, which must therefore outlive this object.
    explicit LiveServiceViews(App& app) : m_app(app) {}

    // Looked up anew on each call; no view is cached, so one that is closed or created later is
    // noticed.
    bool has_view(std::string_view id) override { return view(id) != nullptr; }
    // The qualifier is needed: inside the class the bare name would find this one-argument member
    // instead of the free function.
    void mark_app_navigation(std::string_view id) override { ombrix::mark_app_navigation(m_app, id); }
    std::expected<void, std::string> go_back(std::string_view id) override
    {
        // The result is dropped because the step runs later on the loop, after the command may
        // already have answered.
        return post(id, [](platform::WebView& v) { (void)v.go_back(); });
    }
    std::expected<void, std::string> go_forward(std::string_view id) override
    {
        return post(id, [](platform::WebView& v) { (void)v.go_forward(); });
    }
    std::expected<void, std::string> load(std::string_view id, const Url& address) override
    {
        // The address text is copied into the task, since the reference may be gone by the time
        // the task runs.
        return post(id, [url = address.href()](platform::WebView& v) { (void)v.navigate(url); });
    }

private:
    std::shared_ptr<platform::WebView> view(std::string_view id)
    {
        return m_app.system().webview("svc-" + std::string(id));
    }
    template <class F>
    std::expected<void, std::string> post(std::string_view id, F&& f)
    {
        // The view can disappear between has_view and this call, so it is looked up and tested
        // again.
        auto v = view(id);
        if (!v)
            return std::unexpected(std::string("not loaded"));
        // The task holds a shared pointer, which keeps the view object alive until it has run. A
        // failed post means the task will not run, and that becomes the caller's error.
        if (!m_app.loop().post([v, f = std::forward<F>(f)] { f(*v); }))
            return std::unexpected(std::string("the event loop has ended"));
        return {};
    }

    App& m_app;
};

} // namespace

std::shared_ptr<ServiceViewNavigation> live_service_views(App& app)
{
    return std::make_shared<LiveServiceViews>(app);
}

std::shared_ptr<ServiceViewNavigation> no_service_views()
{
    return std::make_shared<NoServiceViews>();
}

// The callables capture nothing and take the application as an argument where they need one, so
// the table is not tied to one application.
Neighbours stand_in_neighbours()
{
    Neighbours n;
    // Left empty: the command layer puts in the live service views of its application.
    n.views = nullptr;
    n.enforce_awake_limit = [](App& app) { enforce_awake_limit(app); };
    n.retry_failed_pages = [](App& app) { ombrix::retry_failed_pages(app); };
    n.schedule_title_refresh = [](App& app) { schedule_title_refresh(app); };
    n.restart_service = [](App& app, const std::string& id) { return restart_service(app, id); };
    // Sleep asked for through this table is requested in force mode.
    n.sleep_service = [](App& app, const std::string& id) { return sleep_service(app, id, SleepMode::force); };
    n.clear_memory_holds = [](App& app, const std::string& id) { clear_memory_holds(app, id); };
    n.reset_data_store = [](App& app, const std::string& id) { return reset_data_store(app, id); };
    n.delete_old_session = [](App& app, const std::string& id) { start_delete_old_session(app, id); };
    // TODO: the download work keeps the download history.
    n.forget_service_notifications = [](App& app, const std::string& id) {
        ombrix::forget_service_notifications(app, id);
    };
    n.forget_service_downloads = [](App& app, const std::string& id) { forget_service_downloads(app, id, false); };
    n.push_keys_to_pages = [](App& app) { ombrix::push_keys_to_pages(app); };
    // New settings come first and the previous ones second. Both have the same type, so the
    // compiler would not notice a swap.
    n.apply_settings = [](App& app, const Settings& now, const Settings& before) {
        ombrix::apply_settings(app, now, before);
    };
    n.dispatch_bridge_msg = [](App& app, const std::string& label, const bridge::BridgeMsg& msg,
                               const std::optional<std::string>& origin) {
        dispatch_bridge_msg(app, label, msg, origin);
    };
    n.prune_notifications = [](App& app) { ombrix::prune_notifications(app); };
    n.passkey_report = [] { return bridge::passkey_support(); };
    // Three outcomes: an empty result means not known yet, which must stay distinct from a known
    // false. Testing only the inner value would lose that difference.
    n.hello_availability = [](App& app) {
        auto known = lock::hello_known(app);
        if (!known)
            return HelloAvailability::unknown;
        return *known ? HelloAvailability::available : HelloAvailability::not_available;
    };
    n.update_check_status = [] {
        auto status = updater::check_status();
        return UpdateCheckStatus{
            .last_success = status.last_success,
            .failing_since = status.failing_since,
            .failure = status.reason,
        };
    };
    // The empty return spells out its optional type because a lambda without a declared return
    // type needs both returns to agree.
    n.update_signed_with = [] {
        auto signed_with = updater::signed_with();
        if (!signed_with)
            return std::optional<UpdateSignedWith>{};
        return std::optional(UpdateSignedWith{
            .version = signed_with->version,
            .second_key = signed_with->backup,
            .key_id = signed_with->key_id,
        });
    };
    n.staged_version = [] { return updater::downloaded_version(); };
    return n;
}

} // namespace ombrix::commands
