/*
 * Opens a WebKit data manager and web context for one view over a folder, and tracks which folders
 * such engine objects still hold. open() makes the folder, then the manager on it, then the
 * context on the manager, and connects the page channel last. LiveStores keeps weak references to
 * both objects, so tracking does not prolong their lives. Once both objects of a temporary profile
 * are gone, sweep() hands its folder to remove_folder_async, which deletes on a worker thread and
 * reports back through a GTask.
 */
#include "platform/gtk/service_profile.h"

#include "platform/gtk/program_files.h"

#include <glib/gstdio.h>

#include <string>
#include <system_error>

namespace ombrix::platform::gtk {

namespace {

// Belongs to the task as its data. The worker writes `error` and removal_finished reads it only
// after the worker has returned, so no lock is needed.
struct Removal {
    std::filesystem::path folder;
    std::string error;
    std::function<void(PlatformResult<void>)> done;
};

void remove_in_thread(GTask*, gpointer, gpointer data, GCancellable*)
{
    auto* removal = static_cast<Removal*>(data);
    std::error_code ec;
    // With the error code a failure does not throw; an exception leaving a GLib worker thread
    // would end the program. A folder that is already missing is no error.
    std::filesystem::remove_all(removal->folder, ec);
    if (ec)
        removal->error = ec.message();
}

void removal_finished(GObject*, GAsyncResult* result, gpointer)
{
    auto* removal = static_cast<Removal*>(g_task_get_task_data(G_TASK(result)));
    // sweep() passes no callback, and calling an empty std::function would throw.
    if (!removal->done)
        return;
    if (removal->error.empty())
        removal->done({});
    else
        removal->done(std::unexpected(removal->error));
}

// The page channel's module is found from the running program; a folder named by nothing from outside.
const std::filesystem::path& page_channel_folder()
{
    // Worked out once per process; an empty result from a failure is kept as well.
    static const std::filesystem::path folder = [] {
        std::error_code ec;
        auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::filesystem::path() : page_channel_folder_of(program);
    }();
    return folder;
}

void on_initialize_extensions(WebKitWebContext* context, gpointer)
{
    const auto& folder = page_channel_folder();
    if (folder.empty())
        return;
    webkit_web_context_set_web_extensions_directory(context, folder.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                   g_variant_new_string(OMBRIX_PAGE_CHANNEL_BUILD));
}

} // namespace

std::filesystem::path profile_folder_of(const std::filesystem::path& data_folder, const std::optional<StoreId>& id)
{
    if (id)
        return store_folder(data_folder, *id);
    return data_folder / "EBWebView" / "Default";
}

PlatformResult<std::unique_ptr<ServiceProfile>> ServiceProfile::open(const WebViewOptions& options, bool sandbox)
{
    std::unique_ptr<ServiceProfile> profile(new ServiceProfile());
    if (options.data_folder.empty()) {
        auto root = std::filesystem::path(g_get_user_runtime_dir()) / "ombrix-views";
        std::string pattern = (root / "view-XXXXXX").string();
        // g_mkdtemp_full puts the made name into `pattern` in place of the X's, so `pattern` is
        // what becomes the folder below. The mode 0700 closes it to other users.
        if (g_mkdir_with_parents(root.c_str(), 0700) != 0 || !g_mkdtemp_full(pattern.data(), 0700))
            return std::unexpected("the view's data folder cannot be made: " + std::string(g_strerror(errno)));
        profile->m_folder = pattern;
        profile->m_temporary = true;
    } else {
        profile->m_folder = profile_folder_of(options.data_folder, options.store_id);
        // A folder that already exists counts as success, which is how a store is opened again.
        if (g_mkdir_with_parents(profile->m_folder.c_str(), 0700) != 0)
            return std::unexpected("the view's data folder cannot be made: " + std::string(g_strerror(errno)));
    }

    auto cache = profile->m_folder / "Cache";
    profile->m_data = GObjectPtr<WebKitWebsiteDataManager>::adopt(
        webkit_website_data_manager_new("base-data-directory", profile->m_folder.c_str(), "base-cache-directory",
                                        cache.c_str(), nullptr));
    // Without a cookie file the manager keeps cookies in memory only, and a restart signs the user out.
    auto cookies = profile->m_folder / "Cookies";
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(profile->m_data.get()),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    profile->m_context = GObjectPtr<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(profile->m_data.get()));
    webkit_web_context_set_sandbox_enabled(profile->m_context.get(), sandbox);
    // Before the context's first web process starts: its pages get the host object from the page channel,
    // whose folder the sandbox must show them.
    if (const auto& folder = page_channel_folder(); !folder.empty() && sandbox)
        webkit_web_context_add_path_to_sandbox(profile->m_context.get(), folder.c_str(), TRUE);
    g_signal_connect(profile->m_context.get(), "initialize-web-extensions", G_CALLBACK(on_initialize_extensions),
                     nullptr);
    return profile;
}

ServiceProfile::~ServiceProfile()
{
    // The context goes before the manager it was made on.
    m_context.reset();
    m_data.reset();
}

LiveStores::~LiveStores()
{
    for (auto& entry : m_entries) {
        // GObject remembers the address of a weak reference, so it must be cleared before the
        // entry's memory is freed.
        g_weak_ref_clear(&entry->data);
        g_weak_ref_clear(&entry->context);
        std::error_code ec;
        // Runs on the calling thread and without asking alive(), as no later sweep will come.
        if (entry->temporary)
            std::filesystem::remove_all(entry->folder, ec);
    }
}

void LiveStores::add(const ServiceProfile& profile)
{
    std::erase_if(m_entries, [](auto& entry) {
        // Temporary entries stay even when their objects are gone: sweep() and the destructor
        // still need the folder's name.
        if (entry->temporary || alive(*entry))
            return false;
        g_weak_ref_clear(&entry->data);
        g_weak_ref_clear(&entry->context);
        return true;
    });
    // On the heap because an initialised GWeakRef must not move, and a growing vector would move
    // its elements.
    auto entry = std::make_unique<Entry>();
    // Normalised as in in_use(), so that "a/./b" and "a/b" compare equal.
    entry->folder = profile.folder().lexically_normal();
    entry->temporary = profile.temporary();
    g_weak_ref_init(&entry->data, profile.data());
    g_weak_ref_init(&entry->context, profile.context());
    m_entries.push_back(std::move(entry));
}

bool LiveStores::alive(Entry& entry)
{
    bool any = false;
    for (GWeakRef* ref : {&entry.data, &entry.context}) {
        // g_weak_ref_get returns a strong reference; unless it is given back, the check itself
        // would keep the object alive.
        if (gpointer object = g_weak_ref_get(ref)) {
            any = true;
            g_object_unref(object);
        }
    }
    return any;
}

bool LiveStores::in_use(const std::filesystem::path& folder)
{
    auto wanted = folder.lexically_normal();
    // One folder may have several entries, such as a dead one and a reopened one, so a dead match
    // does not end the search.
    for (auto& entry : m_entries)
        if (entry->folder == wanted && alive(*entry))
            return true;
    return false;
}

void LiveStores::sweep()
{
    for (auto& entry : m_entries) {
        std::error_code ec;
        // The entry remains after its folder is deleted, so files written late are caught by the
        // next sweep, and exists() avoids starting a task when nothing is there.
        if (entry->temporary && !alive(*entry) && std::filesystem::exists(entry->folder, ec))
            remove_folder_async(entry->folder, nullptr);
    }
}

void remove_folder_async(std::filesystem::path folder, std::function<void(PlatformResult<void>)> done)
{
    auto* removal = new Removal{std::move(folder), {}, std::move(done)};
    GTask* task = g_task_new(nullptr, nullptr, &removal_finished, nullptr);
    g_task_set_task_data(task, removal, [](gpointer data) { delete static_cast<Removal*>(data); });
    g_task_run_in_thread(task, &remove_in_thread);
    // The running task holds a reference of its own; when the last one goes, the function given
    // with the task data deletes `removal`.
    g_object_unref(task);
}

} // namespace ombrix::platform::gtk
