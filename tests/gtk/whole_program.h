#pragma once

// For tests that run the whole desktop program in their own process: folders of its own, and a mark of when the
// chrome has its state (the first moment it can be driven).

#include "platform/command_channel.h"
#include "shell/process_entry.h"
#include "shell/program/desktop_program.h"

#include <glib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ombrix::testing {

// A new folder (from a g_dir_make_tmp pattern) holding one private folder for each XDG base folder the program
// reads, which the environment then names; empty when the folder could not be made.
inline std::filesystem::path private_xdg_folders(const char* pattern)
{
    char* made = g_dir_make_tmp(pattern, nullptr);
    if (!made)
        return {};
    std::filesystem::path root = made;
    g_free(made);
    for (const char* kind : {"CONFIG", "DATA", "CACHE", "STATE", "RUNTIME"}) {
        auto folder = root / kind;
        std::filesystem::create_directory(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        setenv((std::string("XDG_") + kind + (std::string_view(kind) == "RUNTIME" ? "_DIR" : "_HOME")).c_str(),
               folder.c_str(), 1);
    }
    // The web processes outlive the test's ending by a moment; a shader cache in the folders it removes would
    // only complain.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    return root;
}

// The command layer as given, but `answered` turns true once the chrome's first get_state has its answer.
inline platform::CommandHandler marking_state_answer(platform::CommandHandler layer, std::atomic<bool>& answered)
{
    return [layer = std::move(layer), &answered](platform::InvokeCall call, platform::InvokeReply reply) {
        if (call.name == "get_state" && call.webview_label == "chrome") {
            reply = [reply = std::move(reply), &answered](std::expected<std::string, std::string> answer) {
                answered = true;
                reply(std::move(answer));
            };
        }
        layer(std::move(call), std::move(reply));
    };
}

// Prints the verdict, removes the test's folders and ends the process at once: the program's threads and web
// processes are not wound down.
[[noreturn]] inline void end_test(const std::filesystem::path& root, int code, const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    _exit(code);
}

// Runs a helper program to its end; whether it ran and ended well. `out`, when given, takes its output.
inline bool run_program(const char* const* argv, gchar** out = nullptr)
{
    gint status = 0;
    bool ran = g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, out,
                            nullptr, &status, nullptr);
    return ran && g_spawn_check_wait_status(status, nullptr);
}

// The screen holds more than a window's flat background once the chrome has been drawn. Looked at once a
// second at most: the screenshot (kept in `folder`) holds up the main loop while it runs, and the view draws
// only between them.
inline bool screen_painted(const std::filesystem::path& folder)
{
    static auto next = std::chrono::steady_clock::now();
    if (std::chrono::steady_clock::now() < next)
        return false;
    next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    const std::string shot = (folder / "screen.png").string();
    const char* take[] = {"import", "-window", "root", shot.c_str(), nullptr};
    if (!run_program(take))
        return false;
    gchar* colours = nullptr;
    const char* count[] = {"convert", shot.c_str(), "-format", "%k", "info:", nullptr};
    const bool counted = run_program(count, &colours);
    const int n = colours ? std::atoi(colours) : 0;
    g_free(colours);
    return counted && n > 32;
}

// Runs the desktop program as a user starts it, the chrome's first state answer marked in `answered`, with `poll`
// called every 50 ms on its main loop from the start of the run. Gives the program's code when it ended by
// itself, which a test that ends the process from `poll` never sees.
inline std::optional<int> run_desktop_program_polling(std::atomic<bool>& answered, GSourceFunc poll)
{
    DesktopProgram program;
    char name[] = "ombrix";
    char* program_argv[] = {name, nullptr};
    prepare_desktop_program(program, 1, program_argv, [&answered](platform::CommandHandler layer) {
        return marking_state_answer(std::move(layer), answered);
    });
    auto old_before_run = program.host.before_run;
    program.host.before_run = [old_before_run, poll](App& app) {
        old_before_run(app);
        g_timeout_add(50, poll, nullptr);
    };
    return run_process(program.host);
}

} // namespace ombrix::testing
