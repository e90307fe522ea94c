/*
 * Times batches of calls from the page to its host and prints a line per round. After a second's
 * delay run_round starts the script in the page; on_round_done sets the page's two times beside
 * those noted by the handler, prints the differences and starts the next round until none is left.
 * The handler may note its times from any thread, so they are kept in atomics.
 */
#include "platform/gtk/floor/round_trips.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace ombrix::platform::gtk {

namespace {

// Runs as the body of an async function with `calls` as its argument. timeOrigin plus now() is
// milliseconds since the epoch, which makes it comparable with the handler's clock.
constexpr const char* ROUND = R"js(
const host = window.__OMBRIX_HOST__;
const started = performance.timeOrigin + performance.now();
await Promise.all(Array.from({ length: calls }, () => host.invoke('get_state', {})));
return [started, performance.timeOrigin + performance.now()];
)js";

// Microseconds since the epoch, as g_get_real_time.
std::atomic<gint64> g_last_arrival{0};
// Each call overwrites this and the arrival time, so after a round they hold those of the last
// call.
std::atomic<gint64> g_last_answer{0};
// Handler time summed over a round, printed as the fifth number of its line.
std::atomic<gint64> g_handler_us{0};

struct Rounds {
    WebKitWebView* view;
    int calls;
    int left;
};

// Unset, zero, negative or non-numeric text gives the fallback.
int env_number(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : fallback;
}

void run_round(Rounds* rounds);

void on_round_done(GObject* view, GAsyncResult* result, gpointer data)
{
    auto* rounds = static_cast<Rounds*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    // A failed round ends the run: no other round starts and "round-trips-done" is not printed.
    if (!value) {
        std::printf("round-trip-failed %s\n", error ? error->message : "");
        std::fflush(stdout);
        g_clear_error(&error);
        return;
    }
    JSCValue* first = jsc_value_object_get_property_at_index(value, 0);
    JSCValue* last = jsc_value_object_get_property_at_index(value, 1);
    // From the page's milliseconds to the handler's microseconds; the printed differences are
    // divided back by 1000.
    const double started_us = jsc_value_to_double(first) * 1000;
    const double ended_us = jsc_value_to_double(last) * 1000;
    g_object_unref(first);
    g_object_unref(last);
    g_object_unref(value);
    const double arrived_us = static_cast<double>(g_last_arrival.load());
    const double answered_us = static_cast<double>(g_last_answer.load());
    std::printf("round-trip %.3f %.3f %.3f %.3f %.3f\n", (ended_us - started_us) / 1000,
                (arrived_us - started_us) / 1000, (answered_us - arrived_us) / 1000, (ended_us - answered_us) / 1000,
                static_cast<double>(g_handler_us.exchange(0)) / 1000);
    std::fflush(stdout);
    // Rounds never overlap, since the next starts only here; with 5 asked for, the fifth brings
    // this to 0.
    if (--rounds->left > 0) {
        run_round(rounds);
        return;
    }
    std::printf("round-trips-done\n");
    std::fflush(stdout);
}

void run_round(Rounds* rounds)
{
    g_handler_us.store(0);
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "calls", "i", rounds->calls);
    webkit_web_view_call_async_javascript_function(rounds->view, ROUND, -1, g_variant_dict_end(&arguments), nullptr,
                                                   nullptr, nullptr, on_round_done, rounds);
}

} // namespace

void note_call_arrived()
{
    g_last_arrival.store(g_get_real_time());
}

void note_call_answered()
{
    g_last_answer.store(g_get_real_time());
}

void note_handler_time(gint64 microseconds)
{
    g_handler_us.fetch_add(microseconds);
}

int round_trip_calls()
{
    return std::getenv("OMBRIX_BENCH_CALLS") ? env_number("OMBRIX_BENCH_CALLS", 0) : 0;
}

void start_round_trips(WebKitWebView* view)
{
    // Lives as long as the process: the benchmark ends it.
    auto* rounds = new Rounds{view, round_trip_calls(), env_number("OMBRIX_BENCH_ROUNDS", 5)};
    g_timeout_add(
        1000,
        [](gpointer data) -> gboolean {
            run_round(static_cast<Rounds*>(data));
            return FALSE;
        },
        rounds);
}

} // namespace ombrix::platform::gtk
