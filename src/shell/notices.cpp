/*
 * Holds notices for the user as one text while the chrome cannot listen, and emits each as an
 * event once it can. The mutex joins the ready test to the change of the pending text, so a post
 * either lands in the text a hand-over takes or finds the flag set and emits itself.
 */
#include "shell/notices.h"

#include "base/json.h"
#include "base/utf8.h"
#include "shell/chrome_events.h"

#include <utility>

namespace ombrix {

NoticeQueue::NoticeQueue(Emitter emitter)
{
    set_emitter(std::move(emitter));
}

void NoticeQueue::set_emitter(Emitter emitter)
{
    // An empty function becomes a null pointer, so emit has a single case to test for.
    auto shared = emitter ? std::make_shared<const Emitter>(std::move(emitter)) : nullptr;
    std::lock_guard lock(m_mutex);
    m_emitter = std::move(shared);
}

void NoticeQueue::post(std::string_view text)
{
    // A notice without words would show the user an empty message, and pending would gain a stray space.
    if (utf8::trim(text).empty())
        return;
    std::shared_ptr<const Emitter> emitter;
    {
        std::lock_guard lock(m_mutex);
        if (!m_chrome_ready.load(std::memory_order_acquire)) {
            if (m_pending)
                m_pending->append(" ").append(text);
            else
                m_pending.emplace(text);
            return;
        }
        // This copy keeps the emitter alive if set_emitter replaces it meanwhile, and the call
        // itself runs without the mutex, so an emitter may post again.
        emitter = m_emitter;
    }
    emit(emitter, text);
}

std::optional<std::string> NoticeQueue::take_pending_and_mark_ready()
{
    std::lock_guard lock(m_mutex);
    m_chrome_ready.store(true, std::memory_order_release);
    return std::exchange(m_pending, std::nullopt);
}

void NoticeQueue::hand_over()
{
    if (std::optional<std::string> pending = take_pending_and_mark_ready())
        post(*pending);
}

void NoticeQueue::clear_chrome_ready()
{
    m_chrome_ready.store(false, std::memory_order_release);
}

void NoticeQueue::emit(const std::shared_ptr<const Emitter>& emitter, std::string_view text) const
{
    if (!emitter)
        return;
    try {
        std::string payload;
        json::write_string(payload, text);
        (*emitter)(chrome_event_name(ChromeEvent::notice), payload);
    } catch (...) {
        // A notice that cannot be delivered is lost, never retried and never reported.
    }
}

} // namespace ombrix
