#pragma once

#include <functional>
#include <optional>

namespace ombrix::platform {

enum class RunEventKind {
    ready,          // the loop runs; always the first event
    exit_requested, // an exit was asked for (System::request_exit, or the last window closed)
    exit,           // the loop ends; the last event, after which the process ends with the exit code
};

struct RunEvent {
    RunEventKind kind = RunEventKind::ready;
    // exit_requested: the code of System::request_exit; none when the loop asks by itself (last window).
    // exit: the code the process ends with.
    std::optional<int> code;
    // exit_requested without a code only: a handler that sets this keeps the loop running.
    bool prevent_exit = false;
};

using RunEventHandler = std::function<void(RunEvent&)>;

} // namespace ombrix::platform
