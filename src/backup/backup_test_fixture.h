#pragma once

// For the backup tests: the application on the simulated platform with a main window, a state of the
// test's choosing saved beside a scratch folder (or not saved at all), and the work of a command run on a
// thread of its own while the test answers its dialogs on the main thread.

#include "platform/sim/sim_system.h"
#include "shell/app.h"
#include "shell/shared.h"
#include "state/save_requests.h"
#include "state/state_files_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::backup_testing {

using namespace ombrix::state_files_testing;

class BackupFixture {
public:
    explicit BackupFixture(AppState state = {}, bool saving = true)
        : system(std::unexpected(std::string("no home folder in tests"))), app(system)
    {
        use_utc();
        SharedSetup setup;
        setup.state = std::move(state);
        setup.saving = saving;
        setup.state_path = folder / "config" / "state.json";
        setup.started = system.clock().monotonic();
        setup.clock = &system.clock();
        shared = std::make_shared<Shared>(std::move(setup));
        if (saving)
            shared->set_save_channel(saves);
        // A stored verifier starts the app locked; tests that want it locked say so.
        shared->locked = false;
        app.register_shared(shared);
        auto window = system.create_window({.label = "main", .title = "Ombrix"});
        EXPECT_TRUE(window.has_value());
    }

    std::filesystem::path backups() const { return folder / "config" / "backups"; }

    // The local date (UTC here) becomes the one of `unix_seconds`.
    void set_today(std::int64_t unix_seconds) { system.sim_clock().set_wall_filetime(filetime_of_unix(unix_seconds)); }

    // Runs `work` on a thread of its own, whose sleeps pass at once, and answers each dialog it shows with the next of `answers`,
    // running the main loop's jobs meanwhile; `between` runs after a dialog is shown and before it is
    // answered.
    template <class F>
    auto with_dialogs(F work, std::vector<std::optional<std::filesystem::path>> answers,
                      std::function<void()> between = {})
    {
        // Nobody moves the simulated clock here: the work's own sleeps (a rename tried again) move it.
        auto future = std::async(std::launch::async, [this, work = std::move(work)]() mutable {
            system.sim_clock().advance_on_sleep_of(std::this_thread::get_id());
            return work();
        });
        std::size_t answered = 0;
        while (future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
            system.sim_loop().run_pending();
            auto& dialogs = system.sim_dialogs();
            if (dialogs.open_count() > 0 && answered < answers.size()) {
                if (between)
                    between();
                dialogs.answer(answers[answered++]);
            }
        }
        system.sim_loop().run_pending();
        return future.get();
    }

    AppState state()
    {
        auto guard = shared->lock();
        return shared->state;
    }

    ScratchFolder folder;
    platform::sim::SimSystem system;
    App app;
    std::shared_ptr<Shared> shared;
    std::shared_ptr<SaveRequestQueue> saves = std::make_shared<SaveRequestQueue>();
};

} // namespace ombrix::backup_testing
