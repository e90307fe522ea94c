#pragma once

#include "platform/dialogs.h"
#include "platform/main_loop.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace ombrix::platform::sim {

// The simulated file dialogs: every dialog shown is recorded; a test answers them in the order they were
// shown, and an answer given while none is open waits for the next one.
class SimDialogs final : public Dialogs {
public:
    explicit SimDialogs(MainLoop& loop) : m_loop(loop) {}

    void show(const DialogRequest& request, std::function<void(DialogAnswer)> done) override;

    // --- for tests (main thread)

    // Every dialog shown, in order.
    const std::vector<DialogRequest>& shown() const { return m_shown; }
    std::size_t open_count() const { return m_open.size(); }
    // Answers the oldest open dialog (none: cancelled), or keeps the answer for the next dialog.
    void answer(std::optional<std::filesystem::path> path);
    // Later dialogs cannot be shown, with `reason`; an empty reason ends that.
    void fail_dialogs(std::string reason) { m_failure = std::move(reason); }

private:
    MainLoop& m_loop;
    std::vector<DialogRequest> m_shown;
    std::deque<std::function<void(DialogAnswer)>> m_open;
    std::deque<std::optional<std::filesystem::path>> m_early_answers;
    std::string m_failure;
};

} // namespace ombrix::platform::sim
