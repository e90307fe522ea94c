/*
 * Ties the desktop services together for the GTK backend: it owns the main loop, the registries of
 * windows and web views, and the helpers for trays, menus, dialogs and sessions. The display is
 * opened on the first need, normally by create_window(), and later parts such as the appearance
 * exist only after that. Windows and views report their end through callbacks that take them out
 * of the registries by label. run() drives the loop, then closes everything and ends the process.
 * Calls that change this state insist on the main thread, while slow deletions run on workers that
 * answer through the loop.
 */
#include "platform/gtk/gtk_system.h"

#include "platform/posix/file_origin.h"
#include "platform/gtk/real_input.h"

#include "base/log.h"
#include "platform/folders.h"
#include "platform/gtk/frame_ticks.h"
#include "platform/gtk/engine_processes.h"
#include "platform/gtk/instance_folder.h"
#include "platform/gtk/power_and_idle.h"
#include "platform/gtk/system_facts.h"
#include "platform/gtk/service_profile.h"
#include "platform/posix/real_clock.h"
#include "platform/threads.h"
#include "platform/posix/xdg_folders.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <cstdio>
#include <cstdlib>
#include <sys/utsname.h>
#include <unistd.h>

namespace ombrix::platform::gtk {

namespace {

std::string current_folder()
{
    char* folder = g_get_current_dir();
    std::string text = folder ? folder : "/";
    g_free(folder);
    return text;
}

std::string own_program_file()
{
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the string is built from the returned length. A failure
    // gives an empty path, which program_file() reports as an error and start_program() answers by
    // searching PATH instead.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

} // namespace

// The working folder and program path are read once here, so a later change of directory does not
// alter what working_folder() answers. The lookups given to the taskbar and dialogs search
// m_windows at each call, so they find windows created long after this.
GtkSystem::GtkSystem(DesktopSetup setup)
    : m_setup(std::move(setup)), m_working_folder(current_folder()), m_program_file(own_program_file()),
      m_loop(posix::real_clock()),
      m_toasts(std::string(APP_IDENTIFIER), m_setup.product_name),
      m_taskbar([this](std::string_view label) { return m_windows.find(label); }),
      m_dialogs([this](std::string_view label) { return m_windows.find(label); })
{
}

std::expected<void, std::string> GtkSystem::open_desktop()
{
    require_main_thread("open_desktop");
    // The first outcome is kept, failures included: a second call after a failed start returns the
    // same message without trying the display again.
    if (m_desktop)
        return *m_desktop;
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        // An empty variable counts as unset. When both are set, the message names the Wayland one:
        // with WAYLAND_DISPLAY=wayland-0 and DISPLAY=:0 it ends in "the display wayland-0."
        if ((!x11 || !*x11) && (!wayland || !*wayland))
            m_desktop = std::unexpected(
                std::string("Ombrix needs a graphical desktop, and neither DISPLAY nor WAYLAND_DISPLAY is set."));
        else
            m_desktop = std::unexpected(std::string("Ombrix cannot open the display ") +
                                        (wayland && *wayland ? wayland : x11) + ".");
        return *m_desktop;
    }
    // An expected<void> made without arguments holds success, so this records that the desktop is
    // open.
    m_desktop.emplace();
    watch_real_input();
    m_cut_out.store(StageShape::cut_out_possible());
    // Created only once the display is open. create_window() dereferences it after open_desktop()
    // succeeds; system_theme() and accent_color() check for null because they may be asked
    // earlier.
    m_appearance = std::make_unique<Appearance>();
    m_appearance->set_theme_listener([this](Theme theme) {
        for (auto& w : m_windows.all())
            w->system_theme_changed(theme);
    });
    // GdkPixbuf reads height rows of width * 4 bytes, so the buffer must have exactly that size: a
    // 32 by 32 icon needs 4096 bytes. Any other size, or a zero side, leaves the default icon
    // unset.
    if (m_setup.window_icon && m_setup.window_icon->width > 0 && m_setup.window_icon->height > 0 &&
        m_setup.window_icon->rgba.size() == std::size_t(m_setup.window_icon->width) * m_setup.window_icon->height * 4) {
        const auto& icon = *m_setup.window_icon;
        GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                                      int(icon.height), int(icon.width * 4));
        // The pixbuf keeps its own reference to the bytes, and g_bytes_new has copied the pixels,
        // so neither this unref nor a change to m_setup affects the icon.
        g_bytes_unref(bytes);
        gtk_window_set_default_icon(pixbuf);
        g_object_unref(pixbuf);
    }
    return *m_desktop;
}

GtkSystem::~GtkSystem()
{
    // A removal still deleting files would answer through a loop that is gone.
    for (auto& t : m_store_removals)
        t.join();
    // Aborts off the main thread, so the system has to be destroyed there. It precedes the loop's
    // close because windows and views are handed m_loop and may still use it while they are torn
    // down.
    close_all();
    m_loop.close();
    (void)m_webviews.take_all();
    (void)m_windows.take_all();
}

// A call from the wrong thread ends the process instead of returning an error, since callers have
// no way to carry on from it. Workers have to come through the loop's post() or call().
void GtkSystem::require_main_thread(const char* op) const
{
    if (!m_loop.on_main_thread()) {
        std::fprintf(stderr, "GtkSystem::%s called off the main thread\n", op);
        std::abort();
    }
}

MainLoop& GtkSystem::main_loop()
{
    return m_loop;
}

Clock& GtkSystem::clock()
{
    return posix::real_clock();
}

std::expected<UserFolders, std::string> GtkSystem::user_folders()
{
    return posix::resolve_user_folders(posix::process_env());
}

const std::vector<std::string>& GtkSystem::args() const
{
    return m_setup.args;
}

std::string GtkSystem::working_folder() const
{
    return m_working_folder;
}

void GtkSystem::exit_process(int code)
{
    // _exit skips atexit handlers, static destructors and the flushing of stdio, so C output
    // streams are flushed by hand first. Buffers of C++ file streams are not covered by this.
    std::fflush(nullptr);
    ::_exit(code);
}

// --- the run loop

void GtkSystem::run(RunEventHandler handler)
{
    require_main_thread("run");
    m_run.start(std::move(handler));
    m_loop.run();
    // The loop ended through the exit's finish: what is still queued never runs.
    m_loop.close();
    close_all();
    // run() does not return: the destructor is not reached this way, so teardown that must happen
    // before the process ends belongs in close_all().
    exit_process(m_exit_code);
}

bool GtkSystem::request_exit(int code)
{
    return m_run.request(code);
}

void GtkSystem::close_all()
{
    require_main_thread("close_all");
    m_run.closing_all();
    // The windows leave the registry before anything is torn down, so a label lookup made by a
    // callback during the teardown no longer finds them. Views are told that their window is gone
    // before the windows themselves are discarded.
    auto windows = m_windows.take_all();
    for (auto& v : m_webviews.take_all())
        v->window_gone();
    for (auto& w : windows)
        w->discard();
    m_session.unwatch();
    m_session_window.reset();
    if (m_tray)
        m_tray->close_all();
}

std::expected<void, std::string> GtkSystem::start_program(const std::vector<std::string>& args)
{
    if (args.empty())
        return std::unexpected(std::string("no program to start"));
    // Gives up this process's instance claim before the spawn; a child that started while it was
    // still held could be taken for a second launch.
    m_instance.reset();

    std::vector<char*> argv;
    GSpawnFlags flags = G_SPAWN_SEARCH_PATH;
    if (!m_program_file.empty()) {
        // The file this process runs, under the first argument the caller gave it.
        argv.push_back(const_cast<char*>(m_program_file.c_str()));
        // With this flag the first entry is the file to execute and the second becomes the child's
        // argv[0]. For the file /opt/app/bin and args {"app", "--x"}, the vector is
        // {"/opt/app/bin", "app", "--x", null} and the child sees "app --x". Without a known
        // program file, args[0] is itself looked up in PATH.
        flags = G_SPAWN_FILE_AND_ARGV_ZERO;
    }
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, nullptr, &error)) {
        std::string reason = error ? error->message : "the program could not be started";
        g_clear_error(&error);
        return std::unexpected(reason);
    }
    return {};
}

// --- one instance per user

std::expected<InstanceRole, std::string> GtkSystem::claim_single_instance(std::string_view identifier,
                                                                          SecondLaunchHandler on_second_launch)
{
    require_main_thread("claim_single_instance");
    auto folder = instance_socket_folder(posix::process_env(), ::geteuid());
    if (!folder)
        return std::unexpected(folder.error());
    auto claim = claim_instance(*folder, identifier, SecondLaunch{m_setup.args, m_working_folder},
                                std::move(on_second_launch), [](std::string_view line) { log_line(line); });
    if (!claim)
        return std::unexpected(claim.error());
    // Kept as a member because the server has to outlast this call; start_program() lets go of it.
    m_instance = std::move(claim->server);
    return claim->role;
}

// --- windows and web views

PlatformResult<std::shared_ptr<Window>> GtkSystem::create_window(const WindowOptions& options)
{
    require_main_thread("create_window");
    // A taken label is refused before the display is opened, so a bad request has no side effects.
    if (auto free = m_windows.label_free(options.label); !free)
        return std::unexpected(free.error());
    if (auto desktop = open_desktop(); !desktop)
        return std::unexpected(desktop.error());
    m_run.window_made();
    auto window = std::make_shared<DesktopWindow>(options, m_loop, *m_appearance,
                                                  [this](const std::string& label) { window_destroyed(label); });
    // The window already exists here, so a refusal by the registry has to discard it explicitly.
    if (auto added = m_windows.add(window); !added) {
        window->discard();
        return std::unexpected(added.error());
    }
    return std::shared_ptr<Window>(window);
}

void GtkSystem::window_destroyed(const std::string& label)
{
    // Removed first, so that what follows sees a registry without this window and `last` tells
    // whether any remain. m_run hears of it at the end, once the views and the session watch are
    // detached, because losing the last window may lead to an exit.
    bool last = m_windows.remove(label);
    for (auto& v : m_webviews.of_window(label))
        v->window_gone();
    if (m_session_window == label) {
        m_session.unwatch();
        m_session_window.reset();
    }
    m_run.window_gone(last);
}

std::shared_ptr<Window> GtkSystem::window(std::string_view label)
{
    return m_windows.find(label);
}

PlatformResult<std::shared_ptr<WebView>> GtkSystem::create_webview(Window& window, WebViewOptions options)
{
    require_main_thread("create_webview");
    auto host = m_windows.find(window.label());
    // Comparing the addresses matters as well as the label: after a window closes, a new one may
    // carry the same label, and the caller's reference would then mean a different window.
    if (!host || host.get() != &window || !window.alive())
        return std::unexpected(std::string("the window is gone"));
    if (auto free = m_webviews.label_free(options.label); !free)
        return std::unexpected(free.error());
    // Chooses between three sources of browsing state. A popup shares its opener's profile,
    // whatever its URL; a page under the asset scheme gets a context from contexts() and no
    // profile; anything else opens a ServiceProfile of its own, which is recorded as a live store
    // so that remove_store() can refuse to delete it.
    bool own_pages = options.url.starts_with(std::string(ASSET_SCHEME) + ":");
    GObjectPtr<WebKitWebContext> context;
    std::shared_ptr<ServiceProfile> profile;
    std::shared_ptr<DesktopWebView> opener;
    if (!options.opener.empty()) {
        opener = m_webviews.find(options.opener);
        if (!opener || !opener->alive() || !opener->profile())
            return std::unexpected(std::string("the view that opens the popup is gone"));
        profile = opener->profile();
    } else if (own_pages) {
        context = contexts().context_for(options.data_folder, true);
    } else {
        m_live_stores.sweep();
        auto opened = ServiceProfile::open(options, sandbox().enabled);
        if (!opened)
            return std::unexpected(opened.error());
        profile = std::shared_ptr<ServiceProfile>(std::move(*opened));
        m_live_stores.add(*profile);
    }
    // Looks up m_command_handler at each call, so views created before set_command_handler() use
    // the handler as soon as it is set; until then a call is answered with an error, not left
    // waiting.
    auto dispatch = [this](InvokeCall call, InvokeReply reply) {
        if (m_command_handler)
            m_command_handler(std::move(call), std::move(reply));
        else
            reply(std::unexpected(std::string("nothing answers commands yet")));
    };
    // The options are moved away here, so everything that reads them, such as the label check and
    // the choice of profile, has to come before.
    auto view = DesktopWebView::create(std::move(options), *host, std::move(context), std::move(profile),
                                       std::move(opener), m_loop, dispatch,
                                       [this](const std::string& label) { webview_closed(label); });
    if (auto added = m_webviews.add(view); !added) {
        (void)view->close();
        return std::unexpected(added.error());
    }
    return std::shared_ptr<WebView>(view);
}

void GtkSystem::webview_closed(const std::string& label)
{
    (void)m_webviews.remove(label);
    // Swept after the removal, when the registry no longer holds the view and so cannot keep its
    // store in use.
    m_live_stores.sweep();
}

std::shared_ptr<WebView> GtkSystem::webview(std::string_view label)
{
    return desktop_webview(label);
}

std::shared_ptr<DesktopWebView> GtkSystem::desktop_webview(std::string_view label)
{
    return m_webviews.find(label);
}

std::vector<std::shared_ptr<WebView>> GtkSystem::window_webviews(std::string_view window_label)
{
    return m_webviews.of_window<WebView>(window_label);
}

WebViewFeatures GtkSystem::features()
{
    // The flag is what open_desktop() stored; asked earlier, this answers with the flag's initial
    // value.
    return DesktopWebView::features(m_cut_out.load());
}

std::vector<std::filesystem::path> GtkSystem::disk_cache_folders(const std::filesystem::path& profile)
{
    return {network_cache_folder_of(profile)};
}

void GtkSystem::remove_store(const std::filesystem::path& shared_folder, const StoreId& id, WebViewDone done)
{
    // `done` is posted to the loop on every path, early refusals included, so it does not run
    // inside this call. Callers may therefore finish their own bookkeeping after calling, and once
    // the loop is closed the answer is dropped.
    require_main_thread("remove_store");
    if (shared_folder.empty()) {
        m_loop.post([done = std::move(done)] { done(std::unexpected(std::string("no data folder was named"))); });
        return;
    }
    auto folder = store_folder(shared_folder, id);
    // WebKit may hold a closed view's context and data manager a little longer: the store is in use until
    // both are finalised, and then until the network process has closed the store's files (a deletion before
    // that sees the folder come back).
    if (m_live_stores.in_use(folder) || engine_holds_files_in(folder)) {
        m_loop.post([done = std::move(done)] { done(std::unexpected(std::string("the store is in use"))); });
        return;
    }
    // Deleting a profile can take long: off the main thread, answering there.
    auto thread = spawn_thread("store-removal", 0, [this, folder, done]() mutable {
        std::error_code ec;
        // A folder that does not exist is no error for remove_all, so removing a store that was
        // never written succeeds.
        std::filesystem::remove_all(folder, ec);
        PlatformResult<void> result;
        if (ec)
            result = std::unexpected("could not delete " + folder.string() + ": " + ec.message());
        m_loop.post([done = std::move(done), result] { done(result); });
    });
    if (!thread) {
        m_loop.post([done = std::move(done), e = thread.error()] { done(std::unexpected(e)); });
        return;
    }
    // Kept so that the destructor can join it: the thread uses this object's loop to answer.
    m_store_removals.push_back(std::move(*thread));
}

std::string GtkSystem::asset_url(std::string_view path)
{
    // The slash after the host is added here, so the path is expected without one: "a/b.html" ends
    // the URL in "/a/b.html", while "/a/b.html" would give two slashes.
    return std::string(ASSET_SCHEME) + "://" + std::string(ASSET_HOST) + "/" + std::string(path);
}

std::string GtkSystem::asset_scheme()
{
    return std::string(ASSET_SCHEME);
}

std::optional<std::string> GtkSystem::asset_http_host()
{
    return std::nullopt;
}

void GtkSystem::set_command_handler(CommandHandler handler)
{
    m_command_handler = std::move(handler);
}

const WebSandbox& GtkSystem::sandbox()
{
    // The probe runs once, on first use, and threads that arrive meanwhile wait for its result.
    // Contexts, service profiles and the sentences shown to the user thus all rest on the same
    // answer.
    std::call_once(m_sandbox_once, [this] { m_sandbox = probe_web_sandbox(); });
    return m_sandbox;
}

WebContexts& GtkSystem::contexts()
{
    if (!m_contexts)
        m_contexts = std::make_unique<WebContexts>(m_setup.assets, sandbox().enabled);
    return *m_contexts;
}

// --- notifications and the session

Toasts& GtkSystem::toasts()
{
    return m_toasts;
}

std::expected<void, std::string> GtkSystem::watch_session_lock(Window& window, std::function<void()> on_lock)
{
    require_main_thread("watch_session_lock");
    // Only a successful watch is tied to the window. The label lets window_destroyed() end the
    // watch along with that window, while the end of other windows leaves it running.
    auto r = m_session.watch(std::move(on_lock));
    if (r)
        m_session_window = window.label();
    return r;
}

void GtkSystem::unwatch_session_lock()
{
    require_main_thread("unwatch_session_lock");
    m_session.unwatch();
    m_session_window.reset();
}

std::string GtkSystem::sandbox_sentence()
{
    return sandbox().sentence;
}

std::string GtkSystem::sandbox_retry_sentence()
{
    return sandbox().retry_sentence;
}

PlatformFacts GtkSystem::platform_facts()
{
    // Read once: the chrome asks for its state after nearly every change, and the answer never differs.
    std::call_once(m_facts_once, [this] {
        m_facts = PlatformFacts{
            .platform = "linux",
            .codesigned = false,
            .os = os_version_text(read_os_release_name(), kernel_release()),
            .engine = webkit_version_text(),
        };
    });
    return m_facts;
}

std::optional<RgbaPicture> GtkSystem::window_icon() const
{
    if (!m_setup.window_icon)
        return std::nullopt;
    return RgbaPicture{m_setup.window_icon->width, m_setup.window_icon->height, m_setup.window_icon->rgba};
}

std::expected<std::string, std::string> GtkSystem::program_file() const
{
    if (m_program_file.empty())
        return std::unexpected(std::string("the program's own path could not be read from /proc/self/exe"));
    return m_program_file;
}

BundleKind GtkSystem::bundle_kind() const
{
    std::string_view kind = OMBRIX_BUNDLE;
    if (kind == "deb")
        return BundleKind::deb;
    if (kind == "rpm")
        return BundleKind::rpm;
    return BundleKind::other;
}

std::string GtkSystem::update_target() const
{
    struct utsname name {};
    // Names the machine the kernel reports, not the one the program was built for: "linux-x86_64"
    // on a 64-bit PC, and "linux-unknown" if uname fails.
    std::string machine = ::uname(&name) == 0 ? name.machine : "unknown";
    return "linux-" + machine;
}

std::uint32_t GtkSystem::process_id() const
{
    return static_cast<std::uint32_t>(::getpid());
}

Tray* GtkSystem::tray()
{
    require_main_thread("tray");
    if (!m_tray) {
        // The pictures of the icon live where the single-instance socket does: a folder only we can open.
        auto base = instance_socket_folder(posix::process_env(), ::geteuid());
        // Without a usable folder the tray is still created, with an empty path in its place.
        std::filesystem::path folder = base ? *base / std::string(APP_IDENTIFIER) : std::filesystem::path();
        m_tray = std::make_unique<DesktopTray>(folder, window_icon());
    }
    return m_tray.get();
}

PopupMenus* GtkSystem::popup_menus()
{
    require_main_thread("popup_menus");
    if (!m_popup_menus) {
        // Both lookups go by label each time instead of keeping the view, so a menu asked for
        // after its view has closed gets null and does not prolong the view's life.
        m_popup_menus = std::make_unique<DesktopPopupMenus>(
            [this](std::string_view label) -> GtkWidget* {
                auto view = desktop_webview(label);
                return view ? GTK_WIDGET(view->native()) : nullptr;
            },
            [this](std::string_view label) -> GdkEvent* {
                auto view = desktop_webview(label);
                return view ? view->menu_trigger() : nullptr;
            });
    }
    return m_popup_menus.get();
}

Taskbar* GtkSystem::taskbar()
{
    return &m_taskbar;
}

Dialogs* GtkSystem::dialogs()
{
    return &m_dialogs;
}

Opener* GtkSystem::opener()
{
    return &m_opener;
}

std::optional<std::filesystem::path> GtkSystem::downloads_folder()
{
    // The string belongs to GLib and is not freed here.
    const gchar* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (dir == nullptr || *dir == '\0')
        return std::nullopt;
    std::filesystem::path folder(dir);
    // The xdg user-dirs convention turns a folder off by pointing it at the home folder, so a path
    // equal to home means there is no downloads folder.
    if (!folder.is_absolute() || folder == std::filesystem::path(g_get_home_dir()))
        return std::nullopt;
    return folder;
}

std::expected<bool, std::string> GtkSystem::mark_from_internet(const std::filesystem::path& file,
                                                               const std::optional<std::string>& host_url,
                                                               const std::optional<std::string>& referrer_url)
{
    return posix::mark_file_origin(file, host_url, referrer_url);
}

std::optional<std::filesystem::path> GtkSystem::settings_home()
{
    return posix::config_home(posix::process_env());
}

std::uint32_t GtkSystem::logical_processors()
{
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 when it cannot tell; callers get at least 1 and can divide by it.
    return online > 0 ? static_cast<std::uint32_t>(online) : 1;
}

std::optional<std::uint64_t> GtkSystem::total_memory()
{
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0)
        return std::nullopt;
    // Widened before multiplying, so the product does not overflow where long has 32 bits: 4194304
    // pages of 4096 bytes make 17179869184 bytes.
    return std::uint64_t(pages) * std::uint64_t(page_size);
}

std::optional<PowerReading> GtkSystem::power_reading()
{
    return read_power();
}

std::optional<Clock::Duration> GtkSystem::input_idle()
{
    return read_input_idle();
}

std::optional<Clock::Instant> GtkSystem::last_input_in(std::string_view window_label)
{
    auto host = m_windows.find(window_label);
    if (!host)
        return std::nullopt;
    GtkWindow* native = host->native();
    if (!gtk_window_is_active(native))
        return std::nullopt;
    auto at = last_real_input_in(gtk_widget_get_window(GTK_WIDGET(native)));
    if (!at)
        return std::nullopt;
    // The input time is on GLib's monotonic clock, whose zero point need not match clock()'s, so
    // only the age is carried over. Input at 5000000 µs seen at 5250000 µs is 250 ms old, and the
    // answer is clock()'s present minus 250 ms.
    auto age = std::chrono::microseconds(g_get_monotonic_time() - *at);
    return clock().monotonic() - std::chrono::duration_cast<Clock::Duration>(age);
}

std::optional<MemoryFigures> GtkSystem::memory_figures()
{
    std::ifstream in("/proc/meminfo");
    if (!in)
        return std::nullopt;
    std::map<std::string, std::uint64_t> kib;
    std::string key;
    std::uint64_t value = 0;
    std::string unit;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        // The key keeps its colon: "MemTotal: 8000000 kB" is stored as "MemTotal:" with 8000000.
        // Lines without a number in second place are skipped.
        if (fields >> key >> value)
            kib[key] = value;
    }
    // All four must be there, because the lookups below would quietly insert a zero for a missing
    // key. The file's kB are units of 1024 bytes, hence the factors: 8000000 of memory and 2000000
    // of swap give a total commit of 10240000000 bytes.
    for (const char* needed : {"MemTotal:", "MemAvailable:", "SwapTotal:", "SwapFree:"})
        if (!kib.contains(needed))
            return std::nullopt;
    // Commit stands for what can still be handed out: physical memory and swap together.
    return MemoryFigures{
        .total_physical = kib["MemTotal:"] * 1024,
        .available_physical = kib["MemAvailable:"] * 1024,
        .total_commit = (kib["MemTotal:"] + kib["SwapTotal:"]) * 1024,
        .available_commit = (kib["MemAvailable:"] + kib["SwapFree:"]) * 1024,
    };
}

Theme GtkSystem::system_theme()
{
    require_main_thread("system_theme");
    if (!m_appearance)
        return Theme::light;
    return m_appearance->system_theme();
}

std::optional<Rgba> GtkSystem::accent_color()
{
    require_main_thread("accent_color");
    if (!m_appearance)
        return std::nullopt;
    return m_appearance->accent_color();
}

} // namespace ombrix::platform::gtk

namespace ombrix::platform::gtk {

namespace {

// The screen's pixels are the X server's; a Wayland compositor shows no client the screen.
PlatformResult<std::vector<Rgba>> read_root_strip(PhysicalPosition at, std::int32_t length)
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display) || length < 1)
        return std::unexpected(not_available_text());
    GdkWindow* root = gdk_get_default_root_window();
    int scale = std::max(gdk_window_get_scale_factor(root), 1);
    int x = at.x / scale;
    // GDK counts in logical pixels, so the physical range is widened to whole ones by rounding its
    // end up. With at.x 5, length 4 and scale 2, x is 2 and the width is (5 + 4 + 1) / 2 - 2 = 3,
    // which covers physical pixels 4 to 9.
    int width = std::max((at.x + length + scale - 1) / scale - x, 1);
    GdkPixbuf* strip = gdk_pixbuf_get_from_window(root, x, at.y / scale, width, 1);
    if (!strip)
        return std::unexpected(std::string("the screen could not be read"));
    int channels = gdk_pixbuf_get_n_channels(strip);
    const guchar* pixels = gdk_pixbuf_read_pixels(strip);
    int have = gdk_pixbuf_get_width(strip);
    std::vector<Rgba> out;
    out.reserve(static_cast<std::size_t>(length));
    for (std::int32_t i = 0; i < length; ++i) {
        // Maps each physical pixel back to its logical column: in the same example the columns are
        // 0, 1, 1, 2, so neighbours share a colour. The upper bound guards against a strip
        // narrower than was asked for. One row is read, so no row stride is needed.
        int col = std::min((at.x + i) / scale - x, have - 1);
        const guchar* p = pixels + static_cast<std::size_t>(col) * channels;
        out.push_back({p[0], p[1], p[2], 255});
    }
    g_object_unref(strip);
    return out;
}

} // namespace

PlatformResult<std::vector<Rgba>> GtkSystem::read_screen_strip(PhysicalPosition at, std::int32_t length)
{
    if (m_loop.on_main_thread())
        return read_root_strip(at, length);
    // GDK is read on the main thread only; other threads wait at most 100 ms. The lambda captures
    // by value, so it borrows nothing from this frame. The outer result tells whether the call was
    // answered, the inner one whether the screen could be read.
    auto read = m_loop.call([at, length] { return read_root_strip(at, length); }, std::chrono::milliseconds(100));
    if (!read)
        return std::unexpected(std::string("the main thread did not answer"));
    return *read;
}

PlatformResult<PhysicalPosition> GtkSystem::client_origin(std::string_view window_label)
{
    auto w = m_windows.find(window_label);
    if (!w || !w->alive())
        return std::unexpected(std::string("no window ") + std::string(window_label));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w->native()));
    // A window that has not been realised yet has no GdkWindow, and so no position to report.
    if (!gdk)
        return std::unexpected(std::string("the window is not on the screen"));
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    int scale = std::max(gdk_window_get_scale_factor(gdk), 1);
    // GDK gives the origin in logical pixels: (100, 40) at scale 2 becomes (200, 80).
    return PhysicalPosition{x * scale, y * scale};
}

std::unique_ptr<FramePacer> GtkSystem::frame_pacer(std::string_view window_label)
{
    auto w = m_windows.find(window_label);
    if (!w || !w->alive())
        return nullptr;
    // The caller owns the pacer, but it refers to m_loop, so it must not outlive this system. A
    // null answer means the window is unknown or already closed.
    return std::make_unique<FrameTicks>(m_loop, GTK_WIDGET(w->native()));
}

} // namespace ombrix::platform::gtk
