/*
 * Takes one launch from its arguments to the event loop, using the jobs that the ProcessHost
 * supplies. run_process returns an exit code at the first step that settles the launch, and none
 * after system.run. The system and the app are stored in the host because callbacks given to the
 * system refer to the app.
 */
#include "shell/process_entry.h"

#include "base/log.h"
#include "platform/threads.h"
#include "shell/app.h"
#include "shell/crash_log.h"
#include "shell/run_and_window_events.h"
#include "shell/second_launch.h"
#include "shell/setup_app.h"
#include "shell/start_flags.h"

#include <fmt/format.h>

#include <cstdio>

namespace ombrix {

ProcessHost::ProcessHost() = default;
ProcessHost::~ProcessHost() = default;

std::expected<void, std::string> remove_steering_variables(
    const std::function<std::expected<void, std::string>(std::string_view)>& remove_env)
{
    // Variables removed before a failure stay removed.
    for (auto name : STEERING_VARIABLES)
        if (auto removed = remove_env(name); !removed)
            return std::unexpected(fmt::format("could not remove {} from the environment: {}", name, removed.error()));
    return {};
}

int build_context_on_large_stack(const std::function<void()>& build)
{
    bool panicked = false;
    // The exception is caught on the new thread, since one that left the thread function would
    // terminate the process. The flag needs no lock: it is read only after the join.
    auto thread = platform::spawn_thread("", CONTEXT_STACK_BYTES, [&] {
        try {
            build();
        } catch (...) {
            panicked = true;
        }
    });
    if (!thread)
        panic("unable to create thread with 8MiB stack: " + thread.error());
    thread->join();
    if (panicked) {
        std::fputs("ombrix: the generated application context panicked during creation\n", stderr);
        return CONTEXT_PANIC_EXIT_CODE;
    }
    return 0;
}

std::optional<int> run_process(ProcessHost& host)
{
    mark_process_start();
    if (version_requested(host.args)) {
        if (!host.write_stdout(VERSION_LINE))
            panic("failed printing to stdout");
        return 0;
    }
    if (auto removed = remove_steering_variables(host.remove_env); !removed)
        panic(removed.error());
    // A host without this job skips the step.
    if (host.build_context)
        if (int code = build_context_on_large_stack(host.build_context); code != 0)
            return code;

    host.system = host.make_system();
    // The app takes a reference to the system, so the system is made first.
    host.app = std::make_unique<App>(*host.system);
    App& app = *host.app;
    platform::System& system = *host.system;
    app.sandbox_note.set(system.sandbox_sentence());

    auto role = system.claim_single_instance(SINGLE_INSTANCE_ID, [&app](platform::SecondLaunch launch) {
        on_second_instance(app, std::move(launch));
    });
    if (!role)
        panic("error while building Ombrix: " + role.error());
    // Tested before the desktop is opened, so a launch can be handed over even where no desktop is
    // available.
    if (*role == platform::InstanceRole::handed)
        return 0;
    // Only the first instance shows windows. Without a desktop, a --quit has nothing to end, and any other
    // launch says why it cannot start instead of failing inside the toolkit.
    if (auto desktop = system.open_desktop(); !desktop) {
        if (args_contain(host.args, FLAG_QUIT))
            return 0;
        std::fputs((desktop.error() + "\n").c_str(), stderr);
        return NO_DESKTOP_EXIT_CODE;
    }

    // The last chance to prepare the app before events arrive, such as installing the command
    // handler.
    if (host.before_run)
        host.before_run(app);

    // Setup waits for the ready event; the other kinds go to on_run_event.
    system.run([&app](platform::RunEvent& event) {
        if (event.kind == platform::RunEventKind::ready) {
            if (auto ready = setup_app(app); !ready)
                panic("Failed to setup app: " + ready.error());
            return;
        }
        on_run_event(app, event);
    });
    return std::nullopt;
}

} // namespace ombrix
