// The desktop program, run in this process exactly as its own entry runs it, with keys typed through the X
// server: Ctrl+Shift+P opens the command palette in the chrome's view; with a German layout, AltGr+7 types
// "{" in the palette's field and runs no shortcut.
//
//   palette_keys_desktop_tests <output folder>    (run inside xvfb-run; the screenshot is left there)
//
// Each step waits for a condition the chrome's page reaches by itself, read by evaluating a script in the
// chrome's view; the deadline of a step is only a failsafe.

#include "chrome_view_watch.h"
#include "whole_program.h"
#include "shell/program/desktop_program.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_calls_lock;
std::vector<std::string> g_calls;
std::atomic<bool> g_answered_state{false};
bool g_keys_changed = false;
std::filesystem::path g_root;
std::filesystem::path g_out;

[[noreturn]] void finish(int code, const std::string& line)
{
    ombrix::testing::end_test(g_root, code, line);
}

// Keys through the X server, on a connection of its own opened after any change of layout, so that the key
// codes are read from the layout in force.
void type_keys(const std::vector<KeySym>& held, KeySym key)
{
    Display* x = XOpenDisplay(nullptr);
    if (!x)
        finish(1, "FAIL: no connection to the X server for the keys");
    std::vector<KeyCode> codes;
    for (KeySym sym : held)
        codes.push_back(XKeysymToKeycode(x, sym));
    codes.push_back(XKeysymToKeycode(x, key));
    for (KeyCode code : codes) {
        if (code == 0)
            finish(1, "FAIL: the layout has no key for one of the keys to type");
        XTestFakeKeyEvent(x, code, True, 0);
    }
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        XTestFakeKeyEvent(x, *it, False, 0);
    XSync(x, False);
    XCloseDisplay(x);
}

// Whether the server's layout puts "{" on level 3 of the 7 key, as the German one does.
bool german_layout_in_force()
{
    Display* x = XOpenDisplay(nullptr);
    if (!x)
        return false;
    KeyCode seven = XKeysymToKeycode(x, XK_7);
    bool brace = seven != 0 && XkbKeycodeToKeysym(x, seven, 0, 2) == XK_braceleft &&
                 XKeysymToKeycode(x, XK_ISO_Level3_Shift) != 0;
    XCloseDisplay(x);
    return brace;
}

bool run_program(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    gint status = 0;
    GError* error = nullptr;
    bool ran = g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                            &status, &error);
    if (error)
        g_error_free(error);
    return ran && g_spawn_check_wait_status(status, nullptr);
}

// The screen holds more than a window's flat background once the page has been drawn: the picture kept is
// the first that shows it.
bool screen_painted()
{
    // The screenshot holds up the main loop while it runs, and the view draws only between them.
    static auto next = std::chrono::steady_clock::now();
    if (std::chrono::steady_clock::now() < next)
        return false;
    next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::string shot = (g_out / "palette-gtk.png").string();
    if (!run_program({"import", "-window", "root", shot}))
        return false;
    gchar* colours = nullptr;
    const char* argv[] = {"convert", shot.c_str(), "-format", "%k", "info:", nullptr};
    gint status = 0;
    if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &colours,
                      nullptr, &status, nullptr))
        return false;
    const int count = colours ? std::atoi(colours) : 0;
    g_free(colours);
    return g_spawn_check_wait_status(status, nullptr) && count > 32;
}

void focus_chrome()
{
    GtkWidget* view = GTK_WIDGET(ombrix::testing::chrome_view());
    GtkWidget* top = gtk_widget_get_toplevel(view);
    gtk_window_present(GTK_WINDOW(top));
    GdkWindow* window = gtk_widget_get_window(top);
    // No window manager runs on the virtual screen: the focus is given to the window directly.
    XSetInputFocus(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), RevertToParent, CurrentTime);
    gtk_widget_grab_focus(view);
}

struct Step {
    const char* waits_for;
    std::function<bool()> ready;   // checked on the main thread before the script is evaluated
    std::string script;            // evaluated in the chrome's page; empty when `ready` alone decides
    std::string expected;          // the script's value, as text, once the condition holds
    std::function<void()> then;
};

std::vector<Step> g_steps;
size_t g_step = 0;
bool g_in_flight = false;
std::string g_last_value;
std::chrono::steady_clock::time_point g_step_deadline;
size_t g_calls_before_altgr = 0;
bool g_german = false;

void next_step()
{
    ++g_step;
    g_step_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
}

void on_evaluated(GObject* source, GAsyncResult* result, gpointer)
{
    g_in_flight = false;
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        g_last_value = std::string("error: ") + (error ? error->message : "?");
        if (error)
            g_error_free(error);
        return;
    }
    char* text = jsc_value_to_string(value);
    g_last_value = text ? text : "";
    g_free(text);
    g_object_unref(value);
    if (g_step < g_steps.size() && g_last_value == g_steps[g_step].expected) {
        auto then = g_steps[g_step].then;
        next_step();
        if (then)
            then();
    }
}

gboolean poll(gpointer)
{
    if (g_step >= g_steps.size())
        finish(0, "PASS");
    if (std::chrono::steady_clock::now() > g_step_deadline)
        finish(1, std::string("FAIL: never reached: ") + g_steps[g_step].waits_for + " (last value: " + g_last_value +
                      ")");
    if (g_in_flight)
        return G_SOURCE_CONTINUE;
    const Step& step = g_steps[g_step];
    if (step.ready && !step.ready())
        return G_SOURCE_CONTINUE;
    if (step.script.empty()) {
        auto then = step.then;
        next_step();
        if (then)
            then();
        return G_SOURCE_CONTINUE;
    }
    g_in_flight = true;
    webkit_web_view_evaluate_javascript(ombrix::testing::chrome_view(), step.script.c_str(), -1, nullptr, nullptr, nullptr, on_evaluated,
                                        nullptr);
    return G_SOURCE_CONTINUE;
}

size_t calls_now()
{
    std::lock_guard lock(g_calls_lock);
    return g_calls.size();
}

void build_steps()
{
    const std::string palette_open = R"js((() => {
  const field = document.querySelector('[data-palette][role="dialog"] input');
  return field !== null && document.activeElement === field;
})())js";
    g_steps.push_back({"the chrome's first get_state answered and its sidebar shown",
                       [] { return ombrix::testing::chrome_view() && g_answered_state; },
                       "document.querySelector('.sidebar') !== null && document.querySelector('[data-palette]') === null",
                       "true", [] { focus_chrome(); }});
    g_steps.push_back({"the chrome's page holding the keyboard focus", nullptr, "document.hasFocus()", "true",
                       [] { type_keys({XK_Control_L, XK_Shift_L}, XK_p); }});
    g_steps.push_back({"the palette open with its field focused", nullptr, palette_open, "true", nullptr});
    // A frame begun after the palette was put in the page has been handed on to be shown.
    g_steps.push_back({"two frames drawn since the palette opened", nullptr, R"js((() => {
  if (window.__framesSinceOpen === undefined) {
    window.__framesSinceOpen = 0;
    requestAnimationFrame(() => requestAnimationFrame(() => { window.__framesSinceOpen = 2; }));
  }
  return window.__framesSinceOpen === 2;
})())js",
                       "true", nullptr});
    g_steps.push_back({"the palette painted on the screen", [] { return screen_painted(); }, "", "", [] {
                           std::printf("screenshot: %s\n", (g_out / "palette-gtk.png").c_str());
                           g_keys_changed = false;
                           if (!run_program({"setxkbmap", "de"})) {
                               std::printf("note: setxkbmap could not set the German layout; AltGr+7 not typed\n");
                               g_steps.resize(g_step);
                               return;
                           }
                           g_german = true;
                       }});
    g_steps.push_back({"the German layout in force on the server and in GDK's keymap",
                       [] { return g_german && g_keys_changed && german_layout_in_force(); }, "", "", [] {
                           g_calls_before_altgr = calls_now();
                           type_keys({XK_ISO_Level3_Shift}, XK_7);
                       }});
    // The page's calls reach the core in order: once a read asked after the field's "{" has arrived, a
    // shortcut run by the key would have asked for its command before it.
    g_steps.push_back({"\"{\" in the palette's field, the palette still open", nullptr,
                       R"js((() => {
  const field = document.querySelector('[data-palette][role="dialog"] input');
  if (!field || field.value !== '{') return JSON.stringify(field ? field.value : null);
  window.__OMBRIX_HOST__.invoke('get_sandbox').catch(() => undefined);
  return 'typed';
})())js",
                       "typed", nullptr});
    g_steps.push_back({"the read asked after the key", [] {
                           std::lock_guard lock(g_calls_lock);
                           for (size_t i = g_calls_before_altgr; i < g_calls.size(); ++i)
                               if (g_calls[i] == "get_sandbox")
                                   return true;
                           return false;
                       },
                       "", "", [] {
                           std::lock_guard lock(g_calls_lock);
                           std::string ran;
                           for (size_t i = g_calls_before_altgr; i < g_calls.size() && g_calls[i] != "get_sandbox"; ++i)
                               if (!g_calls[i].starts_with("get_"))
                                   ran += " " + g_calls[i];
                           if (!ran.empty())
                               finish(1, "FAIL: AltGr+7 made the chrome ask for:" + ran);
                       }});
    g_steps.push_back({"the palette still open with exactly \"{\" in its field", nullptr,
                       "JSON.stringify([document.querySelector('[data-palette]') !== null, "
                       "document.querySelector('[data-palette] input')?.value])",
                       R"([true,"{"])", nullptr});
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: palette_keys_desktop_tests <output folder>\n");
        return 2;
    }
    g_out = argv[1];
    std::filesystem::create_directories(g_out);
    g_root = ombrix::testing::private_xdg_folders("palette-keys-test-XXXXXX");
    if (g_root.empty())
        return 1;

    ombrix::testing::watch_for_chrome_view();
    build_steps();
    g_step_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);

    ombrix::DesktopProgram program;
    char name[] = "ombrix";
    char* program_argv[] = {name, nullptr};
    ombrix::prepare_desktop_program(program, 1, program_argv, [](ombrix::platform::CommandHandler layer) {
        layer = ombrix::testing::marking_state_answer(std::move(layer), g_answered_state);
        return [layer = std::move(layer)](ombrix::platform::InvokeCall call, ombrix::platform::InvokeReply reply) {
            if (call.webview_label == "chrome") {
                std::lock_guard lock(g_calls_lock);
                g_calls.push_back(call.name);
            }
            layer(std::move(call), std::move(reply));
        };
    });
    // GDK's keymap, once the program's display is open: the layout change must reach it before AltGr+7 is typed.
    auto old_before_run = program.host.before_run;
    program.host.before_run = [old_before_run](ombrix::App& app) {
        old_before_run(app);
        g_signal_connect(gdk_keymap_get_for_display(gdk_display_get_default()), "keys-changed",
                         G_CALLBACK(+[](GdkKeymap*, gpointer) { g_keys_changed = true; }), nullptr);
        g_timeout_add(50, poll, nullptr);
    };
    if (auto code = ombrix::run_process(program.host))
        finish(*code == 0 ? 1 : *code, "FAIL: the program ended before the checks");
    finish(1, "FAIL: the program ended before the checks");
}
