/*
 * Clears a service's cache and rebuilds its view. State is read in short spells under the state
 * lock, which is let go before folders are looked up or deleted and before the main thread is
 * waited for. The cache goes either as folders deleted on disk, or through a job posted to the
 * main loop whose answer comes back over a channel shared with the waiting thread. A restart is a
 * forced sleep followed by a fresh load, so closing and building are left to the sleep and wake
 * code.
 */
#include "services/service_restart.h"

#include "base/log.h"
#include "services/data_folders.h"
#include "services/housekeeping.h"
#include "services/runtime_records.h"
#include "services/sleep.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/shared.h"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace ombrix {

namespace fs = std::filesystem;

bool is_view_building(App& app, std::string_view id)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    return shared.building.contains(id);
}

// An unknown id returns before the icon cache is marked, and the marking waits until the lock is
// released.
void forget_page_address(App& app, const std::string& id)
{
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        auto* record = runtime_entry(shared.runtimes, id);
        if (!record)
            return;
        record->url.clear();
        record->favicon.reset();
    }
    mark_icon_cache_dirty(app);
}

std::optional<fs::path> service_store_folder(App& app, const std::string& id)
{
    Service copy;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        const Service* service = find_service(shared.state.services, id);
        if (!service || service->is_private)
            return std::nullopt;
        copy = *service;
    }
    // Worked out from the copy, so the lock is not held here. The answer has two levels: no outer
    // value ends in none, an inner path leads to the store inside the service's own folder, and an
    // empty inner one falls back to the profile folder.
    auto own = service_data_dir(app, copy);
    if (!own)
        return std::nullopt;
    if (*own)
        return **own / "EBWebView" / "Default";
    auto profile = profile_dir(app, id);
    if (!profile)
        return std::nullopt;
    return *profile;
}

std::vector<fs::path> service_cache_dirs(App& app, const std::string& id)
{
    auto base = service_store_folder(app, id);
    if (!base)
        return {};
    return {*base / "Cache", *base / "Code Cache"};
}

std::expected<void, std::string> clear_cache_folders(const std::vector<fs::path>& folders)
{
    // Stops at the first folder that fails; the ones before it are already gone by then.
    for (const auto& folder : folders) {
        std::error_code ec;
        fs::remove_all(folder, ec);
        if (ec)
            return std::unexpected(ec.message());
    }
    return {};
}

std::expected<std::optional<bool>, std::string> run_view_job_and_wait(
    App& app, const std::string& label,
    std::function<void(const std::shared_ptr<platform::WebView>&, std::function<void(bool)>)> start,
    std::chrono::milliseconds deadline)
{
    // One answer at most: true done, false failed; `closed` when the job found no view to ask.
    struct Channel {
        std::mutex mutex;
        std::condition_variable cv;
        std::optional<bool> answer;
        bool closed = false;
    };
    // Owned jointly because the posted job and the engine's callback can outlive the wait: after a
    // timeout, a late answer still finds its mutex and is read by nobody.
    auto channel = std::make_shared<Channel>();
    auto send = [channel](std::optional<bool> answer) {
        std::lock_guard lock(channel->mutex);
        channel->answer = answer;
        channel->closed = !answer;
        channel->cv.notify_all();
    };
    bool posted = app.loop().post([&app, label, send, start = std::move(start)] {
        auto view = app.system().webview(label);
        if (!view) {
            send(std::nullopt);
            return;
        }
        start(view, [send](bool done) { send(done); });
    });
    if (!posted)
        return std::unexpected(std::string("the event loop has ended"));
    std::unique_lock lock(channel->mutex);
    bool answered = app.clock().wait_for(channel->cv, lock, deadline,
                                         [&] { return channel->answer.has_value() || channel->closed; });
    // A view gone before the main thread reached it: the job never started, which is told as the engine's
    // silence is, at once.
    if (!answered || channel->closed)
        return std::optional<bool>{};
    return channel->answer;
}

std::expected<void, std::string> clear_disk_cache(App& app, const std::string& label)
{
    auto answer = run_view_job_and_wait(
        app, label,
        [](const std::shared_ptr<platform::WebView>& view, std::function<void(bool)> done) {
            view->clear_cache([done](platform::PlatformResult<void> result) {
                if (!result)
                    log_line(fmt::format("clearing cache failed: {}", result.error()));
                done(result.has_value());
            });
        },
        CACHE_CLEAR_DEADLINE);
    if (!answer)
        return std::unexpected(answer.error());
    // An empty answer means either that the deadline passed or that the view was gone, so both
    // give the timed-out text.
    if (!answer->has_value())
        return std::unexpected(std::string(CACHE_CLEAR_TIMED_OUT));
    if (**answer)
        return {};
    return std::unexpected(std::string(CACHE_CLEAR_FAILED));
}

std::expected<void, std::string> restart_service(App& app, const std::string& service_id)
{
    auto& shared = app.shared();
    {
        auto guard = shared.lock();
        auto* record = runtime_entry(shared.runtimes, service_id);
        // Nothing loaded means nothing to restart, and that counts as success.
        if (!record || !record->loaded())
            return {};
        std::erase(shared.memory_slept, service_id);
    }
    (void)sleep_service(app, service_id, SleepMode::force);
    bool enabled = false;
    {
        // Looked up afresh, since the lock was free during the sleep and the service may have been
        // removed or disabled meanwhile.
        auto guard = shared.lock();
        const Service* service = find_service(shared.state.services, service_id);
        if (!service)
            return std::unexpected(std::string("unknown service"));
        enabled = service->enabled;
    }
    if (enabled) {
        if (auto loaded = load_service_view(app, service_id); !loaded) {
            log_line(fmt::format("could not restart {}: {}", service_id, loaded.error()));
            return loaded;
        }
    }
    // Reached for a disabled service too, whose view is now closed and not rebuilt. A failed load
    // has already returned above and leaves the stage as it is.
    show_active_service(app, false);
    return {};
}

} // namespace ombrix
