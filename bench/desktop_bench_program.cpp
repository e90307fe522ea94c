// The desktop program as the start-up benchmark runs it: the same entry, printing the same start-up marks as
// the engine's floor: "load-finished" and "first-frame" of the chrome's view, and "chrome-ready" when the
// core has answered the chrome's first get_state.

#include "platform/gtk/floor/start_marks.h"
#include "shell/program/desktop_program.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>

namespace {

// The chrome's view is the program's first web view; it is watched from its first load on.
gboolean on_first_load(GSignalInvocationHint*, guint, const GValue* params, gpointer)
{
    GObject* object = static_cast<GObject*>(g_value_get_object(&params[0]));
    if (!WEBKIT_IS_WEB_VIEW(object))
        return TRUE;
    ombrix::platform::gtk::watch_start_marks(WEBKIT_WEB_VIEW(object));
    return FALSE;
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
            if (call.name == "get_state" && call.webview_label == "chrome" && !told->load()) {
                reply = [reply = std::move(reply), told](std::expected<std::string, std::string> answer) {
                    reply(std::move(answer));
                    if (!told->exchange(true))
                        ombrix::platform::gtk::print_mark("chrome-ready");
                };
            }
            layer(std::move(call), std::move(reply));
        };
    });
    if (auto code = ombrix::run_process(program.host))
        return *code;
    return 0;
}
