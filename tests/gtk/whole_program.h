#pragma once

// For tests that run the whole desktop program in their own process: folders of its own, and a mark of when the
// chrome has its state (the first moment it can be driven).

#include "platform/command_channel.h"

#include <glib.h>

#include <atomic>
#include <cstdlib>
#include <expected>
#include <filesystem>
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

} // namespace ombrix::testing
