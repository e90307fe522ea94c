#pragma once

#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_main_loop.h"
#include "platform/system.h"

#include <expected>
#include <mutex>
#include <optional>
#include <string>

namespace ombrix::platform::sim {

// The simulated system: its own clock and main loop, and the folders the test chose (or the error a
// machine without a home folder gives). The constructing thread is the main thread.
class SimSystem final : public System {
public:
    explicit SimSystem(std::expected<UserFolders, std::string> folders);

    MainLoop& main_loop() override;
    Clock& clock() override;
    std::expected<UserFolders, std::string> user_folders() override;

    // Records the first code asked for (a process ends only once) and closes the main loop.
    void exit_process(int code) override;

    SimClock& sim_clock() { return m_clock; }
    SimMainLoop& sim_loop() { return m_loop; }
    std::optional<int> exit_code() const;

private:
    SimClock m_clock;
    SimMainLoop m_loop{m_clock};
    std::expected<UserFolders, std::string> m_folders;
    mutable std::mutex m_mutex;
    std::optional<int> m_exit_code;
};

} // namespace ombrix::platform::sim
