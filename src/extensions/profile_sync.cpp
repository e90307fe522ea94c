/*
 * Compares what a view's profile holds with what its service should run and carries out the
 * difference through asynchronous calls. sync_view_extensions asks for the listing, plan_sync
 * turns it into actions, removals go first, and second_phase then enables and adds. The order
 * rests on shared holds instead of counters: every pending callback keeps a copy, and the release
 * of the last copy starts the next stage. The final stage is the view's waiting navigation or a
 * reload.
 */
#include "extensions/profile_sync.h"

#include "base/log.h"
#include "extensions/runtime_flag.h"
#include "shell/app.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace ombrix::extensions {

namespace {

// Runs its action when the last holder lets go. Every holder lives on the main thread, so the count needs
// nothing more than a shared pointer's.
class LastRelease {
public:
    explicit LastRelease(std::function<void()> action) : m_action(std::move(action)) {}
    // A copy would run the action a second time; sharing goes through Hold.
    LastRelease(const LastRelease&) = delete;
    LastRelease& operator=(const LastRelease&) = delete;
    ~LastRelease()
    {
        if (m_action)
            m_action();
    }

private:
    std::function<void()> m_action;
};

using Hold = std::shared_ptr<LastRelease>;

Hold make_hold(std::function<void()> action)
{
    return std::make_shared<LastRelease>(std::move(action));
}

// What one pass needs across its callbacks. The callbacks own it through a shared pointer, so it
// goes when the last of them is dropped; `app` is not owned and must outlive the pass.
struct SyncContext {
    App* app = nullptr;
    std::shared_ptr<platform::WebView> view;
    std::vector<ViewExtension> wanted;
    std::vector<std::string> known_ids;
    std::shared_ptr<platform::ExtensionProfile> profile;
    // Moved into the completion guard once there is work. Otherwise it is released with this
    // context, and that starts the navigation.
    std::shared_ptr<DeferredNavigation> deferred;
};

// The end of a sync that changed something: the first navigation when one waits, else a reload of the page.
Hold completion_guard(App& app, std::shared_ptr<platform::WebView> view, std::shared_ptr<DeferredNavigation> deferred)
{
    return make_hold([&app, view = std::move(view), deferred = std::move(deferred)]() mutable {
        if (deferred) {
            // Letting go is what starts the first navigation, so no reload is needed on top.
            deferred.reset();
            return;
        }
        auto reload = [view] {
            // Looked at when the reload runs, since the view may have closed while it was posted.
            if (view && view->alive())
                (void)view->reload();
        };
        if (app.loop().on_main_thread())
            reload();
        else
            (void)app.loop().post(std::move(reload));
    });
}

void on_extension_added(App& app, const ViewExtension& wanted, const platform::PlatformResult<std::string>& added)
{
    // The record keeps its old id and its reinstall mark, so a later sync tries again.
    if (!added || added->empty()) {
        log_line(fmt::format("extensions: couldn't add {}: {}", wanted.name,
                             added ? std::string("the new extension has no id") : added.error()));
        return;
    }
    log_line(fmt::format("extensions: {} added to a service", wanted.name));
    auto& shared = app.shared();
    auto guard = shared.lock();
    auto& settings = shared.state.settings;
    bool appended = remember_once(settings.extension_installs, *added);
    // The folder must match too, so that a late answer about an older copy isn't written to a
    // record that now points elsewhere.
    auto record = std::ranges::find_if(settings.extensions, [&](const Extension& e) {
        return e.id == wanted.id && e.folder == wanted.folder_name;
    });
    bool marked = record != settings.extensions.end() &&
                  std::ranges::find(record->reinstall, wanted.service_id) != record->reinstall.end();
    // A save is requested only for a real change: a new id, a mark to clear or, below, an id not
    // remembered before.
    if (record != settings.extensions.end() && (record->wv_id != *added || marked)) {
        record->wv_id = *added;
        // Other services still hold the old copy, so their marks stay: {a, b} becomes {b} after
        // service a.
        std::erase(record->reinstall, wanted.service_id);
        shared.request_save();
    } else if (appended) {
        shared.request_save();
    }
}

// Runs once all removals are over. Each callback copies `guard`, so the navigation or reload waits
// for the slowest. A failed step is logged and doesn't stop the others.
void second_phase(const std::shared_ptr<SyncContext>& sync, const std::vector<platform::ProfileExtension>& listed,
                  const std::vector<SyncAction>& plan, const Hold& guard)
{
    App& app = *sync->app;
    for (const auto& action : plan) {
        if (action.kind == SyncActionKind::enable) {
            auto made = sync->profile->enable(listed[action.index].id, [guard](platform::PlatformResult<void> r) {
                if (!r)
                    log_line(fmt::format("extensions: couldn't turn one on: {}", r.error()));
            });
            if (!made)
                log_line(fmt::format("extensions: couldn't turn one on: {}", made.error()));
        } else if (action.kind == SyncActionKind::add) {
            // An add's index points into `wanted`, an enable's into `listed`. The lambda copies
            // the entry because it may run after this function has returned.
            const ViewExtension& w = sync->wanted[action.index];
            auto made = sync->profile->add(w.folder, [&app, w, guard](platform::PlatformResult<std::string> r) {
                on_extension_added(app, w, r);
            });
            if (!made)
                log_line(fmt::format("extensions: couldn't add one: {}", made.error()));
        }
    }
}

void on_extensions_listed(const std::shared_ptr<SyncContext>& sync,
                          const platform::PlatformResult<std::vector<platform::ProfileExtension>>& listed)
{
    if (!listed)
        return;
    auto plan = plan_sync(*listed, sync->wanted, sync->known_ids);
    // An empty plan leaves the page as it is, without a reload.
    if (plan.empty())
        return;
    // `deferred` is moved out of the context, leaving the guard to decide when it is released.
    Hold guard = completion_guard(*sync->app, sync->view, std::move(sync->deferred));
    // The listing is copied, since this action can run long after the callback's argument is gone.
    Hold second = make_hold([sync, listed = *listed, plan, guard] { second_phase(sync, listed, plan, guard); });
    // From here `second` alone keeps the guard alive. Holding on to it here would add nothing but
    // a further owner.
    guard.reset();
    // Every removal's callback copies `second`. Without removals the local copy is the last one,
    // and second_phase starts as this function returns.
    for (const auto& action : plan) {
        if (action.kind != SyncActionKind::remove)
            continue;
        auto made = sync->profile->remove((*listed)[action.index].id, [second](platform::PlatformResult<void> r) {
            if (!r)
                log_line(fmt::format("extensions: couldn't remove one: {}", r.error()));
        });
        // A refused removal drops its callback and thereby its hold, so the second phase still
        // comes.
        if (!made)
            log_line(fmt::format("extensions: couldn't remove one: {}", made.error()));
    }
}

} // namespace

std::vector<SyncAction> plan_sync(const std::vector<platform::ProfileExtension>& listed,
                                  const std::vector<ViewExtension>& wanted, const std::vector<std::string>& known_ids)
{
    std::vector<SyncAction> plan;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const auto& l = listed[i];
        // Matched by the id the profile gave, not by name or folder; an entry without a wv_id
        // matches nothing.
        auto w = std::ranges::find_if(wanted, [&](const ViewExtension& x) { return x.wv_id && *x.wv_id == l.id; });
        if (w != wanted.end()) {
            if (w->reinstall)
                plan.push_back({SyncActionKind::remove, i});
            else if (!l.enabled)
                plan.push_back({SyncActionKind::enable, i});
        } else if (std::ranges::find(known_ids, l.id) != known_ids.end()) {
            // Known to be ours but wanted by no entry. An unknown id falls through both branches
            // and stays.
            plan.push_back({SyncActionKind::remove, i});
        }
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const auto& w = wanted[i];
        // A reinstall is added even though the listing still shows the old copy, because that copy
        // is removed first: a listed w1 marked for reinstall gives remove 0 and add 0.
        bool present = w.wv_id && std::ranges::any_of(listed, [&](const auto& l) { return l.id == *w.wv_id; });
        if (w.reinstall || !present)
            plan.push_back({SyncActionKind::add, i});
    }
    return plan;
}

bool remember_once(std::vector<std::string>& list, std::string_view text)
{
    if (std::ranges::find(list, text) != list.end())
        return false;
    list.emplace_back(text);
    // At 257 entries one is dropped from the front. The subtraction also trims a list that was
    // already too long.
    if (list.size() > MAX_EXTENSION_INSTALLS)
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - MAX_EXTENSION_INSTALLS));
    return true;
}

} // namespace ombrix::extensions

namespace ombrix {

void sync_view_extensions(std::shared_ptr<platform::WebView> view, App& app, std::vector<ViewExtension> extensions,
                          std::vector<std::string> known_ids, std::shared_ptr<DeferredNavigation> deferred)
{
    // Every way out below lets go of `deferred`: the view then loads its start address, once, unless it is gone.
    if (!view || !view->alive())
        return;
    // Null when the engine has no support for extensions, which is treated like a profile that
    // can't be had.
    auto* engine = app.system().browser_extensions();
    platform::PlatformResult<std::shared_ptr<platform::ExtensionProfile>> profile =
        engine ? engine->profile(*view)
               : platform::PlatformResult<std::shared_ptr<platform::ExtensionProfile>>(
                     std::unexpected(std::string("this engine has no browser extensions")));
    if (!profile || !*profile) {
        // The flag's answer decides whether to log, so that the message isn't repeated for each
        // view.
        if (extensions::set_extensions_runtime_too_old())
            log_line("extensions: " + (profile ? std::string("this engine has no browser extensions") : profile.error()));
        return;
    }
    extensions::set_extensions_runtime_supported();
    auto sync = std::make_shared<extensions::SyncContext>();
    sync->app = &app;
    sync->view = view;
    sync->wanted = std::move(extensions);
    sync->known_ids = std::move(known_ids);
    sync->profile = *profile;
    sync->deferred = std::move(deferred);
    // The callback's share keeps the context alive until the listing arrives. If the call is
    // refused, the share goes with the callback and the view still navigates.
    auto listing = (*profile)->list([sync](platform::PlatformResult<std::vector<platform::ProfileExtension>> listed) {
        extensions::on_extensions_listed(sync, listed);
    });
    if (!listing)
        log_line(fmt::format("extensions: couldn't list a service's: {}", listing.error()));
}

} // namespace ombrix
