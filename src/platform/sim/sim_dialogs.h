#pragma once

#include "platform/dialogs.h"
#include "platform/main_loop.h"

#include <cstdint>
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
    std::uint64_t show_message(const MessageBoxRequest& request, std::function<void(MessageBoxAnswer)> done) override;
    void close_message(std::uint64_t number) override;

    // --- for tests (main thread)

    // Every dialog shown, in order.
    const std::vector<DialogRequest>& shown() const { return m_shown; }
    std::size_t open_count() const { return m_open.size(); }
    // Answers the oldest open dialog (none: cancelled), or keeps the answer for the next dialog.
    void answer(std::optional<std::filesystem::path> path);
    // Later dialogs cannot be shown, with `reason`; an empty reason ends that.
    void fail_dialogs(std::string reason) { m_failure = std::move(reason); }

    struct ShownMessage {
        MessageBoxRequest request;
        std::uint64_t number = 0;
        bool open = true;
    };
    // Every message box shown, in order, and whether it is still open.
    const std::vector<ShownMessage>& messages() const { return m_messages; }
    // The user answers the oldest open message box (OK or Cancel); false when none is open.
    bool answer_message(bool ok);

private:
    MainLoop& m_loop;
    std::vector<DialogRequest> m_shown;
    std::deque<std::function<void(DialogAnswer)>> m_open;
    std::deque<std::optional<std::filesystem::path>> m_early_answers;
    std::string m_failure;
    std::vector<ShownMessage> m_messages;
    std::deque<std::pair<std::uint64_t, std::function<void(MessageBoxAnswer)>>> m_open_messages;
    std::uint64_t m_message_counter = 0;
};

} // namespace ombrix::platform::sim
