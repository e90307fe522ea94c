// The desktop program, run in this process exactly as its own entry runs it, on a fresh start: the first
// click a person gives it, through the X server, acts ("Custom website" on the welcome screen opens the
// add view), with nothing focused or clicked before it.
//
//   first_click_desktop_tests    (run inside xvfb-run)
//
// Each step waits for a condition the chrome's page reaches by itself, read by evaluating a script in the
// chrome's view; the deadline of a step is only a failsafe.

#include "chrome_view_watch.h"
#include "whole_program.h"
#include "shell/program/desktop_program.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <X11/extensions/XTest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::filesystem::path g_root;
std::atomic<bool> g_answered_state{false};

[[noreturn]] void finish(int code, const std::string& line)
{
    ombrix::testing::end_test(g_root, code, line);
}

// Where the welcome screen's "Custom website" button is, in the view's pixels, once it can be clicked.
constexpr const char* BUTTON_AT = R"js((() => {
  const button = [...document.querySelectorAll('section.welcome button')]
    .find((b) => b.textContent.trim() === 'Custom website');
  if (!button || button.disabled) return '';
  const box = button.getBoundingClientRect();
  if (box.width === 0) return '';
  return Math.round(box.left + box.width / 2) + ',' + Math.round(box.top + box.height / 2);
})())js";

// The add view has taken the welcome screen's place.
constexpr const char* ADD_OPEN = R"js((() => {
  const welcome = document.querySelector('section.welcome');
  return String(!welcome || welcome.inert === true);
})())js";


enum class Stage { find_button, clicked, done };
Stage g_stage = Stage::find_button;
bool g_in_flight = false;
std::string g_last;
auto g_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);

void click_at(int x_in_view, int y_in_view)
{
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(ombrix::testing::chrome_view()));
    int ox = 0;
    int oy = 0;
    gdk_window_get_origin(window, &ox, &oy);
    Display* x = XOpenDisplay(nullptr);
    if (!x)
        finish(1, "FAIL: no connection to the X server for the click");
    XTestFakeMotionEvent(x, -1, ox + x_in_view, oy + y_in_view, CurrentTime);
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XFlush(x);
    XCloseDisplay(x);
}

void on_evaluated(GObject* source, GAsyncResult* result, gpointer)
{
    g_in_flight = false;
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        g_last = std::string("error: ") + (error ? error->message : "?");
        g_clear_error(&error);
        return;
    }
    char* text = jsc_value_to_string(value);
    g_last = text ? text : "";
    g_free(text);
    g_object_unref(value);
    if (g_stage == Stage::find_button && !g_last.empty()) {
        // A person clicks what the screen shows: the button must be painted first.
        if (!ombrix::testing::screen_painted(g_root))
            return;
        const auto comma = g_last.find(',');
        click_at(std::atoi(g_last.c_str()), std::atoi(g_last.c_str() + comma + 1));
        g_stage = Stage::clicked;
        // One click only: the add view must open from it, however long it takes.
        g_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    } else if (g_stage == Stage::clicked && g_last == "true") {
        g_stage = Stage::done;

    }
}

gboolean poll(gpointer)
{
    if (g_stage == Stage::done)
        finish(0, "PASS");
    if (std::chrono::steady_clock::now() > g_deadline)
        finish(1, g_stage == Stage::find_button ? "FAIL: the welcome screen's button never showed"
                                                : "FAIL: the first click on \"Custom website\" did nothing");
    if (g_in_flight || !ombrix::testing::chrome_view() || !g_answered_state)
        return G_SOURCE_CONTINUE;
    g_in_flight = true;
    webkit_web_view_evaluate_javascript(ombrix::testing::chrome_view(),
                                        g_stage == Stage::find_button ? BUTTON_AT : ADD_OPEN, -1, nullptr, nullptr,
                                        nullptr, on_evaluated, nullptr);
    return G_SOURCE_CONTINUE;
}

} // namespace

int main()
{
    g_root = ombrix::testing::private_xdg_folders("first-click-test-XXXXXX");
    if (g_root.empty())
        return 1;

    ombrix::testing::watch_for_chrome_view();
    if (auto code = ombrix::testing::run_desktop_program_polling(g_answered_state, poll))
        finish(*code == 0 ? 1 : *code, "FAIL: the program ended before the checks");
    finish(1, "FAIL: the program ended before the checks");
}
