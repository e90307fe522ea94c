/*
 * Checks when NoticeQueue holds, joins, emits and drops notices. Chrome plays the receiver: its
 * emitter records each event as one text, and take returns what was recorded since the last call.
 * The tests move the queue between holding and emitting with hand_over and clear_chrome_ready, and
 * the last one hands over while four threads post.
 */
#include "shell/notices.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ombrix {
namespace {

// The emitted events as "event payload" texts.
class Chrome {
public:
    NoticeQueue::Emitter emitter()
    {
        // The lambda keeps a plain pointer to this object, so the Chrome must outlive its use by a
        // queue.
        return [this](std::string_view event, const std::string& payload) {
            // The queue calls its emitter without holding its own mutex, so several posting
            // threads can arrive here together.
            std::lock_guard lock(m_mutex);
            m_events.push_back(std::string(event) + " " + payload);
        };
    }

    std::vector<std::string> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_events, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

using Events = std::vector<std::string>;

class NoticeQueueTest : public testing::Test {
protected:
    // Declared before the queue, whose initializer already uses it and which is destroyed first.
    Chrome m_chrome;
    NoticeQueue m_queue{m_chrome.emitter()};
};

TEST_F(NoticeQueueTest, NoticesBeforeTheChromeIsReadyArriveAsOne)
{
    m_queue.post("a");
    m_queue.post("b");
    EXPECT_EQ(m_chrome.take(), Events{});
    m_queue.hand_over();
    EXPECT_EQ(m_chrome.take(), Events{R"(notice "a b")"});
    m_queue.hand_over(); // later reads of the state hand over nothing
    EXPECT_EQ(m_chrome.take(), Events{});
}

TEST_F(NoticeQueueTest, ReadyChromeGetsEachNoticeAtOnceUntilRebuilt)
{
    m_queue.hand_over();
    EXPECT_EQ(m_chrome.take(), Events{});
    m_queue.post("saved");
    EXPECT_EQ(m_chrome.take(), Events{R"(notice "saved")"});

    m_queue.clear_chrome_ready();
    m_queue.post("one");
    m_queue.post("two");
    EXPECT_EQ(m_chrome.take(), Events{});
    m_queue.hand_over();
    m_queue.post("three");
    EXPECT_EQ(m_chrome.take(), (Events{R"(notice "one two")", R"(notice "three")"}));
}

TEST_F(NoticeQueueTest, NoNoticeIsEverEmpty)
{
    // Held: an empty text adds no stray space, and empty texts alone hand over nothing.
    for (const char* blank : {"", "  ", "\n"})
        m_queue.post(blank);
    m_queue.hand_over();
    EXPECT_EQ(m_chrome.take(), Events{});

    m_queue.clear_chrome_ready();
    m_queue.post("");
    m_queue.post("x");
    m_queue.post(" ");
    m_queue.hand_over();
    EXPECT_EQ(m_chrome.take(), Events{R"(notice "x")"});

    // Sent at once: an empty text sends nothing.
    m_queue.post("");
    m_queue.post("y");
    EXPECT_EQ(m_chrome.take(), Events{R"(notice "y")"});
}

TEST_F(NoticeQueueTest, PayloadIsAJsonString)
{
    m_queue.hand_over();
    m_queue.post("say \"hi\"\n");
    EXPECT_EQ(m_chrome.take(), Events{R"(notice "say \"hi\"\n")"});
}

TEST(NoticeQueue, FailedOrMissingEmitterLosesOnlyThatNotice)
{
    NoticeQueue queue;
    queue.post("held");
    // The held text is taken out of the queue and then dropped by emit, so it does not turn up
    // once an emitter is set.
    queue.hand_over(); // no channel yet: handed over into nothing
    EXPECT_TRUE(queue.chrome_ready());

    // The exception ends inside emit; post returns normally and the queue stays ready.
    queue.set_emitter([](std::string_view, const std::string&) { throw std::runtime_error("view gone"); });
    queue.post("lost");

    Chrome chrome;
    queue.set_emitter(chrome.emitter());
    queue.post("after");
    EXPECT_EQ(chrome.take(), Events{R"(notice "after")"});
}

TEST_F(NoticeQueueTest, NoNoticeIsLostAroundTheHandOver)
{
    constexpr int THREADS = 4;
    constexpr int EACH = 250;
    std::set<std::string> posted;
    {
        std::vector<std::jthread> posters;
        // Each text is unique: thread 3 with i = 249 posts n999, the last of 1000.
        for (int t = 0; t < THREADS; ++t)
            posters.emplace_back([this, t] {
                for (int i = 0; i < EACH; ++i)
                    m_queue.post("n" + std::to_string(t * EACH + i));
            });
        // This runs beside the posters, so some notices are joined in the pending text and others
        // are sent singly. The jthreads join at the end of the block, before the events are read.
        m_queue.hand_over();
    }
    for (int n = 0; n < THREADS * EACH; ++n)
        posted.insert("n" + std::to_string(n));

    // A multiset, so that a notice delivered twice fails the comparison as surely as a lost one.
    std::multiset<std::string> received;
    for (const std::string& event : m_chrome.take()) {
        ASSERT_TRUE(event.starts_with("notice \"") && event.ends_with("\"")) << event;
        // Cuts off the 8 characters before the text and the closing quote: an event for n0 has 11
        // characters, and 11 - 9 leaves 2.
        std::istringstream words(event.substr(8, event.size() - 9));
        for (std::string word; words >> word;)
            received.insert(word);
    }
    EXPECT_EQ(received, (std::multiset<std::string>(posted.begin(), posted.end())));
    EXPECT_EQ(m_queue.take_pending_and_mark_ready(), std::nullopt);
}

} // namespace
} // namespace ombrix
