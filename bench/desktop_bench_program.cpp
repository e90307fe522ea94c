// The desktop program as the start-up benchmark runs it: the same entry, printing the same start-up marks as
// the engine's floor: "load-finished" and "first-frame" of the chrome's view, and "chrome-ready" when the
// core has answered the chrome's first get_state. With OMBRIX_BENCH_CALLS it then runs the command round
// trips from the chrome's page (round_trips.h), and with OMBRIX_BENCH_ANSWER_FILE it writes the first
// get_state answer there, for the floor to answer with the same text.

#include "platform/gtk/floor/round_trips.h"
#include "platform/gtk/floor/start_marks.h"
#include "shell/program/desktop_program.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

namespace gtk = ombrix::platform::gtk;

std::atomic<WebKitWebView*> g_chrome{nullptr};

// The chrome's view is the program's first web view; it is watched from its first load on.
gboolean on_first_load(GSignalInvocationHint*, guint, const GValue* params, gpointer)
{
    GObject* object = static_cast<GObject*>(g_value_get_object(&params[0]));
    if (!WEBKIT_IS_WEB_VIEW(object))
        return TRUE;
    g_chrome.store(WEBKIT_WEB_VIEW(object));
    gtk::watch_start_marks(WEBKIT_WEB_VIEW(object));
    return FALSE;
}

void chrome_ready(const std::expected<std::string, std::string>& answer)
{
    gtk::print_mark("chrome-ready");
    if (const char* file = std::getenv("OMBRIX_BENCH_ANSWER_FILE"); file && answer)
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "{\"ok\":" << *answer << "}";
    if (gtk::round_trip_calls() > 0 && g_chrome.load())
        gtk::start_round_trips(g_chrome.load());
}

} // namespace

int main(int argc, char** argv)
{
    g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
    g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0, on_first_load, nullptr,
                               nullptr);
    ombrix::DesktopProgram program;
    ombrix::prepare_desktop_program(program, argc, argv, [](ombrix::platform::CommandHandler layer) {
        auto told = std::make_shared<std::atomic<bool>>(false);
        return [layer = std::move(layer), told](ombrix::platform::InvokeCall call,
                                                ombrix::platform::InvokeReply reply) {
            if (call.name == "get_state" && call.webview_label == "chrome") {
                gtk::note_call_arrived();
                reply = [reply = std::move(reply), told](std::expected<std::string, std::string> answer) {
                    gtk::note_call_answered();
                    const bool first = !told->exchange(true);
                    if (first)
                        chrome_ready(answer);
                    reply(std::move(answer));
                };
            }
            const gint64 entered = g_get_real_time();
            layer(std::move(call), std::move(reply));
            gtk::note_handler_time(g_get_real_time() - entered);
        };
    });
    if (auto code = ombrix::run_process(program.host))
        return *code;
    return 0;
}
