/*
 * Measures how soon the main thread gets round to a posted job. Each round takes and frees the
 * state lock, posts a probe, waits on its Channel and hands a late result to LateAnswers, which
 * picks between a line now and a sum later. The loop blocks while it waits, so it needs a thread
 * other than the main one. It ends when `quitting` is seen at the top of a round, when a post is
 * refused, or when a late probe turns out to have been dropped unrun.
 */
#include "services/watchdog.h"

#include "base/log.h"
#include "shell/app.h"
#include "shell/shared.h"

#include <fmt/format.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace ombrix {

namespace {

std::int64_t whole_ms(platform::Clock::Duration d)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// The probe's channel: the main thread sends once; the channel closes when the probe is gone, run or not.
struct Channel {
    std::mutex mutex;
    std::condition_variable cv;
    bool sent = false;
    bool closed = false;
};

class ProbeSender {
public:
    explicit ProbeSender(std::shared_ptr<Channel> channel) : m_channel(std::move(channel)) {}
    ProbeSender(const ProbeSender&) = delete;
    ProbeSender& operator=(const ProbeSender&) = delete;
    // Runs when the last copy of the posted job is let go, so a probe dropped unrun still wakes
    // the waiter. Without it the unbounded wait in main_thread_watchdog could never end.
    ~ProbeSender()
    {
        std::lock_guard lock(m_channel->mutex);
        m_channel->closed = true;
        m_channel->cv.notify_all();
    }
    void send()
    {
        std::lock_guard lock(m_channel->mutex);
        m_channel->sent = true;
        m_channel->cv.notify_all();
    }

private:
    std::shared_ptr<Channel> m_channel;
};

} // namespace

std::optional<std::string> LateAnswers::summary(Instant now)
{
    // With a line logged at 0 s and late answers counted at 4 s and 7 s, the sum comes in the
    // first round from 10 s on. m_last_logged stays as it is, so a late answer in that same round
    // gets a line of its own.
    if (!m_last_logged || now - *m_last_logged < WATCH_QUIET || m_count == 0)
        return std::nullopt;
    auto line = fmt::format("main thread: {} more late answers in the 10 s after that, the worst {} ms", m_count,
                            whole_ms(m_worst));
    m_count = 0;
    m_worst = {};
    return line;
}

std::optional<std::string> LateAnswers::late(Duration elapsed, Duration lock_wait, bool answered, Instant now)
{
    if (m_last_logged && now - *m_last_logged < WATCH_QUIET) {
        ++m_count;
        m_worst = std::max(m_worst, elapsed);
        return std::nullopt;
    }
    m_last_logged = now;
    // 400 ms with 200 ms of lock wait names both figures; with 100 ms of lock wait, under the 125
    // ms mark, the middle part is left out.
    return fmt::format("main thread answered after {} ms{}{}", whole_ms(elapsed),
                       lock_wait >= WATCH_LOCK_NOTED ? fmt::format(", {} ms of it waiting for the app lock", whole_ms(lock_wait))
                                                     : std::string(),
                       answered ? "" : " (still busy)");
}

void main_thread_watchdog(App& app)
{
    auto& clock = app.clock();
    auto& shared = app.shared();
    LateAnswers late;
    bool away = false;
    while (!app.quitting.load()) {
        // `away` is what the previous round saw, so a window brought back may go unnoticed for up
        // to 10 s.
        clock.sleep_for(away ? platform::Clock::Duration(WATCH_AWAY_EVERY) : platform::Clock::Duration(WATCH_EVERY));
        if (auto line = late.summary(clock.monotonic()))
            log_line(*line);
        auto t0 = clock.monotonic();
        {
            // The guard ends before the probe is posted; otherwise the watchdog itself could hold
            // up the main thread it is timing.
            auto guard = shared.lock();
            away = shared.put_away_time.has_value();
        }
        auto lock_wait = clock.monotonic() - t0;
        if (away)
            continue;
        auto channel = std::make_shared<Channel>();
        // The shared_ptr keeps the job copyable although ProbeSender is not.
        if (!app.loop().post([sender = std::make_shared<ProbeSender>(channel)] { sender->send(); }))
            return;
        std::unique_lock lock(channel->mutex);
        // The wait also succeeds on a channel that closed unsent, hence the second test of `sent`.
        bool answered = clock.wait_until(channel->cv, lock, clock.monotonic() + WATCH_ANSWER_WAIT,
                                         [&] { return channel->sent || channel->closed; }) &&
                        channel->sent;
        lock.unlock();
        auto elapsed = clock.monotonic() - t0;
        if (elapsed < WATCH_LATE)
            continue;
        if (auto line = late.late(elapsed, lock_wait, answered, clock.monotonic()))
            log_line(*line);
        if (answered)
            continue;
        // After a 14 s stall the log has "10000 ms (still busy)" and then, from here, "14000 ms".
        // This second line bypasses LateAnswers and is not counted there.
        lock.lock();
        while (!channel->sent && !channel->closed)
            (void)clock.wait_until(channel->cv, lock, clock.monotonic() + std::chrono::hours(24),
                                   [&] { return channel->sent || channel->closed; });
        if (!channel->sent)
            return;
        lock.unlock();
        log_line(fmt::format("main thread answered after {} ms", whole_ms(clock.monotonic() - t0)));
    }
}

} // namespace ombrix
