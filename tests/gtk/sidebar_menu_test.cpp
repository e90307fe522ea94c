// The desktop program, run in this process exactly as its own entry runs it: a right press on a service in
// the sidebar, held 150 ms, and one dragged 30 px before its release, each leave the service's menu open
// (it still takes the keyboard after the release).
//
//   sidebar_menu_desktop_tests    (run inside xvfb-run)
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
#include <X11/keysym.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

std::filesystem::path g_root;
std::atomic<bool> g_answered_state{false};

[[noreturn]] void finish(int code, const std::string& line)
{
    ombrix::testing::end_test(g_root, code, line);
}


// Two services added from the welcome screen, for the sidebar to show.
constexpr const char* ADD_TWO = R"js((() => {
  const picks = [...document.querySelectorAll('section.welcome button.pick')];
  if (picks.length < 2) return '';
  if (document.querySelectorAll('section.welcome button.pick[aria-pressed="true"]').length === 0) {
    picks[0].click();
    picks[1].click();
  }
  const add = document.querySelector('section.welcome button.add');
  if (!add) return '';
  add.click();
  return 'asked';
})())js";

// Where the sidebar's first service is, in the view's pixels, once it is there.
constexpr const char* SERVICE_AT = R"js((() => {
  const item = document.querySelector('.sidebar [data-service]');
  if (!item) return '';
  const box = item.getBoundingClientRect();
  if (box.width === 0) return '';
  return Math.round(box.left + box.width / 2) + ',' + Math.round(box.top + box.height / 2);
})())js";

// The menu GTK has on screen, none when it shows none.
GtkMenu* shown_menu()
{
    GtkMenu* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l && !found; l = l->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
        if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child))
            found = GTK_MENU(child);
    }
    g_list_free(all);
    return found;
}

Display* g_x = nullptr;
int g_ox = 0;
int g_oy = 0;
int g_sx = 0;
int g_sy = 0;

// Serves the main context until `done` holds; false when the failsafe passed first.
bool serve_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30))
{
    auto give_up = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(2000);
    }
    return true;
}

void key(KeySym sym)
{
    XTestFakeKeyEvent(g_x, XKeysymToKeycode(g_x, sym), True, CurrentTime);
    XTestFakeKeyEvent(g_x, XKeysymToKeycode(g_x, sym), False, CurrentTime);
    XFlush(g_x);
}

struct Press {
    const char* what;
    // Queues what the hand does between the press and the release, each step with its delay after the one
    // before; returns the release's delay.
    std::function<unsigned long()> before_release;
};

// Runs on the main loop, between its turns: each press, then the checks of its menu.
void right_presses()
{
    // The X server times the steps itself (XTest's delays), so a busy machine can't stretch a 150 ms hold into
    // one that GTK takes for a press held past its menu's release timeout.
    const std::vector<Press> presses = {
        {"a right press held 150 ms", [] { return 150UL; }},
        {"a right press dragged 30 px and released",
         [] {
             for (int step = 1; step <= 6; ++step)
                 XTestFakeMotionEvent(g_x, -1, g_sx, g_sy + 5 * step, 20);
             return 20UL;
         }},
    };
    for (const auto& press : presses) {
        XTestFakeMotionEvent(g_x, -1, g_sx, g_sy, CurrentTime);
        XTestFakeButtonEvent(g_x, 3, True, CurrentTime);
        const unsigned long release_after = press.before_release();
        XTestFakeButtonEvent(g_x, 3, False, release_after);
        XFlush(g_x);
        if (!serve_until([] { return shown_menu() != nullptr; }))
            finish(1, std::string("FAIL: no menu after ") + press.what);
        // The menu takes the keyboard only while it is open: a selected item after Down shows that the
        // release left it so.
        key(XK_Down);
        if (!serve_until([] {
                GtkMenu* menu = shown_menu();
                return menu && gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menu)) != nullptr;
            }, std::chrono::seconds(15)))
            finish(1, std::string("FAIL: the menu closed on the release of ") + press.what);
        key(XK_Escape);
        if (!serve_until([] { return shown_menu() == nullptr; }))
            finish(1, "FAIL: Escape did not close the menu");
        std::printf("ok: %s\n", press.what);
    }
    finish(0, "PASS");
}

enum class Stage { add, find_service, done };
Stage g_stage = Stage::add;
bool g_in_flight = false;
std::string g_last;
auto g_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);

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
    if (g_stage == Stage::add && g_last == "asked") {
        g_stage = Stage::find_service;
    } else if (g_stage == Stage::find_service && !g_last.empty() && ombrix::testing::screen_painted(g_root)) {
        g_stage = Stage::done;
        GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(ombrix::testing::chrome_view()));
        gdk_window_get_origin(window, &g_ox, &g_oy);
        const auto comma = g_last.find(',');
        g_sx = g_ox + std::atoi(g_last.c_str());
        g_sy = g_oy + std::atoi(g_last.c_str() + comma + 1);
        g_x = XOpenDisplay(nullptr);
        if (!g_x)
            finish(1, "FAIL: no connection to the X server for the presses");
        g_idle_add(+[](gpointer) -> gboolean {
            right_presses();
            return G_SOURCE_REMOVE;
        }, nullptr);
    }
}

gboolean poll(gpointer)
{
    if (g_stage == Stage::done)
        return G_SOURCE_REMOVE;
    if (std::chrono::steady_clock::now() > g_deadline)
        finish(1, std::string("FAIL: the sidebar never showed a service (last value: ") + g_last + ")");
    if (g_in_flight || !ombrix::testing::chrome_view() || !g_answered_state)
        return G_SOURCE_CONTINUE;
    g_in_flight = true;
    webkit_web_view_evaluate_javascript(ombrix::testing::chrome_view(), g_stage == Stage::add ? ADD_TWO : SERVICE_AT,
                                        -1, nullptr, nullptr, nullptr, on_evaluated, nullptr);
    return G_SOURCE_CONTINUE;
}

} // namespace

int main()
{
    g_root = ombrix::testing::private_xdg_folders("sidebar-menu-test-XXXXXX");
    if (g_root.empty())
        return 1;

    ombrix::testing::watch_for_chrome_view();
    if (auto code = ombrix::testing::run_desktop_program_polling(g_answered_state, poll))
        finish(*code == 0 ? 1 : *code, "FAIL: the program ended before the checks");
    finish(1, "FAIL: the program ended before the checks");
}
