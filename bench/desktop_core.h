#pragma once

// The core on the desktop backend for the benchmarks that measure service views as the program runs them: a
// main window, the application record with the benchmark's services (each at an address of a local server),
// the command layer on the channel, a stage covering the window, and, beside it, what a bare WebKitGTK view
// needs to do the same work: a context on a persistent data manager of its own, under the same sandbox.
// Everything here runs on the main thread except the jobs handed to off_main.

#include "base/log.h"
#include "chrome/assets.h"
#include "chrome/content_policy.h"
#include "commands/command_layer.h"
#include "platform/gtk/engine_processes.h"
#include "platform/gtk/gtk_system.h"
#include "platform/gtk/local_http_server.h"
#include "platform/gtk/page_rendering.h"
#include "platform/gtk/web_sandbox.h"
#include "services/service_views_record.h"
#include "services/stage_layout.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/shared.h"
#include "shell/tray_values.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ombrix::bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Serves the main context until `done()` holds; false when `limit` passed first. The loop blocks for its next
// event rather than polling, so that an answer is handled the moment it arrives; a heartbeat wakes it to look at
// `done()` and the limit, and a thread whose result `done()` reads wakes it as it finishes.
inline bool run_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30))
{
    auto give_up = Clock::now() + limit;
    guint heartbeat = g_timeout_add(20, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool held = true;
    while (!done()) {
        if (Clock::now() > give_up) {
            held = false;
            break;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(heartbeat);
    return held;
}

// Serves the main context for `how_long`: pages and the core's threads settle.
inline void settle(std::chrono::milliseconds how_long)
{
    auto until = Clock::now() + how_long;
    (void)run_until([&] { return Clock::now() >= until; }, std::chrono::seconds(600));
}

// Runs `job` on a thread of its own while this thread serves the main context, as the core's commands run.
inline bool off_main(const std::function<void()>& job, std::chrono::seconds limit = std::chrono::seconds(60))
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        job();
        done = true;
        g_main_context_wakeup(nullptr);
    });
    bool finished = run_until([&] { return done.load(); }, limit);
    if (!finished)
        run_until([&] { return done.load(); }, std::chrono::seconds(600));
    worker.join();
    return finished;
}

inline std::set<int> engine_processes()
{
    auto web = platform::gtk::engine_processes(platform::gtk::EngineProcess::web);
    auto net = platform::gtk::engine_processes(platform::gtk::EngineProcess::network);
    web.insert(net.begin(), net.end());
    return web;
}

inline std::set<int> minus(const std::set<int>& a, const std::set<int>& b)
{
    std::set<int> out;
    for (int p : a)
        if (!b.contains(p))
            out.insert(p);
    return out;
}

// Waits (10 s at most) until none of `pids` is left; true when they all went.
inline bool wait_gone(const std::set<int>& pids)
{
    return run_until([&] {
        auto now = engine_processes();
        for (int p : pids)
            if (now.contains(p))
                return false;
        return true;
    }, std::chrono::seconds(10));
}

// KiB of proportional set size of one process (smaps_rollup); 0 when it cannot be read.
inline double pss_kib(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    double total = 0;
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("Pss:"))
            total += std::atof(line.c_str() + 4);
    return total;
}

// This process and its engine processes.
inline double tree_pss_kib()
{
    double total = pss_kib(::getpid());
    for (int p : engine_processes())
        total += pss_kib(p);
    return total;
}

// Bytes this process holds on the heap (malloc's arenas and its mapped blocks).
inline double heap_bytes()
{
    (void)malloc_trim(0);
    struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
}

// Every finished load of any web view of the process whose address is not blank, counted with its moment.
struct LoadMarks {
    std::atomic<int> finished{0};
    Clock::time_point last;
};

inline LoadMarks& load_marks()
{
    static LoadMarks marks;
    return marks;
}

inline gboolean on_any_load(GSignalInvocationHint*, guint, const GValue* params, gpointer)
{
    GObject* object = static_cast<GObject*>(g_value_get_object(&params[0]));
    if (!WEBKIT_IS_WEB_VIEW(object) || g_value_get_enum(&params[1]) != WEBKIT_LOAD_FINISHED)
        return TRUE;
    const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(object));
    if (uri && g_str_has_prefix(uri, "http")) {
        load_marks().last = Clock::now();
        load_marks().finished.fetch_add(1);
    }
    return TRUE;
}

// GTK started, and finished loads watched; false without a display.
inline bool start_gtk()
{
    static const bool started = [] {
        // Pages painted as the program paints them on this machine, ours and the baselines' alike.
        platform::gtk::choose_page_rendering();
        if (!gtk_init_check(nullptr, nullptr))
            return false;
        g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
        g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0, on_any_load, nullptr,
                                   nullptr);
        char pattern[] = "/tmp/ombrix-bench-log-XXXXXX";
        if (char* made = ::mkdtemp(pattern))
            set_log_folder(made);
        return true;
    }();
    return started;
}

inline platform::AssetAnswer serve_chrome_asset(std::string_view path)
{
    auto served = chrome::serve(path);
    if (!served)
        return {.status = served.error() == chrome::ServeFailure::not_found ? 404 : 500};
    platform::AssetAnswer answer{.mime_type = std::string(served->mime_type), .body = std::move(served->body)};
    if (served->content_policy)
        answer.content_security_policy = chrome::entry_page_policy();
    return answer;
}

// The system, the main window and the core with `services` (id, path on the server), all hibernated.
class DesktopCore {
public:
    // `wrap` may stand between the command layer and the channel.
    DesktopCore(const std::vector<std::pair<std::string, std::string>>& services,
                std::map<std::string, std::string> pages,
                const std::function<platform::CommandHandler(platform::CommandHandler)>& wrap = {})
        : system(platform::DesktopSetup{.args = {"ombrix-bench"}, .assets = serve_chrome_asset})
    {
        server.pages = std::move(pages);
        char* made = g_dir_make_tmp("ombrix-bench-XXXXXX", nullptr);
        root = made;
        g_free(made);
        auto made_window =
            system.create_window({.label = std::string(MAIN_WINDOW_LABEL), .title = "Ombrix", .inner_size = {1024, 768}});
        if (!made_window) {
            error = made_window.error();
            return;
        }
        window = *made_window;
        (void)window->show();
        AppState state;
        for (const auto& [id, path] : services) {
            Service s;
            s.id = id;
            s.name = id;
            s.url = server.url(path);
            state.services.push_back(s);
        }
        app = std::make_unique<App>(system);
        app->local_data_folder = root / "core";
        std::filesystem::create_directories(root / "core");
        SharedSetup setup;
        setup.state = std::move(state);
        setup.started = system.clock().monotonic();
        app->register_shared(std::make_shared<Shared>(std::move(setup)));
        auto layer = commands::command_handler(*app);
        system.set_command_handler(wrap ? wrap(std::move(layer)) : std::move(layer));
        set_stage_layout(*app, {0, 0, 0, 0, 0, {}}, std::nullopt);
        sandbox = platform::gtk::probe_web_sandbox();
        if (!server.error().empty())
            error = server.error();
    }
    ~DesktopCore()
    {
        if (app) {
            run_until([] { return background_threads_running() == 0; }, std::chrono::seconds(90));
            service_views_record(*app).timer.stop();
            forget_tray_values(*app);
        }
        system.close_all();
        settle(std::chrono::milliseconds(500));
        app.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // A fresh folder under the benchmark's own.
    std::filesystem::path folder(const std::string& name)
    {
        auto f = root / "bare" / name;
        std::filesystem::create_directories(f);
        return f;
    }

    // A bare WebKitGTK view in a window of its own, on a context with a persistent data manager in `data`
    // (cookies in SQLite, as a service's), under the same sandbox, loading `url`.
    GtkWidget* bare_view(const std::filesystem::path& data, const std::string& url, GtkWidget** window_out = nullptr,
                         WebKitUserContentManager* content = nullptr)
    {
        auto data_folder = data.string(), cache = (data / "Cache").string(), cookies = (data / "Cookies").string();
        auto* manager = webkit_website_data_manager_new("base-data-directory", data_folder.c_str(),
                                                        "base-cache-directory", cache.c_str(), nullptr);
        webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                     cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        auto* context = webkit_web_context_new_with_website_data_manager(manager);
        webkit_web_context_set_sandbox_enabled(context, sandbox.enabled);
        g_object_unref(manager);
        GtkWidget* view = content ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                            "user-content-manager", content, nullptr))
                                  : webkit_web_view_new_with_context(context);
        g_object_unref(context);
        GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(top), 1024, 768);
        gtk_container_add(GTK_CONTAINER(top), view);
        gtk_widget_show_all(top);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
        if (window_out)
            *window_out = top;
        return view;
    }

    platform::gtk::testing::LocalHttpServer server;
    platform::gtk::GtkSystem system;
    std::filesystem::path root;
    std::shared_ptr<platform::Window> window;
    std::unique_ptr<App> app;
    platform::gtk::WebSandbox sandbox;
    std::string error;
};

} // namespace ombrix::bench
