/*
 * Locates the extensions folder and deletes entries in it that nothing needs any more. An entry
 * goes only after passing a chain of checks on its name, its age, the installed records and the
 * running installs. The running installs are a process-wide set of names behind a mutex, filled
 * and emptied by RunningInstall objects and asked by the sweep. Both ways of starting a sweep copy
 * the installed list under the state lock and touch the disk only after letting it go.
 */
#include "extensions/extensions_folder.h"

#include "services/create_view.h"
#include "services/data_folders.h"
#include "shell/app.h"
#include "shell/background_thread.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <system_error>

namespace ombrix {

std::filesystem::path extensions_dir(App& app)
{
    return shared_data_dir(app) / "extensions";
}

} // namespace ombrix

namespace ombrix::extensions {

namespace {

constexpr std::uint64_t TICKS_PER_SECOND = 10'000'000;
constexpr std::uint64_t SPARE_SECONDS = 600;
constexpr std::string_view PART = ".part";

std::mutex g_running_mutex;
// A multiset, so that two marks with the same name count separately and the first to end leaves
// the other standing. The transparent comparison allows lookup by string_view.
std::multiset<std::string, std::less<>> g_running;

std::uint64_t filetime_of(const struct timespec& t)
{
    auto seconds = static_cast<std::int64_t>(t.tv_sec);
    auto base = static_cast<std::int64_t>(platform::FILETIME_UNIX_EPOCH);
    // One tick is 100 ns, hence the division. The sum is signed because times before 1970 have
    // negative seconds; a result below zero becomes 0, which reads as very old.
    std::int64_t ticks = base + seconds * static_cast<std::int64_t>(TICKS_PER_SECOND) + t.tv_nsec / 100;
    return ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks);
}

} // namespace

RunningInstall::RunningInstall(std::string folder_name) : m_name(std::move(folder_name))
{
    std::lock_guard lock(g_running_mutex);
    g_running.insert(m_name);
}

RunningInstall::~RunningInstall()
{
    std::lock_guard lock(g_running_mutex);
    // Erasing by iterator takes out one mark; erasing by value would take out every equal one.
    if (auto it = g_running.find(m_name); it != g_running.end())
        g_running.erase(it);
}

bool install_running(std::string_view folder_name)
{
    std::lock_guard lock(g_running_mutex);
    return g_running.find(folder_name) != g_running.end();
}

void sweep_extensions_dir(const std::filesystem::path& folder, const std::vector<Extension>& installed,
                          std::uint64_t now)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            return;
        // The full name is compared with the installed records, the name without ".part" with the
        // running installs. So "a.part" can go while "a" is installed, but not while "a" is being
        // installed.
        std::string whole = it->path().filename().string();
        std::string_view base = whole;
        if (base.ends_with(PART))
            base.remove_suffix(PART.size());
        if (!join_extension_folder(folder, base))
            continue;
        // lstat judges a link by its own time, not by that of what it points to.
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0)
            continue;
        std::uint64_t changed = filetime_of(st.st_mtim);
        // The first comparison keeps entries dated in the future; without it the unsigned
        // subtraction would wrap to a huge age. At 599 s an entry stays, at exactly 600 s it may
        // go.
        if (now < changed || now - changed < SPARE_SECONDS * TICKS_PER_SECOND)
            continue;
        if (std::ranges::any_of(installed, [&](const Extension& e) { return e.folder == whole; }))
            continue;
        if (install_running(base))
            continue;
        std::error_code ignored;
        std::filesystem::remove_all(it->path(), ignored);
    }
}

void delete_extension_folder(const std::filesystem::path& folder, std::string_view name)
{
    // Names such as ".." or an empty one give no path here, so nothing outside or above a single
    // extension's folder is deleted.
    if (auto path = join_extension_folder(folder, name)) {
        std::error_code ignored;
        std::filesystem::remove_all(*path, ignored);
    }
}

void sweep_now(App& app)
{
    // Copied in its own block so that the lock is free again before the deletion, which can take
    // long.
    std::vector<Extension> installed;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        installed = shared.state.settings.extensions;
    }
    sweep_extensions_dir(extensions_dir(app), installed, app.clock().wall_filetime());
}

} // namespace ombrix::extensions

namespace ombrix {

void start_extensions_sweep(App& app)
{
    std::vector<Extension> installed;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        installed = shared.state.settings.extensions;
    }
    // The thread gets copies only: it may outlive everything else but the files.
    auto folder = extensions_dir(app);
    auto now = app.clock().wall_filetime();
    (void)start_background_thread("extensions sweep", [folder = std::move(folder), installed = std::move(installed),
                                                       now] { extensions::sweep_extensions_dir(folder, installed, now); });
}

} // namespace ombrix
