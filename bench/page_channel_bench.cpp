// Service pages talking to the core, beside bare WebKitGTK views doing the same work, each in turn with the other:
//   - PageRoundTrip: a service page's calls of its one command (service_bridge, an unread count) through the
//     page channel to the core's command layer and back, one after another, beside a bare view's page
//     posting the same message to a script message handler that replies with it (the bare echo).
//   - PageRefusal: the main thread's time for one call of a page's, from the engine handing the message over
//     to the channel's handler returning, for calls of 10 MiB (refused on their length) beside calls of 1 KiB
//     (read and handled): the refused ones must cost no more, whatever their length.
//   - PageLoadWithScript: a service view loading a page with the page script, beside the same kind of view
//     without it: fresh views to load-finished, and reloads of a live view.
// Run it with a display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" page_channel_bench [--benchmark_filter=RoundTrip]
// OMBRIX_BENCH_ROUNDS sets the rounds of each side (default 9).

#include "desktop_core.h"
#include "paired.h"

#include "bridge/page_script.h"
#include "services/view_scripts.h"
#include "services/wake.h"

#include <cstdlib>

namespace {

using namespace ombrix;
using namespace ombrix::bench;

constexpr int CALLS_A_ROUND = 200;

constexpr const char* PAGE = R"html(<!doctype html><html><head><title>Inbox (3)</title><style>
body { font: 16px sans-serif; background: #fafafb; } li { padding: 2px }</style></head>
<body><h1>Inbox</h1><form><input name="q"><button>Search</button></form><ul id="list"></ul>
<script>
const list = document.getElementById('list');
for (let i = 0; i < 300; i++) {
  const li = document.createElement('li');
  li.innerHTML = '<a href="#m' + i + '">Message ' + i + '</a> <span class="count">' + (i % 5) + '</span>';
  list.appendChild(li);
}
document.body.dataset.ready = '1';
</script></body></html>)html";

// Sequential calls, timed by the page itself; `send` makes one call and is a promise of its answer.
constexpr const char* ROUND = R"js(
const send = SEND;
const started = performance.now();
for (let i = 0; i < calls; i++)
  await send({ msg: { kind: 'unread', n: i % 7 } });
return performance.now() - started;
)js";

int rounds(int fallback)
{
    const char* text = std::getenv("OMBRIX_BENCH_ROUNDS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : fallback;
}

// The page's own milliseconds for one round; none when the round failed.
std::optional<double> run_round(WebKitWebView* view, const std::string& send)
{
    std::string body = ROUND;
    body.replace(body.find("SEND"), 4, send);
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "calls", "i", CALLS_A_ROUND);
    struct Result {
        bool done = false;
        std::optional<double> ms;
    } result;
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* async, gpointer data) {
            auto* r = static_cast<Result*>(data);
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), async, &error);
            if (value) {
                r->ms = jsc_value_to_double(value);
                g_object_unref(value);
            } else {
                std::fprintf(stderr, "a round failed: %s\n", error ? error->message : "");
                g_clear_error(&error);
            }
            r->done = true;
        },
        &result);
    if (!run_until([&] { return result.done; }, std::chrono::seconds(120)))
        return std::nullopt;
    return result.ms;
}

// Where a round's time went on this side of the channel: summed microseconds from a call reaching the
// handler to its answer being given, and of the main thread inside the handler.
struct HandlerTimes {
    std::atomic<long long> answer_us{0};
    std::atomic<long long> inside_us{0};
    void reset()
    {
        answer_us = 0;
        inside_us = 0;
    }
};

long long us_since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

gboolean echo(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data)
{
    auto* times = static_cast<HandlerTimes*>(data);
    const auto arrived = Clock::now();
    webkit_script_message_reply_return_value(reply, value);
    const long long us = us_since(arrived);
    times->answer_us += us;
    times->inside_us += us;
    return TRUE;
}

void BM_PageRoundTrip(benchmark::State& state)
{
    if (!start_gtk()) {
        state.SkipWithError("needs a display (xvfb-run)");
        return;
    }
    const int n = rounds(9);
    auto ours_times = std::make_shared<HandlerTimes>();
    HandlerTimes bare_times;
    auto timed = [ours_times](platform::CommandHandler layer) -> platform::CommandHandler {
        return [layer = std::move(layer), ours_times](platform::InvokeCall call, platform::InvokeReply reply) {
            if (call.name != "service_bridge") {
                layer(std::move(call), std::move(reply));
                return;
            }
            const auto arrived = Clock::now();
            reply = [reply = std::move(reply), arrived, ours_times](std::expected<std::string, std::string> answer) {
                ours_times->answer_us += us_since(arrived);
                reply(std::move(answer));
            };
            layer(std::move(call), std::move(reply));
            ours_times->inside_us += us_since(arrived);
        };
    };
    DesktopCore core({{"a", "/page"}}, {{"/page", PAGE}}, timed);
    if (!core.error.empty()) {
        state.SkipWithError(core.error.c_str());
        return;
    }
    const int before = load_marks().finished.load();
    off_main([&] { (void)open_service(*core.app, "a", true); });
    auto service = core.system.desktop_webview("svc-a");
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::echo", G_CALLBACK(echo), &bare_times);
    GtkWidget* bare_window = nullptr;
    GtkWidget* bare = core.bare_view(core.folder("echo"), core.server.url("/page"), &bare_window, content);
    g_object_unref(content);
    if (!service || !run_until([&] { return load_marks().finished.load() >= before + 2; })) {
        state.SkipWithError("the pages did not load");
        return;
    }
    settle(std::chrono::seconds(1));
    std::vector<double> ours_us, bare_us, ours_answer, bare_answer, ours_inside, bare_inside;
    for (auto _ : state) {
        for (int round = -1; round < n; ++round) {
            ours_times->reset();
            bare_times.reset();
            auto ours = run_round(service->native(),
                                  "(m) => window.__OMBRIX_HOST__.invoke('service_bridge', m)");
            auto base = run_round(WEBKIT_WEB_VIEW(bare), "(m) => window.webkit.messageHandlers.echo.postMessage(m)");
            if (!ours || !base) {
                state.SkipWithError("a round of calls failed");
                return;
            }
            if (round >= 0) {
                ours_us.push_back(*ours * 1000 / CALLS_A_ROUND);
                bare_us.push_back(*base * 1000 / CALLS_A_ROUND);
                ours_answer.push_back(static_cast<double>(ours_times->answer_us.load()) / CALLS_A_ROUND);
                bare_answer.push_back(static_cast<double>(bare_times.answer_us.load()) / CALLS_A_ROUND);
                ours_inside.push_back(static_cast<double>(ours_times->inside_us.load()) / CALLS_A_ROUND);
                bare_inside.push_back(static_cast<double>(bare_times.inside_us.load()) / CALLS_A_ROUND);
            }
        }
    }
    auto row = paired_row("page \u2192 core \u2192 page, one call (service_bridge, unread)",
                          "bare script-message echo", "\u00b5s", ours_us, bare_us);
    report(state, row);
    keep(paired_row("  of which: the call at the handler until its answer", "the echo's", "\u00b5s", ours_answer,
                    bare_answer));
    keep(paired_row("  of which: the main thread inside the handler", "the echo's", "\u00b5s", ours_inside,
                    bare_inside));
    std::printf("round trip: %d calls a round, one after another; ratio %.2f (goal at most 1.5: %s)\n", CALLS_A_ROUND,
                row.ratio, row.ratio <= 1.5 ? "met" : "not met");
    gtk_widget_destroy(bare_window);
}
BENCHMARK(BM_PageRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

// Calls of one size, each padded beside its message; the page awaits each answer before the next.
constexpr const char* PADDED_ROUND = R"js(
const pad = 'x'.repeat(bytes);
for (let i = 0; i < calls; i++)
  await window.__OMBRIX_HOST__.invoke('service_bridge', { msg: { kind: 'unread', n: i % 7 }, pad });
return 0;
)js";

bool run_padded_round(WebKitWebView* view, int calls, int bytes)
{
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "calls", "i", calls);
    g_variant_dict_insert(&arguments, "bytes", "i", bytes);
    struct Result {
        bool done = false;
        bool ok = false;
    } result;
    webkit_web_view_call_async_javascript_function(
        view, PADDED_ROUND, -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* async, gpointer data) {
            auto* r = static_cast<Result*>(data);
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), async, &error);
            r->ok = value != nullptr;
            if (value)
                g_object_unref(value);
            else
                std::fprintf(stderr, "a round failed: %s\n", error ? error->message : "");
            g_clear_error(&error);
            r->done = true;
        },
        &result);
    return run_until([&] { return result.done; }, std::chrono::seconds(300)) && result.ok;
}

// The instant the engine began handing the last page message to the views' handlers; main thread only.
Clock::time_point g_message_arrived;

gboolean mark_message_arrival(GSignalInvocationHint*, guint, const GValue*, gpointer)
{
    g_message_arrived = Clock::now();
    return TRUE;
}

void BM_PageRefusal(benchmark::State& state)
{
    if (!start_gtk()) {
        state.SkipWithError("needs a display (xvfb-run)");
        return;
    }
    constexpr int LARGE = 10 << 20;
    constexpr int SMALL = 1 << 10;
    constexpr int CALLS = 10;
    const int n = rounds(5);
    // Summed main-thread microseconds of the calls that reached the command layer, and how many did.
    struct Spent {
        long long us = 0;
        int calls = 0;
    };
    auto spent = std::make_shared<Spent>();
    auto timed = [spent](platform::CommandHandler layer) -> platform::CommandHandler {
        return [layer = std::move(layer), spent](platform::InvokeCall call, platform::InvokeReply reply) {
            const bool page_call = call.name == "service_bridge";
            layer(std::move(call), std::move(reply));
            if (page_call) {
                spent->us += us_since(g_message_arrived);
                ++spent->calls;
            }
        };
    };
    DesktopCore core({}, {{"/page", PAGE}}, timed);
    if (!core.error.empty()) {
        state.SkipWithError(core.error.c_str());
        return;
    }
    // A service label no service record holds: its refused calls are logged, never counted towards putting
    // a service to sleep, so that every round finds the view alive.
    platform::WebViewOptions options{.label = "svc-refusal-bench",
                                     .url = core.server.url("/page"),
                                     .data_folder = core.folder("refusal")};
    options.hardware_acceleration = false;
    options.bounds = {0, 0, 1024, 768};
    const int before = load_marks().finished.load();
    auto view = core.system.create_webview(*core.window, std::move(options));
    if (!view || !run_until([&] { return load_marks().finished.load() > before; })) {
        state.SkipWithError("the page did not load");
        return;
    }
    const guint signal = g_signal_lookup("user-message-received", WEBKIT_TYPE_WEB_VIEW);
    const gulong hook = g_signal_add_emission_hook(signal, 0, mark_message_arrival, nullptr, nullptr);
    auto* native = core.system.desktop_webview("svc-refusal-bench")->native();
    // Microseconds of the main thread per call, for one round of calls of `bytes` each.
    auto per_call = [&](int bytes) -> std::optional<double> {
        *spent = {};
        if (!run_padded_round(native, CALLS, bytes) || spent->calls != CALLS)
            return std::nullopt;
        return static_cast<double>(spent->us) / CALLS;
    };
    std::vector<double> large_us, small_us;
    for (auto _ : state) {
        for (int round = -1; round < n; ++round) {
            auto large = per_call(LARGE);
            auto small = per_call(SMALL);
            if (!large || !small) {
                state.SkipWithError("a round of calls failed or did not reach the command layer");
                break;
            }
            if (round >= 0) {
                large_us.push_back(*large);
                small_us.push_back(*small);
            }
        }
    }
    g_signal_remove_emission_hook(signal, hook);
    if (large_us.empty())
        return;
    auto row = paired_row("main thread per page call of 10 MiB, refused on its length",
                          "per call of 1 KiB, read and handled", "\u00b5s", large_us, small_us);
    report(state, row);
    std::printf("refusal: %d calls a round of each size; ratio %.2f (goal at most 2: %s)\n", CALLS, row.ratio,
                row.ratio <= 2 ? "met" : "not met");
}
BENCHMARK(BM_PageRefusal)->Iterations(1)->Unit(benchmark::kMillisecond);

std::string filled_page_script()
{
    PageScriptFill fill;
    fill.defer = std::string(bridge::defer_fragment());
    fill.pick_selector = std::string(bridge::pick_selector_fragment());
    fill.own_dark = std::string(bridge::own_dark_fragment());
    fill.unread_selector = ".count";
    return fill_page_script(bridge::built_page_script(), fill);
}

void BM_PageLoadWithScript(benchmark::State& state)
{
    if (!start_gtk()) {
        state.SkipWithError("needs a display (xvfb-run)");
        return;
    }
    const int n = rounds(9);
    DesktopCore core({}, {{"/page", PAGE}});
    if (!core.error.empty()) {
        state.SkipWithError(core.error.c_str());
        return;
    }
    const std::string script = filled_page_script();
    const std::string url = core.server.url("/page");
    int made = 0;
    // A service's view of its own folder, with the page script or without; answers it once loaded.
    auto make = [&](bool with_script, double& ms) -> std::shared_ptr<platform::WebView> {
        platform::WebViewOptions options{.label = "svc-bench-" + std::to_string(made),
                                         .url = url,
                                         .data_folder = core.folder("load-" + std::to_string(made))};
        ++made;
        if (with_script) {
            options.init_script = script;
            options.init_script_main_frame_only = false;
        }
        options.hardware_acceleration = false;
        options.bounds = {0, 0, 1024, 768};
        const int before = load_marks().finished.load();
        const auto start = Clock::now();
        auto view = core.system.create_webview(*core.window, std::move(options));
        if (!view || !run_until([&] { return load_marks().finished.load() > before; }))
            return nullptr;
        ms = std::chrono::duration<double, std::milli>(load_marks().last - start).count();
        return *view;
    };
    auto reload = [&](platform::WebView& view) -> std::optional<double> {
        const int before = load_marks().finished.load();
        const auto start = Clock::now();
        if (!view.reload() || !run_until([&] { return load_marks().finished.load() > before; }))
            return std::nullopt;
        return std::chrono::duration<double, std::milli>(load_marks().last - start).count();
    };
    std::vector<double> ours_first, bare_first, ours_reload, bare_reload;
    for (auto _ : state) {
        for (int round = -1; round < n; ++round) {
            double ours_ms = 0, bare_ms = 0;
            auto ours = make(true, ours_ms);
            auto bare = ours ? make(false, bare_ms) : nullptr;
            if (!ours || !bare) {
                state.SkipWithError("a page did not load");
                return;
            }
            settle(std::chrono::milliseconds(300));
            auto ours_again = reload(*ours);
            auto bare_again = reload(*bare);
            if (!ours_again || !bare_again) {
                state.SkipWithError("a reload did not finish");
                return;
            }
            auto mine = engine_processes();
            (void)ours->close();
            (void)bare->close();
            (void)wait_gone(mine);
            if (round >= 0) {
                ours_first.push_back(ours_ms);
                bare_first.push_back(bare_ms);
                ours_reload.push_back(*ours_again);
                bare_reload.push_back(*bare_again);
            }
        }
    }
    keep(paired_row("a fresh service view with the page script \u2192 load finished", "the same view without it", "ms",
                    ours_first, bare_first));
    auto row = paired_row("reload with the page script \u2192 load finished", "the same view without it", "ms",
                          ours_reload, bare_reload);
    report(state, row);
    std::printf("page script: %zu characters\n", script.size());
}
BENCHMARK(BM_PageLoadWithScript)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
