// The key hook and find in page as the program runs them (the core on the desktop backend), beside a bare
// WebKitGTK view doing the same work, each in turn with the other:
//   - KeyHookPerKey: key events of a plain letter delivered to the window of a focused service view, whose
//     every key goes through the core's hook before the page, beside the same events delivered to the window
//     of a focused bare view; the main thread's time per event.
//   - FirstFindAnswer: on a page of 1 MB of text, the core's find_in_page (the engine's own find) until its
//     first answer, beside WebKitFindController alone on a bare view searching and counting the same word
//     until its count.
// Run it with a display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" find_keys_bench [--benchmark_filter=Find]
// OMBRIX_BENCH_ROUNDS sets the rounds of each side (default 9).

#include "desktop_core.h"
#include "paired.h"

#include "bridge/find_in_page.h"
#include "services/wake.h"

#include <cstdlib>

namespace {

using namespace ombrix;
using namespace ombrix::bench;

constexpr int KEYS_A_ROUND = 2000; // press and release, 1,000 of each

constexpr const char* KEYS_PAGE = R"html(<!doctype html><html><head><title>keys</title><script>
window.keysSeen = 0;
addEventListener('keydown', () => { window.keysSeen++; }, true);
</script></head><body><p>Keys</p></body></html>)html";

int rounds(int fallback)
{
    const char* text = std::getenv("OMBRIX_BENCH_ROUNDS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : fallback;
}

// 1 MB of prose-like text in paragraphs; "lighthouse" occurs once in every 100th paragraph.
std::string megabyte_page()
{
    static const char* const words[] = {"apple", "river", "stone", "window", "garden", "letter", "morning",
                                        "silver", "paper", "harbour", "orange", "candle", "market", "bridge"};
    std::string body;
    body.reserve(1 << 20);
    int paragraph = 0;
    while (body.size() < (1 << 20)) {
        body += "<p>";
        for (int w = 0; w < 60; ++w) {
            body += words[(paragraph * 7 + w * 3) % std::size(words)];
            body += ' ';
        }
        if (paragraph % 100 == 0)
            body += "lighthouse ";
        body += "</p>\n";
        ++paragraph;
    }
    return "<!doctype html><html><head><title>long</title></head><body>" + body + "</body></html>";
}

// Delivers `count` key events of the letter A (press, release, ...) to `toplevel` as the display would.
void type_keys(GtkWidget* toplevel, int count)
{
    GdkWindow* window = gtk_widget_get_window(toplevel);
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default()));
    for (int i = 0; i < count; ++i) {
        GdkEvent* event = gdk_event_new(i % 2 == 0 ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
        event->key.window = GDK_WINDOW(g_object_ref(window));
        event->key.send_event = FALSE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = GDK_KEY_a;
        event->key.hardware_keycode = 38; // evdev 30 (KEY_A) + 8
        gdk_event_set_device(event, keyboard);
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
}

bool focus(GtkWidget* toplevel, GtkWidget* view)
{
    gtk_window_present(GTK_WINDOW(toplevel));
    gtk_widget_grab_focus(view);
    return run_until([&] { return gtk_widget_has_focus(view); }, std::chrono::seconds(10));
}

// The page's count of keydown events.
int keys_seen(WebKitWebView* view)
{
    std::optional<int> seen;
    webkit_web_view_evaluate_javascript(
        view, "window.keysSeen", -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            *static_cast<std::optional<int>*>(data) = value ? jsc_value_to_int32(value) : -1;
            if (value)
                g_object_unref(value);
        },
        &seen);
    run_until([&] { return seen.has_value(); });
    return seen.value_or(-1);
}

void BM_KeyHookPerKey(benchmark::State& state)
{
    if (!start_gtk()) {
        state.SkipWithError("needs a display (xvfb-run)");
        return;
    }
    const int n = rounds(9);
    DesktopCore core({{"a", "/keys"}}, {{"/keys", KEYS_PAGE}});
    if (!core.error.empty()) {
        state.SkipWithError(core.error.c_str());
        return;
    }
    const int before = load_marks().finished.load();
    off_main([&] { (void)open_service(*core.app, "a", true); });
    auto service = core.system.desktop_webview("svc-a");
    GtkWidget* bare_window = nullptr;
    GtkWidget* bare = core.bare_view(core.folder("keys"), core.server.url("/keys"), &bare_window);
    if (!service || !run_until([&] { return load_marks().finished.load() >= before + 2; })) {
        state.SkipWithError("the pages did not load");
        return;
    }
    GtkWidget* ours = GTK_WIDGET(service->native());
    GtkWidget* ours_window = gtk_widget_get_toplevel(ours);
    std::vector<double> ours_us, bare_us;
    int ours_seen = 0, bare_seen = 0;
    for (auto _ : state) {
        for (int round = -1; round < n; ++round) {
            for (bool mine : {true, false}) {
                GtkWidget* view = mine ? ours : bare;
                GtkWidget* window = mine ? ours_window : bare_window;
                if (!focus(window, view)) {
                    state.SkipWithError("a view did not get the keyboard focus");
                    return;
                }
                const int seen = keys_seen(WEBKIT_WEB_VIEW(view));
                const auto start = Clock::now();
                type_keys(window, KEYS_A_ROUND);
                const double us = ms_since(start) * 1000 / KEYS_A_ROUND;
                // The page has every press before the next round starts.
                run_until([&] { return keys_seen(WEBKIT_WEB_VIEW(view)) >= seen + KEYS_A_ROUND / 2; });
                if (round >= 0) {
                    (mine ? ours_us : bare_us).push_back(us);
                    (mine ? ours_seen : bare_seen) += keys_seen(WEBKIT_WEB_VIEW(view)) - seen;
                }
            }
        }
    }
    auto row = paired_row("a key event through the core's hook to a service view (main thread)",
                          "the same event to a bare view", "\u00b5s", ours_us, bare_us);
    report(state, row);
    std::printf("key hook: %.2f \u00b5s a key event more than the bare view (medians); presses the pages saw: "
                "service %d, bare %d of %d\n",
                row.ours.median - row.base.median, ours_seen, bare_seen, n * KEYS_A_ROUND / 2);
    gtk_widget_destroy(bare_window);
}
BENCHMARK(BM_KeyHookPerKey)->Iterations(1)->Unit(benchmark::kMillisecond);

struct BareFind {
    bool counted = false;
    guint count = 0;
};

void BM_FirstFindAnswer(benchmark::State& state)
{
    if (!start_gtk()) {
        state.SkipWithError("needs a display (xvfb-run)");
        return;
    }
    const int n = rounds(9);
    const std::string page = megabyte_page();
    DesktopCore core({{"a", "/long"}}, {{"/long", page}});
    if (!core.error.empty()) {
        state.SkipWithError(core.error.c_str());
        return;
    }
    const int before = load_marks().finished.load();
    off_main([&] { (void)open_service(*core.app, "a", true); });
    GtkWidget* bare_window = nullptr;
    GtkWidget* bare = core.bare_view(core.folder("find"), core.server.url("/long"), &bare_window);
    if (!run_until([&] { return load_marks().finished.load() >= before + 2; }, std::chrono::seconds(60))) {
        state.SkipWithError("the pages did not load");
        return;
    }
    settle(std::chrono::seconds(2));
    WebKitFindController* finder = webkit_web_view_get_find_controller(WEBKIT_WEB_VIEW(bare));
    BareFind bare_find;
    g_signal_connect(finder, "counted-matches", G_CALLBACK(+[](WebKitFindController*, guint count, gpointer data) {
                         auto* f = static_cast<BareFind*>(data);
                         f->count = count;
                         f->counted = true;
                     }),
                     &bare_find);
    g_signal_connect(finder, "failed-to-find-text", G_CALLBACK(+[](WebKitFindController*, gpointer data) {
                         static_cast<BareFind*>(data)->counted = true;
                     }),
                     &bare_find);
    const guint32 options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
    std::vector<double> ours_ms, bare_ms;
    std::string ours_answer;
    guint bare_count = 0;
    int ours_timeouts = 0;
    for (auto _ : state) {
        for (int round = -1; round < n; ++round) {
            std::string answer;
            const auto start = Clock::now();
            off_main([&] {
                auto got = find_in_page(*core.app, "a", "lighthouse", false, true);
                answer = got ? *got : "error: " + got.error();
            });
            const double ours = ms_since(start);
            settle(std::chrono::milliseconds(300));

            bare_find = {};
            const auto bare_start = Clock::now();
            webkit_find_controller_search(finder, "lighthouse", options, 1000);
            webkit_find_controller_count_matches(finder, "lighthouse", options, 1000);
            if (!run_until([&] { return bare_find.counted; })) {
                state.SkipWithError("the bare find did not count");
                return;
            }
            const double base = ms_since(bare_start);
            webkit_find_controller_search_finish(finder);
            settle(std::chrono::milliseconds(300));
            if (round >= 0) {
                ours_ms.push_back(ours);
                bare_ms.push_back(base);
                ours_answer = answer;
                bare_count = bare_find.count;
                ours_timeouts += answer == "[false,0]" ? 1 : 0;
            }
        }
    }
    auto row = paired_row("find_in_page on a 1 MB page \u2192 first answer", "WebKitFindController alone \u2192 count",
                          "ms", ours_ms, bare_ms);
    report(state, row);
    std::printf("find: page %zu bytes; last answer %s, bare count %u; answers without a count (the 500 ms wait "
                "ran out): %d of %d\n",
                page.size(), ours_answer.c_str(), bare_count, ours_timeouts, n);
    gtk_widget_destroy(bare_window);
}
BENCHMARK(BM_FirstFindAnswer)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
