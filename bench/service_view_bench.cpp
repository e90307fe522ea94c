// A service view of the desktop backend beside a bare WebKitGTK view showing the same page: the time from
// asking for the view to the page's load-finished, alternating the two kinds, each on a fresh data folder of
// its own (the bare view gets a persistent data manager of its own too, as a service must, and the same
// sandbox). After each view is closed, the benchmark waits for its web and network processes to end and
// reports when any stays.
// Run it with a display: xvfb-run -a -s "-screen 0 1280x1024x24" service_view_bench [rounds]

#include "platform/gtk/engine_processes.h"
#include "platform/gtk/gtk_system.h"
#include "platform/gtk/local_http_server.h"
#include "platform/gtk/page_rendering.h"
#include "platform/gtk/web_sandbox.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using ombrix::platform::WebView;
using ombrix::platform::WebViewOptions;
using ombrix::platform::PageLoadEvent;
using ombrix::platform::PageLoadStage;
using ombrix::platform::DesktopSetup;
using namespace ombrix::platform::gtk;
using Clock = std::chrono::steady_clock;
using testing::LocalHttpServer;

// The page names no stylesheet, image or script file, so a load waits for no further resource of
// the page's own.
constexpr const char* PAGE = R"html(<!doctype html><html><head><title>bench</title><style>
body { font: 16px sans-serif; background: #fafafb; }</style></head>
<body><h1>A page</h1><p>Some text, a list and a form, as a sign-in page has.</p>
<ul><li>one</li><li>two</li><li>three</li></ul><form><input name="user"><input type="password"></form>
<script>document.body.dataset.ready = '1';</script></body></html>)html";

// Pumps GLib's default main context on the calling thread while it waits, since a page's load
// events are delivered there and a plain blocking wait would hold them back. The condition is
// tested before the deadline, so one that already holds answers true at once, even with no time
// left.
bool run_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30))
{
    auto give_up = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > give_up)
            return false;
        // The iteration doesn't block, so the condition and the deadline are read again even when
        // no event comes. The 1 ms pause keeps an idle wait from spinning, and adds at most about
        // that much to the times of both kinds of view.
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(1000);
    }
    return true;
}

// A snapshot of the process ids alive now. Callers compare two of them to tell which processes
// belong to one view.
std::set<int> both_kinds()
{
    auto web = engine_processes(EngineProcess::web);
    auto net = engine_processes(EngineProcess::network);
    web.insert(net.begin(), net.end());
    return web;
}

// Seconds until none of `pids` is left; none when some stayed past the limit.
std::optional<double> wait_gone(const std::set<int>& pids)
{
    auto start = Clock::now();
    // An empty set of pids counts as gone on the first test, giving a time near zero.
    bool gone = run_until([&] {
        auto now = both_kinds();
        return std::ranges::none_of(pids, [&](int pid) { return now.contains(pid); });
    }, std::chrono::seconds(10));
    if (!gone)
        return std::nullopt;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Every measured round adds one load time, then either one end time or one to left_behind, so
// gone_ms may be shorter than load_ms or empty.
struct Figures {
    std::vector<double> load_ms;
    std::vector<double> gone_ms;
    int left_behind = 0;
};

// Needs at least one value, because it reads the first and last. It sorts its own copy. With an
// even count the median is the upper of the middle two: of 10 values, index 5, the sixth smallest.
void print(const char* name, std::vector<double> values)
{
    std::ranges::sort(values);
    std::printf("%-28s min %7.1f  median %7.1f  max %7.1f ms\n", name, values.front(), values[values.size() / 2],
                values.back());
}

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // The count is per kind of view. Text that isn't a number reads as 0 and is raised to 1, so
    // the medians have a value to work on.
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    // Pages painted as the program paints them on this machine, ours and the baselines' alike.
    ombrix::platform::gtk::choose_page_rendering();
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fputs("service_view_bench needs a display (xvfb-run)\n", stderr);
        return 1;
    }
    LocalHttpServer server;
    if (!server.error().empty()) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    server.pages["/page"] = PAGE;
    std::string url = server.url("/page");

    char* made = g_dir_make_tmp("service-view-bench-XXXXXX", nullptr);
    std::filesystem::path root = made;
    g_free(made);

    // The same sandbox as the service views get.
    WebSandbox sandbox = probe_web_sandbox();
    GtkSystem system(DesktopSetup{.args = {"service_view_bench"}});
    auto window = system.create_window({.label = "main", .title = "bench", .inner_size = {1024, 768}});
    if (!window) {
        std::fprintf(stderr, "%s\n", window.error().c_str());
        return 1;
    }
    (void)(*window)->show();

    // Made and shown before the loop, at the size the service view gets, so that no round's time
    // includes opening a window.
    GtkWidget* bare_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(bare_window), 1024, 768);
    gtk_widget_show(bare_window);

    Figures service, bare;
    // Even rounds measure the service view and odd ones the bare view: 10 rounds run 0 to 19, ten
    // of each, so slow drift of the machine falls on both.
    for (int round = 0; round < 2 * rounds; ++round) {
        bool ours = round % 2 == 0;
        auto folder = root / std::to_string(round);
        // Taken before the clock starts, so reading the process list isn't part of the load time.
        auto before = both_kinds();
        bool finished = false;
        auto start = Clock::now();
        Figures& figures = ours ? service : bare;

        std::shared_ptr<WebView> view;
        GtkWidget* bare_view = nullptr;
        if (ours) {
            WebViewOptions options{.label = "svc-bench", .url = url, .data_folder = folder};
            options.bounds = {0, 0, 1024, 768};
            // Or-ing keeps the flag set if another stage is reported after the finish.
            options.on_page_load = [&](const PageLoadEvent& e) { finished |= e.stage == PageLoadStage::finished; };
            auto created = system.create_webview(**window, std::move(options));
            if (!created) {
                std::fprintf(stderr, "%s\n", created.error().c_str());
                return 1;
            }
            view = *created;
        } else {
            auto data_folder = folder.string(), cache = (folder / "Cache").string();
            auto* data = webkit_website_data_manager_new("base-data-directory", data_folder.c_str(),
                                                         "base-cache-directory", cache.c_str(), nullptr);
            auto cookies = (folder / "Cookies").string();
            // WebKitGTK keeps cookies in memory unless given a file, even when the data manager
            // has folders.
            webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                                         cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
            auto* context = webkit_web_context_new_with_website_data_manager(data);
            // Has to come before the context starts a web process, which is why it precedes making
            // the view.
            webkit_web_context_set_sandbox_enabled(context, sandbox.enabled);
            g_object_unref(data);
            bare_view = webkit_web_view_new_with_context(context);
            // The view holds the context and the context holds the data manager, so with these
            // references dropped, destroying the view can release all three.
            g_object_unref(context);
            // Connected before the load starts, so the finish can't be missed. The plus sign turns
            // the lambda into the plain function pointer that G_CALLBACK casts.
            g_signal_connect(bare_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer f) {
                                 if (e == WEBKIT_LOAD_FINISHED)
                                     *static_cast<bool*>(f) = true;
                             }),
                             &finished);
            // A GtkWindow holds a single child, so each bare view must be destroyed before the
            // next bare round adds its own.
            gtk_container_add(GTK_CONTAINER(bare_window), bare_view);
            gtk_widget_show(bare_view);
            webkit_web_view_load_uri(WEBKIT_WEB_VIEW(bare_view), url.c_str());
        }
        if (!run_until([&] { return finished; })) {
            std::fputs("a page did not finish loading\n", stderr);
            return 1;
        }
        figures.load_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());

        std::set<int> mine;
        auto after = both_kinds();
        // Both sets are sorted, as set_difference requires. With {100, 101} before and {100, 101,
        // 140} after, this view's set is {140}; a process left by an earlier round isn't counted
        // again.
        std::ranges::set_difference(after, before, std::inserter(mine, mine.end()));
        if (ours)
            (void)view->close();
        else
            gtk_widget_destroy(bare_view);
        // Lets go of the loop's own reference before the wait, so that it can't keep the view
        // alive. In a bare round it is already empty.
        view.reset();
        if (auto gone = wait_gone(mine))
            figures.gone_ms.push_back(*gone * 1000);
        else
            ++figures.left_behind;
    }

    std::printf("%d rounds each, alternating; page from %s; sandbox %s\n", rounds, url.c_str(),
                sandbox.enabled ? "on" : "off");
    print("service view: load", service.load_ms);
    print("bare WebKitGTK view: load", bare.load_ms);
    std::printf("ratio of medians (service / bare): %.2f\n", median(service.load_ms) / median(bare.load_ms));
    // Empty when every round left a process behind, and print needs a value.
    if (!service.gone_ms.empty())
        print("service view: processes end", service.gone_ms);
    if (!bare.gone_ms.empty())
        print("bare view: processes end", bare.gone_ms);
    std::printf("views that left a web or network process behind (10 s): service %d, bare %d\n",
                service.left_behind, bare.left_behind);

    gtk_widget_destroy(bare_window);
    system.close_all();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    // The exit status is 2 when a service view left a process behind and 1 for a failed set-up or
    // load; bare views left behind are only printed.
    return service.left_behind == 0 ? 0 : 2;
}
