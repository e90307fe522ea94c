/*
 * Holds the state that simulated web views share and hands their delayed work to the main loop.
 * Answers to slow operations pass through `answer`, which posts them, or queues them while their
 * kind is held; page loads pass through `after`, which queues them until `clock_advanced` reaches
 * their time. One mutex guards the maps, queues and records, and readers of these get copies. Jobs
 * are posted with the mutex free and are not run in place.
 */
#include "platform/sim/sim_web_engine.h"

#include <algorithm>
#include <cstdio>

namespace ombrix::platform::sim {

std::optional<SimHeld> sim_held_from_name(std::string_view name)
{
    if (name == "build")
        return SimHeld::build;
    if (name == "cache_clear")
        return SimHeld::cache_clear;
    if (name == "store_removal")
        return SimHeld::store_removal;
    if (name == "data_clear")
        return SimHeld::data_clear;
    return std::nullopt;
}

SimWebEngine::SimWebEngine(Clock& clock, MainLoop& loop) : m_clock(clock), m_loop(loop) {}

SimWebEngine::~SimWebEngine() = default;

WebViewFeatures SimWebEngine::features() const
{
    std::lock_guard lock(m_mutex);
    return m_features;
}

void SimWebEngine::set_feature(WebViewFeature feature, bool on)
{
    std::lock_guard lock(m_mutex);
    m_features.set(feature, on);
}

void SimWebEngine::script_page(std::string url_prefix, SimPage page)
{
    std::lock_guard lock(m_mutex);
    m_pages[std::move(url_prefix)] = std::move(page);
}

// Compares every prefix, as the longest match is wanted: with "ab" and "abc" scripted, "abcd" gets
// the page of "abc". The test on `best` lets an empty prefix match too, as a page for all other
// addresses. The result is a copy, so later scripting does not alter it.
std::optional<SimPage> SimWebEngine::page_for(std::string_view url) const
{
    std::lock_guard lock(m_mutex);
    const SimPage* best = nullptr;
    std::size_t best_length = 0;
    for (auto& [prefix, page] : m_pages)
        if (url.starts_with(prefix) && (!best || prefix.size() > best_length)) {
            best = &page;
            best_length = prefix.size();
        }
    if (!best)
        return std::nullopt;
    return *best;
}

// Normalising first gives "/d/./p" and "/d/p" the same key, so views on the same folder share
// their cookies. It works on the text of the path alone and follows no symbolic links.
std::string SimWebEngine::store_key(const std::filesystem::path& data_folder, const std::optional<StoreId>& id)
{
    if (data_folder.empty())
        return {};
    auto folder = data_folder.lexically_normal();
    return (id ? store_folder(folder, *id) : folder).string();
}

void SimWebEngine::set_cookie(const std::string& store, std::string name, std::string value)
{
    std::lock_guard lock(m_mutex);
    m_cookies[store][std::move(name)] = std::move(value);
}

std::map<std::string, std::string> SimWebEngine::cookies(const std::string& store) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_cookies.find(store);
    return it == m_cookies.end() ? std::map<std::string, std::string>{} : it->second;
}

// Drops the whole entry, so store_exists answers false until the next cookie is set.
void SimWebEngine::clear_store(const std::string& store)
{
    std::lock_guard lock(m_mutex);
    m_cookies.erase(store);
}

bool SimWebEngine::store_exists(const std::string& store) const
{
    std::lock_guard lock(m_mutex);
    return m_cookies.contains(store);
}

void SimWebEngine::hold(SimHeld kind)
{
    std::lock_guard lock(m_mutex);
    m_holding[kind] = true;
}

void SimWebEngine::release(SimHeld kind)
{
    std::deque<MainLoop::Job> jobs;
    {
        std::lock_guard lock(m_mutex);
        m_holding[kind] = false;
        // The swap empties the queue under the lock, and posting follows outside it, so the main
        // loop is not entered with `m_mutex` held.
        jobs.swap(m_held[kind]);
    }
    for (auto& job : jobs)
        m_loop.post(std::move(job));
}

bool SimWebEngine::holding(SimHeld kind) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_holding.find(kind);
    return it != m_holding.end() && it->second;
}

void SimWebEngine::answer(SimHeld kind, MainLoop::Job answer)
{
    {
        std::lock_guard lock(m_mutex);
        // A kind not seen before gets a false entry here, which means it is not held.
        if (m_holding[kind]) {
            m_held[kind].push_back(std::move(answer));
            return;
        }
    }
    m_loop.post(std::move(answer));
}

void SimWebEngine::fail_data_clears(std::string reason)
{
    std::lock_guard lock(m_mutex);
    m_data_clear_failure = std::move(reason);
}

std::string SimWebEngine::data_clear_failure() const
{
    std::lock_guard lock(m_mutex);
    return m_data_clear_failure;
}

void SimWebEngine::fail_key_hooks(std::string reason)
{
    std::lock_guard lock(m_mutex);
    m_key_hook_failure = std::move(reason);
}

std::string SimWebEngine::key_hook_failure() const
{
    std::lock_guard lock(m_mutex);
    return m_key_hook_failure;
}

std::size_t SimWebEngine::held_answers(SimHeld kind) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_held.find(kind);
    return it == m_held.end() ? 0 : it->second.size();
}

void SimWebEngine::record(std::string label, std::string call, std::string argument)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back({std::move(label), std::move(call), std::move(argument)});
}

std::vector<SimViewCall> SimWebEngine::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<SimViewCall> SimWebEngine::calls_of(std::string_view label) const
{
    std::lock_guard lock(m_mutex);
    std::vector<SimViewCall> mine;
    for (auto& c : m_calls)
        if (c.label == label)
            mine.push_back(c);
    return mine;
}

void SimWebEngine::after(Clock::Duration delay, MainLoop::Job job)
{
    if (delay <= Clock::Duration::zero()) {
        m_loop.post(std::move(job));
        return;
    }
    std::lock_guard lock(m_mutex);
    // The due time is fixed now: a delay of 50 asked for at instant 100 falls due at 150, however
    // the clock gets there.
    m_timed.emplace(m_clock.monotonic() + delay, std::move(job));
}

void SimWebEngine::clock_advanced(Clock::Instant now)
{
    std::vector<MainLoop::Job> due;
    {
        std::lock_guard lock(m_mutex);
        // `upper_bound` finds the first job later than `now`, so one due exactly at `now` is
        // taken: with jobs at 100, 150 and 151, an advance to 150 takes the first two.
        auto end = m_timed.upper_bound(now);
        for (auto it = m_timed.begin(); it != end; ++it)
            due.push_back(std::move(it->second));
        m_timed.erase(m_timed.begin(), end);
    }
    for (auto& job : due)
        m_loop.post(std::move(job));
}

} // namespace ombrix::platform::sim
