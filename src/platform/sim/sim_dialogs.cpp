/*
 * Stands in for file dialogs and message boxes by keeping the completion callbacks of open ones in
 * queues. Showing one stores its callback, or posts the outcome to the loop when a failure is set
 * or a file answer is already waiting. Answering takes the oldest callback and runs it directly.
 */
#include "platform/sim/sim_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ombrix::platform::sim {

void SimDialogs::show(const DialogRequest& request, std::function<void(DialogAnswer)> done)
{
    // The queues have no lock, so a call from another thread stops the program.
    if (!m_loop.on_main_thread()) {
        std::fprintf(stderr, "SimDialogs::show called off the main thread\n");
        std::abort();
    }
    // A failed request is not recorded as shown and uses up no early answer. Posting the error
    // keeps the callback from running inside show().
    if (!m_failure.empty()) {
        m_loop.post([done = std::move(done), reason = m_failure] { done(std::unexpected(reason)); });
        return;
    }
    m_shown.push_back(request);
    if (!m_early_answers.empty()) {
        auto path = std::move(m_early_answers.front());
        m_early_answers.pop_front();
        // As a real dialog, the answer comes after show() has returned.
        m_loop.post([done = std::move(done), path = std::move(path)] { done(path); });
        return;
    }
    m_open.push_back(std::move(done));
}

void SimDialogs::answer(std::optional<std::filesystem::path> path)
{
    if (m_open.empty()) {
        m_early_answers.push_back(std::move(path));
        return;
    }
    // Taken out of the queue before it runs, so the callback may itself show another dialog.
    auto done = std::move(m_open.front());
    m_open.pop_front();
    done(std::move(path));
}

std::uint64_t SimDialogs::show_message(const MessageBoxRequest& request, std::function<void(MessageBoxAnswer)> done)
{
    if (!m_loop.on_main_thread()) {
        std::fprintf(stderr, "SimDialogs::show_message called off the main thread\n");
        std::abort();
    }
    if (!m_failure.empty()) {
        m_loop.post([done = std::move(done), reason = m_failure] { done(std::unexpected(reason)); });
        return 0;
    }
    // Counting starts at 1, so the 0 returned on failure never matches a shown box.
    std::uint64_t number = ++m_message_counter;
    m_messages.push_back({request, number, true});
    m_open_messages.emplace_back(number, std::move(done));
    return number;
}

void SimDialogs::close_message(std::uint64_t number)
{
    auto it = std::ranges::find_if(m_open_messages, [&](const auto& open) { return open.first == number; });
    // A box already answered or closed is no longer in the queue, so its callback can't run twice.
    if (it == m_open_messages.end())
        return;
    auto done = std::move(it->second);
    m_open_messages.erase(it);
    for (auto& m : m_messages)
        if (m.number == number)
            m.open = false;
    // Closing from code gives the same answer as Cancel.
    done(false);
}

bool SimDialogs::answer_message(bool ok)
{
    // Unlike answer(), nothing is kept for a later box.
    if (m_open_messages.empty())
        return false;
    auto [number, done] = std::move(m_open_messages.front());
    m_open_messages.pop_front();
    for (auto& m : m_messages)
        if (m.number == number)
            m.open = false;
    done(ok);
    return true;
}

} // namespace ombrix::platform::sim
