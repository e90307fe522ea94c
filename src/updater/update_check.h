#pragma once

// One update check: ask the feed, choose the key, stage a verified package as update.bin, and record
// the outcome.

#include "updater/update_failure.h"

#include <expected>
#include <functional>
#include <string>

namespace ombrix {
class App;
}

namespace ombrix::updater {

inline constexpr std::string_view ALREADY_CHECKING = "Already checking. Try again in a minute.";

// Ready: an update is staged (or being installed). Only one runs at a time.
std::expected<bool, Failure> check_and_download(App& app);

// The check, its failure logged and turned into the user's sentence.
std::expected<bool, std::string> check_task(App& app);

// The command: "ready", "available" (held for the package manager) or "current". `run_blocking` runs the
// check where blocking work belongs and waits for it.
std::expected<std::string, std::string> check_for_updates(
    App& app, const std::function<std::expected<bool, std::string>(std::function<std::expected<bool, std::string>()>)>& run_blocking);

} // namespace ombrix::updater
