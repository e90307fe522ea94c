// A service just added and opened (open_service on a service never loaded, so its store is new) beside a bare
// WebKitGTK view on a fresh data folder loading the same local page, in turn: the time from the ask to the
// view's first painted frame on the stage, and how long the stage showed the view blank (one colour only)
// before that. Frames are looked at after every paint of the window's frame clock, as the start-up benchmark
// does (src/platform/gtk/floor/start_marks.h). Run it with a display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" service_add_bench   # OMBRIX_BENCH_ROUNDS: rounds of each (9)
// With OMBRIX_BENCH_CHROME=1 the chrome runs beside the services and places the stage, as in the program.

#include "desktop_core.h"
#include "paired.h"

#include "platform/gtk/desktop_webview.h"
#include "services/sleep.h"
#include "services/wake.h"
#include "shell/chrome_view.h"
#include "platform/gtk/floor/one_colour.h"

#include <cstdlib>

namespace {

using namespace ombrix;
using namespace ombrix::bench;
using ombrix::platform::gtk::shows_one_colour;

constexpr const char* PAGE = R"html(<!doctype html><html><head><title>bench</title><style>
body { font: 16px sans-serif; background: #fafafb; }</style></head>
<body><h1>A page</h1><p>Some text, a list and a form, as a sign-in page has.</p>
<ul><li>one</li><li>two</li><li>three</li></ul><form><input name="user"><input type="password"></form>
<script>document.body.dataset.ready = '1';</script></body></html>)html";

constexpr auto SETTLE = std::chrono::milliseconds(1500);

int rounds(int fallback)
{
    const char* text = std::getenv("OMBRIX_BENCH_ROUNDS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : fallback;
}

// Whether the widget is drawn inside its window: service views wait off screen until they are revealed.
bool on_stage(GtkWidget* widget)
{
    if (!gtk_widget_is_drawable(widget))
        return false;
    int x = 0, y = 0;
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    if (!gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y))
        return false;
    return x > -gtk_widget_get_allocated_width(widget) && y > -gtk_widget_get_allocated_height(widget) &&
           x < gtk_widget_get_allocated_width(top) && y < gtk_widget_get_allocated_height(top);
}

// After every paint of the view's window: the first frame with the view on the stage, and the first in which
// it shows more than one colour.
struct Frames {
    GtkWidget* view = nullptr;
    GdkFrameClock* clock = nullptr;
    gulong handler = 0;
    std::optional<Clock::time_point> shown, painted;
    int blank_frames = 0;

    void follow(GtkWidget* widget)
    {
        if (clock || !gtk_widget_get_realized(widget))
            return;
        view = widget;
        clock = gtk_widget_get_frame_clock(widget);
        if (clock)
            handler = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                           static_cast<Frames*>(data)->look();
                                       }), this);
    }
    void look()
    {
        if (painted || !on_stage(view))
            return;
        auto now = Clock::now();
        if (!shown)
            shown = now;
        if (shows_one_colour(view))
            ++blank_frames;
        else
            painted = now;
    }
    ~Frames()
    {
        if (clock && handler)
            g_signal_handler_disconnect(clock, handler);
    }
};

struct Reading {
    double first_paint_ms = 0;
    double blank_ms = 0;
    int blank_frames = 0;
};

Reading reading(const Frames& frames, Clock::time_point start)
{
    auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    return {ms(*frames.painted - start), ms(*frames.painted - *frames.shown), frames.blank_frames};
}

GtkWidget* service_widget(DesktopCore& core, const std::string& id)
{
    auto view = core.system.webview("svc-" + id);
    auto* desktop = dynamic_cast<platform::gtk::DesktopWebView*>(view.get());
    return desktop ? GTK_WIDGET(desktop->native()) : nullptr;
}

std::optional<Reading> add_and_open(DesktopCore& core, const std::string& id)
{
    const auto start = Clock::now();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        auto opened = open_service(*core.app, id, true);
        if (!opened)
            std::fprintf(stderr, "%s: %s\n", id.c_str(), opened.error().c_str());
        done = true;
        g_main_context_wakeup(nullptr);
    });
    Frames frames;
    bool painted = run_until([&] {
        if (!frames.clock)
            if (GtkWidget* widget = service_widget(core, id))
                frames.follow(widget);
        return frames.painted.has_value();
    });
    run_until([&] { return done.load(); }, std::chrono::seconds(120));
    worker.join();
    if (!painted)
        return std::nullopt;
    return reading(frames, start);
}

std::optional<Reading> bare_paint(DesktopCore& core, const std::filesystem::path& folder, GtkWidget** window)
{
    const auto start = Clock::now();
    GtkWidget* view = core.bare_view(folder, core.server.url("/page"), window);
    Frames frames;
    frames.follow(view);
    if (!run_until([&] { return frames.painted.has_value(); }))
        return std::nullopt;
    return reading(frames, start);
}

void BM_AddToFirstPaint(benchmark::State& state)
{
    if (!start_gtk()) {
        state.SkipWithError("needs a display (xvfb-run)");
        return;
    }
    const int n = rounds(9);
    std::vector<std::pair<std::string, std::string>> services;
    // One more than the rounds: the first opens the shared data folder, as the program's first service does.
    for (int i = 0; i <= n; ++i)
        services.emplace_back("s" + std::to_string(i), "/page");
    DesktopCore core(services, {{"/page", PAGE}});
    if (!core.error.empty()) {
        state.SkipWithError(core.error.c_str());
        return;
    }
    if (const char* chrome = std::getenv("OMBRIX_BENCH_CHROME"); chrome && *chrome == '1') {
        bool built = false;
        off_main([&] { built = build_chrome_webview(*core.app).has_value(); });
        if (!built) {
            state.SkipWithError("the chrome's view could not be made");
            return;
        }
        settle(std::chrono::seconds(3));
    }
    std::vector<double> ours_ms, bare_ms, ours_blank, bare_blank, ours_frames, bare_frames;
    for (auto _ : state) {
        for (int round = -1; round < n; ++round) {
            const std::string id = "s" + std::to_string(round + 1);
            auto before = engine_processes();
            auto ours = add_and_open(core, id);
            if (!ours) {
                state.SkipWithError("the service's page was not painted");
                return;
            }
            settle(SETTLE);
            auto mine = minus(engine_processes(), before);
            bool slept = false;
            off_main([&] { slept = sleep_service(*core.app, id, SleepMode::force); });
            if (!slept || !wait_gone(mine)) {
                state.SkipWithError("the service's processes did not end with its sleep");
                return;
            }
            settle(SETTLE);

            before = engine_processes();
            GtkWidget* window = nullptr;
            auto bare = bare_paint(core, core.folder("add-" + std::to_string(round + 1)), &window);
            if (!bare) {
                state.SkipWithError("the bare view's page was not painted");
                return;
            }
            mine = minus(engine_processes(), before);
            gtk_widget_destroy(window);
            (void)wait_gone(mine);
            settle(SETTLE);
            if (round >= 0) {
                ours_ms.push_back(ours->first_paint_ms);
                bare_ms.push_back(bare->first_paint_ms);
                ours_blank.push_back(ours->blank_ms);
                bare_blank.push_back(bare->blank_ms);
                ours_frames.push_back(ours->blank_frames);
                bare_frames.push_back(bare->blank_frames);
            }
        }
    }
    auto row = paired_row("add a service \u2192 first painted frame", "bare view, fresh folder, same page", "ms",
                          ours_ms, bare_ms);
    report(state, row);
    keep(paired_row("blank on the stage before it", "bare view: blank before its first frame", "ms", ours_blank,
                    bare_blank));
    keep(paired_row("blank frames on the stage", "bare view: blank frames", "", ours_frames, bare_frames));
    std::printf("add to first paint: ratio %.2f (goal at most 1.3: %s)\n", row.ratio,
                row.ratio <= 1.3 ? "met" : "not met");
}
BENCHMARK(BM_AddToFirstPaint)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
