/*
 * Deletes the web data of services and measures it. Folders are removed directly through the file
 * system, while the store in the shared folder is removed by the engine, asked through the event
 * loop; a removal counts as done once the store's folder is seen to be gone. Stores can stay open
 * for a while, so several functions repeat their attempts with pauses on the app's clock and must
 * not run on the event loop's thread. The state lock is taken for short looks at the services and
 * released before any pause or wait for the engine.
 */
#include "services/data_stores.h"

#include "base/log.h"
#include "base/service_id.h"
#include "services/data_folders.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/shared.h"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

namespace ombrix {

namespace fs = std::filesystem;

namespace {

// old_folder appends this and sweep_old_folders looks for it: both must agree, or interrupted
// renames would stay on disk.
constexpr std::string_view OLD_SUFFIX = ".old";

// Anything at the path, a dangling link included: a link is looked at, never followed.
bool present(const fs::path& path)
{
    std::error_code ec;
    // A missing path is reported through `ec` as well, and any other error of the look also counts
    // as nothing there.
    auto status = fs::symlink_status(path, ec);
    return !ec && status.type() != fs::file_type::not_found;
}

// remove_all takes links, at the top or inside, as links: nothing outside the tree is touched.
std::expected<void, std::string> remove_tree(const fs::path& path)
{
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec)
        return std::unexpected(ec.message());
    return {};
}

// The id is not checked here: `..` would name the shared data folder itself. Callers run
// valid_service_id first.
fs::path own_folder(App& app, std::string_view id)
{
    return sessions_dir(app) / std::string(id);
}

fs::path old_folder(App& app, std::string_view id)
{
    return sessions_dir(app) / (std::string(id) + std::string(OLD_SUFFIX));
}

// False for an invalid id as well as for a folder still there, so that a refusal is not taken for
// a deletion.
bool profile_gone(App& app, std::string_view id)
{
    auto folder = profile_dir(app, id);
    return folder && !present(*folder);
}

// The service exists and is private: its non-private leftovers may go.
bool still_private(App& app, const std::string& id)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    // The pointer is used only while the guard is held. The answer can be out of date once the
    // lock is released, which is why delete_old_session looks again under the lock before it
    // renames.
    const Service* service = find_service(shared.state.services, id);
    return service && service->is_private;
}

// The `sessions/<id>.old` folders that an interrupted rename left behind; other entries stay.
void sweep_old_folders(App& app)
{
    // Collected first and deleted after the walk, since it is unspecified whether a directory
    // iterator notices entries removed meanwhile.
    std::vector<fs::path> old;
    std::error_code ec;
    fs::directory_iterator it(sessions_dir(app), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!name.ends_with(OLD_SUFFIX))
            continue;
        // `a.old` leaves `a`, a valid id, and goes; `..old` leaves `.` and stays. The id need not
        // belong to a service that still exists.
        if (valid_service_id(std::string_view(name).substr(0, name.size() - OLD_SUFFIX.size())))
            old.push_back(it->path());
    }
    for (const auto& folder : old)
        (void)remove_tree(folder);
}

} // namespace

std::expected<void, std::string> remove_framework_store(App& app, std::string_view id)
{
    if (!valid_service_id(id))
        return std::unexpected(bad_service_id_text(id));
    struct Answer {
        std::mutex mutex;
        std::condition_variable cv;
        std::optional<platform::PlatformResult<void>> result;
    };
    // Shared with the callback, because the engine may answer after the deadline, when this
    // function has already returned; a local would be gone by then.
    auto answer = std::make_shared<Answer>();
    // The folder and the store id are worked out now and captured by value: `id` is only a view,
    // and its text may be gone when the loop runs a late task.
    bool posted = app.loop().post([&app, folder = shared_data_dir(app), store = store_uuid(id), answer] {
        app.system().remove_store(folder, store, [answer](platform::PlatformResult<void> result) {
            std::lock_guard lock(answer->mutex);
            answer->result = std::move(result);
            answer->cv.notify_all();
        });
    });
    if (!posted)
        return std::unexpected(std::string("the event loop has ended"));
    std::unique_lock lock(answer->mutex);
    // The predicate looks at the stored result, so an answer that came before the wait began is
    // not lost.
    if (!app.clock().wait_for(answer->cv, lock, STORE_REMOVAL_DEADLINE, [&] { return answer->result.has_value(); }))
        return std::unexpected(std::string("the browser did not answer in time"));
    return *answer->result;
}

std::expected<void, std::string> remove_data_store(App& app, const std::string& id)
{
    if (!valid_service_id(id))
        return std::unexpected(bad_service_id_text(id));
    // The steps run in order and the first failure ends them. A later call passes over folders
    // already gone and takes up the rest.
    if (fs::path own = own_folder(app, id); present(own))
        if (auto removed = remove_tree(own); !removed)
            return removed;
    // For a service that is still private this folder is its current data, not a leftover.
    if (!still_private(app, id)) {
        if (fs::path folder = private_sessions_dir(app) / id; present(folder))
            if (auto removed = remove_tree(folder); !removed)
                return removed;
    }
    if (auto removed = remove_framework_store(app, id); !removed)
        return removed;
    // The engine may report success while the folder is still on disk, so its answer alone does
    // not count.
    if (!profile_gone(app, id))
        return std::unexpected(std::string(PROFILE_STILL_OPEN));
    return {};
}

void delete_pending_sessions(App& app, std::vector<std::string> pending_deletes, std::vector<std::string> private_ids)
{
    for (const auto& id : private_ids)
        if (auto removed = remove_data_store(app, id); !removed)
            log_line(fmt::format("old session of {} not deleted yet ({}); retrying next launch", id, removed.error()));
    sweep_old_folders(app);
    auto& shared = app.shared();
    // This walks the function's own copy, so the shared list can shrink during the loop.
    for (const auto& id : pending_deletes) {
        auto removed = remove_data_store(app, id);
        if (!removed) {
            log_line(fmt::format("session of {} not deleted yet ({}); retrying next launch", id, removed.error()));
            continue;
        }
        // Locked only now, after the slow deletion. Erasing by value leaves entries that were
        // added meanwhile, and takes duplicates of the id in one go.
        auto guard = shared.lock();
        std::erase(shared.state.pending_deletes, id);
        shared.request_save();
    }
}

// Two phases: the first repeats until the store is gone or the attempts run out, the second
// renames the own folder aside and deletes it. The second runs even if the store never closed.
void delete_old_session(App& app, const std::string& id)
{
    if (!valid_service_id(id))
        return;
    for (int attempt = 1; attempt <= OLD_SESSION_ATTEMPTS; ++attempt) {
        // Leaves this loop only: the second one still clears a leftover `.old`, then returns at
        // its own check under the lock.
        if (!still_private(app, id))
            break;
        if (remove_framework_store(app, id) && profile_gone(app, id))
            break;
        // No pause after the last attempt: 30 attempts make 29 pauses, 58 s in all, besides the
        // waits for the engine.
        if (attempt < OLD_SESSION_ATTEMPTS)
            app.clock().sleep_for(OLD_SESSION_PAUSE);
    }
    const fs::path own = own_folder(app, id);
    const fs::path old = old_folder(app, id);
    auto& shared = app.shared();
    // A leftover `.old` is cleared before each try, since a folder cannot be renamed onto one that
    // is not empty.
    for (int attempt = 1; attempt <= OLD_SESSION_ATTEMPTS; ++attempt) {
        (void)remove_tree(old);
        bool renamed = false;
        {
            // The rename is made under the lock, so that no change of the record slips in between the check
            // and the move (the one file operation made with the state lock held).
            auto guard = shared.lock();
            const Service* service = find_service(shared.state.services, id);
            // If the service is no longer private, `sessions/<id>` is its live data again and must
            // stay.
            if (!service || !service->is_private || !present(own))
                return;
            std::error_code ec;
            fs::rename(own, old, ec);
            renamed = !ec;
        }
        // Deleted after the lock is released, as a large tree can take long. What cannot be
        // deleted now is found by sweep_old_folders at a later start.
        if (renamed) {
            (void)remove_tree(old);
            return;
        }
        if (attempt == OLD_SESSION_ATTEMPTS) {
            log_line(fmt::format("old session of {} not deleted yet; retrying next launch", id));
            return;
        }
        app.clock().sleep_for(OLD_SESSION_PAUSE);
    }
}

void start_delete_old_session(App& app, const std::string& id)
{
    // The id is copied into the thread, which can outlive the caller's string; `app` is held by
    // reference and must outlive the thread.
    auto started = start_background_thread("old-session", [&app, id] { delete_old_session(app, id); });
    if (!started)
        log_line(fmt::format("old session of {} not deleted yet ({}); retrying next launch", id, started.error()));
}

std::expected<void, std::string> reset_data_store(App& app, const std::string& id)
{
    if (!valid_service_id(id))
        return std::unexpected(bad_service_id_text(id));
    const fs::path own = own_folder(app, id);
    const fs::path old = old_folder(app, id);
    // At most 10 attempts with 9 pauses of 500 ms, so about 4.5 s are spent on the folder before
    // the verdict.
    for (int attempt = 1; attempt <= RESET_ATTEMPTS; ++attempt) {
        (void)remove_tree(old);
        if (!present(own))
            break;
        std::error_code ec;
        fs::rename(own, old, ec);
        if (!ec)
            break;
        if (attempt < RESET_ATTEMPTS)
            app.clock().sleep_for(RESET_PAUSE);
    }
    (void)remove_tree(old);
    // Asked even when the folder could not be moved, so that a repeated reset has less left to do.
    // The check below then takes folder, answer and profile together; a remaining `.old` does not
    // count against success.
    auto removed = remove_framework_store(app, id);
    if (present(own) || !removed || !profile_gone(app, id))
        return std::unexpected(std::string(OLD_SESSION_STILL_CLOSING));
    return {};
}

void retry_remove_data_store(App& app, const std::string& id)
{
    auto& shared = app.shared();
    for (int attempt = 1; attempt <= REMOVAL_RETRIES; ++attempt) {
        // The pause comes before the first attempt too, as a deletion has just failed when this
        // starts.
        app.clock().sleep_for(REMOVAL_RETRY_PAUSE);
        {
            auto guard = shared.lock();
            // A service with this id owns the folders again, so deleting them would destroy new
            // data.
            if (find_service(shared.state.services, id))
                return;
        }
        if (remove_data_store(app, id))
            return;
    }
}

std::expected<std::optional<std::uint64_t>, std::string> service_data_size(App& app, const std::string& id)
{
    if (!valid_service_id(id))
        return std::unexpected(bad_service_id_text(id));
    // Copied under the lock, so that the walk over the files, which can be long, runs without it.
    Service copy;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        const Service* service = find_service(shared.state.services, id);
        if (!service)
            return std::unexpected(std::string("unknown service"));
        copy = *service;
    }
    if (copy.is_private)
        return std::optional<std::uint64_t>();
    auto own = service_data_dir(app, copy);
    if (!own)
        return std::unexpected(own.error());
    constexpr auto NO_LIMIT = std::numeric_limits<std::uint64_t>::max();
    // An own folder is measured alone; a store in the shared folder is not added to it.
    if (*own)
        return std::optional<std::uint64_t>(folder_size(**own, NO_LIMIT));
    auto profile = profile_dir(app, id);
    if (!profile)
        return std::unexpected(profile.error());
    return std::optional<std::uint64_t>(folder_size(*profile, NO_LIMIT));
}

std::uint64_t folder_size(const fs::path& folder, std::uint64_t limit)
{
    std::uint64_t total = 0;
    // A stack in place of recursion: the files directly in a folder are added before anything in
    // its subfolders.
    std::vector<fs::path> to_visit{folder};
    while (!to_visit.empty()) {
        fs::path visiting = std::move(to_visit.back());
        to_visit.pop_back();
        std::error_code ec;
        fs::directory_iterator it(visiting, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            // Tested before each entry, so the sum may pass the limit by one file. With limit 100,
            // a total of 100 still goes on and a file of 10 makes it 110; the next entry then ends
            // the walk.
            if (total > limit)
                return total;
            std::error_code entry_ec;
            auto status = it->symlink_status(entry_ec);
            // An entry that vanished or cannot be read during the walk is left out and the others
            // still count.
            if (entry_ec)
                continue;
            if (status.type() == fs::file_type::directory) {
                to_visit.push_back(it->path());
            } else if (status.type() == fs::file_type::regular) {
                auto size = it->file_size(entry_ec);
                if (!entry_ec)
                    total += size;
            }
        }
    }
    return total;
}

} // namespace ombrix
