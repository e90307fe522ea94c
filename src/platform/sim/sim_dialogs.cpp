#include "platform/sim/sim_dialogs.h"

#include <cstdio>
#include <cstdlib>

namespace ombrix::platform::sim {

void SimDialogs::show(const DialogRequest& request, std::function<void(DialogAnswer)> done)
{
    if (!m_loop.on_main_thread()) {
        std::fprintf(stderr, "SimDialogs::show called off the main thread\n");
        std::abort();
    }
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
    auto done = std::move(m_open.front());
    m_open.pop_front();
    done(std::move(path));
}

} // namespace ombrix::platform::sim
