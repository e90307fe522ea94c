// The desktop program, run in this process exactly as its own entry runs it: the chrome turns launch at login
// on and off through its command, and the autostart entry starts the program from where it runs, not from
// where it was built. The test is run from a copy placed in an install's bin/ (tests/install/launch_at_login.sh).
//
//   launch_at_login_desktop_tests <the path the entry must start>    (run inside xvfb-run)
//
// Each step waits for a condition (the chrome's answer, the entry on disk); the deadline only stops a hang.

#include "chrome_view_watch.h"
#include "shell/program/desktop_program.h"

#include <glib.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using ombrix::testing::chrome_view;

fs::path g_root;

[[noreturn]] void finish(int code, const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    std::error_code ec;
    fs::remove_all(g_root, ec);
    // The program's threads and web processes are not wound down: the test ends here, with its verdict.
    _exit(code);
}

std::optional<std::string> read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The chrome's command through the host object the chrome itself uses; the answer is "ok" or the error text.
struct Answer {
    std::optional<std::string> text;
};

void set_launch_at_login(bool on, std::shared_ptr<Answer> answer)
{
    std::string body = std::string("return await window.__OMBRIX_HOST__.invoke('update_settings', "
                                   "{settings: {launchAtLogin: ") +
                       (on ? "true" : "false") + "}}).then(() => 'ok', e => 'error: ' + e);";
    auto* held = new std::shared_ptr<Answer>(std::move(answer));
    webkit_web_view_call_async_javascript_function(
        chrome_view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Answer>> owner(static_cast<std::shared_ptr<Answer>*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value == nullptr) {
                // The page was not ready for scripts yet: asked again on the next tick.
                (*owner)->text = std::string("no page: ") + (error ? error->message : "");
                g_clear_error(&error);
                return;
            }
            gchar* text = jsc_value_to_string(value);
            (*owner)->text = text ? text : "";
            g_free(text);
            g_object_unref(value);
        },
        held);
}

struct Run {
    fs::path entry;
    std::string expected_exec;
    int step = 0;
    std::shared_ptr<Answer> pending;
    std::chrono::steady_clock::time_point give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
};

// Asks once for the switch to be `on` and answers true once the chrome's command has answered "ok".
bool switched(Run& run, bool on)
{
    if (!run.pending) {
        run.pending = std::make_shared<Answer>();
        set_launch_at_login(on, run.pending);
        return false;
    }
    if (!run.pending->text)
        return false;
    std::string text = *run.pending->text;
    run.pending.reset();
    if (text.starts_with("no page: "))
        return false;
    if (text != "ok")
        finish(1, "FAIL: turning launch at login " + std::string(on ? "on" : "off") + " answered " + text);
    return true;
}

gboolean tick(gpointer data)
{
    auto& run = *static_cast<Run*>(data);
    if (std::chrono::steady_clock::now() > run.give_up)
        finish(1, "FAIL: stopped waiting at step " + std::to_string(run.step) + " (0: the chrome's answer to on, "
                      "1: the entry, 2: the answer to off, 3: the entry gone)");
    if (chrome_view() == nullptr)
        return G_SOURCE_CONTINUE;
    switch (run.step) {
    case 0:
        if (switched(run, true))
            run.step = 1;
        break;
    case 1: {
        auto text = read_text(run.entry);
        if (!text)
            break;
        std::istringstream lines(*text);
        std::string line;
        std::vector<std::string> execs;
        while (std::getline(lines, line))
            if (line.starts_with("Exec="))
                execs.push_back(line);
        if (execs != std::vector<std::string>{run.expected_exec})
            finish(1, "FAIL: the entry says\n" + *text + "where " + run.expected_exec + " was expected");
        run.step = 2;
        break;
    }
    case 2:
        if (switched(run, false))
            run.step = 3;
        break;
    case 3:
        if (!fs::exists(fs::symlink_status(run.entry)))
            finish(0, "ok: launch at login wrote " + run.expected_exec + " and took it back");
        break;
    }
    return G_SOURCE_CONTINUE;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <the path the entry must start>\n", argv[0]);
        return 2;
    }
    char* made = g_dir_make_tmp("launch-at-login-XXXXXX", nullptr);
    if (made == nullptr)
        finish(1, "FAIL: no temporary folder");
    g_root = made;
    g_free(made);
    for (const char* name : {"config", "data", "cache", "state", "run"})
        fs::create_directories(g_root / name);
    fs::permissions(g_root / "run", fs::perms::owner_all);
    g_setenv("XDG_CONFIG_HOME", (g_root / "config").c_str(), TRUE);
    g_setenv("XDG_DATA_HOME", (g_root / "data").c_str(), TRUE);
    g_setenv("XDG_CACHE_HOME", (g_root / "cache").c_str(), TRUE);
    g_setenv("XDG_STATE_HOME", (g_root / "state").c_str(), TRUE);
    g_setenv("XDG_RUNTIME_DIR", (g_root / "run").c_str(), TRUE);
    g_setenv("XDG_CONFIG_DIRS", (g_root / "system").c_str(), TRUE);

    Run run;
    run.entry = g_root / "config" / "autostart" / "Ombrix.desktop";
    run.expected_exec = "Exec=\"" + std::string(argv[1]) + "\"";
    ombrix::testing::watch_for_chrome_view();
    g_timeout_add(100, tick, &run);

    std::vector<std::string> args = {"ombrix"};
    std::vector<char*> program_argv;
    for (auto& a : args)
        program_argv.push_back(a.data());
    program_argv.push_back(nullptr);
    {
        ombrix::DesktopProgram program;
        ombrix::prepare_desktop_program(program, 1, program_argv.data());
        (void)ombrix::run_process(program.host);
    }
    finish(1, "FAIL: the program ended before the test did");
}
