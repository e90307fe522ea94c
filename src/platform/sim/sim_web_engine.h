#pragma once

#include "platform/clock.h"
#include "platform/main_loop.h"
#include "platform/sim/sim_downloads.h"
#include "platform/webview.h"

#include <chrono>
#include <filesystem>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::platform::sim {

// What a scripted page does once a view loads it: it finishes loading after `load_time` of the simulated
// clock, then reports its title and, when it plays, its audio.
struct SimPage {
    std::chrono::milliseconds load_time{0};
    std::optional<std::string> title;
    bool audio = false;
};

// Answers the simulated engine can hold back until the test releases them.
enum class SimHeld { build, cache_clear, store_removal, data_clear };

std::optional<SimHeld> sim_held_from_name(std::string_view name);

// One call the core made into a simulated view (or into the engine on a view's behalf).
struct SimViewCall {
    std::string label;
    std::string call; // "navigate", "show", "set_zoom", ...
    std::string argument;
    bool operator==(const SimViewCall&) const = default;
};

// The engine behind every simulated web view: its optional features, the pages it knows, the cookies of each
// store, the answers a test holds back, the record of calls, and the timer that finishes page loads on the
// simulated clock. Any thread unless a member says otherwise; the jobs it delivers run on the main loop.
class SimWebEngine {
public:
    SimWebEngine(Clock& clock, MainLoop& loop);
    ~SimWebEngine();
    SimWebEngine(const SimWebEngine&) = delete;
    SimWebEngine& operator=(const SimWebEngine&) = delete;

    // --- features: all on at first
    WebViewFeatures features() const;
    void set_feature(WebViewFeature feature, bool on);

    // --- pages: the page of the longest address prefix wins. A view loads an address no page is scripted for
    // without events of its own: the test reports its loads.
    void script_page(std::string url_prefix, SimPage page);
    std::optional<SimPage> page_for(std::string_view url) const;

    // --- cookies, per store: the key of a view's data folder and store id ("" for data that ends with its
    // view, which gets no shared jar).
    static std::string store_key(const std::filesystem::path& data_folder, const std::optional<StoreId>& id);
    void set_cookie(const std::string& store, std::string name, std::string value);
    std::map<std::string, std::string> cookies(const std::string& store) const;
    void clear_store(const std::string& store);
    bool store_exists(const std::string& store) const;

    // --- held answers: while a kind is held, its answers wait; release delivers them in order (main loop).
    void hold(SimHeld kind);
    void release(SimHeld kind);
    bool holding(SimHeld kind) const;
    // Runs `answer` on the main loop now, or keeps it until the kind is released.
    void answer(SimHeld kind, MainLoop::Job answer);
    std::size_t held_answers(SimHeld kind) const;
    // Later clearings of a store's data fail with this reason ("" ends it).
    void fail_data_clears(std::string reason);
    std::string data_clear_failure() const;
    // Later key hooks of views are refused with this reason ("" ends it).
    void fail_key_hooks(std::string reason);
    std::string key_hook_failure() const;

    // --- the record of calls, in order
    void record(std::string label, std::string call, std::string argument = {});
    std::vector<SimViewCall> calls() const;
    std::vector<SimViewCall> calls_of(std::string_view label) const;

    // --- the downloads of every view, and the files' internet marks
    SimDownloads& downloads() { return m_downloads; }

    // --- the view that has the keyboard focus ("" none); main thread
    const std::string& focused() const { return m_focused; }
    void set_focused(std::string label) { m_focused = std::move(label); }

    // Posts `job` to the main loop once the simulated clock has moved `delay` on (at once for 0 or less).
    void after(Clock::Duration delay, MainLoop::Job job);
    // The clock's advance observer: posts the jobs that have fallen due, earliest first.
    void clock_advanced(Clock::Instant now);

private:
    Clock& m_clock;
    MainLoop& m_loop;

    mutable std::mutex m_mutex;
    WebViewFeatures m_features = WebViewFeatures::all();
    std::map<std::string, SimPage, std::less<>> m_pages;
    std::map<std::string, std::map<std::string, std::string>, std::less<>> m_cookies;
    std::map<SimHeld, std::deque<MainLoop::Job>> m_held;
    std::map<SimHeld, bool> m_holding;
    std::vector<SimViewCall> m_calls;
    std::string m_data_clear_failure;
    std::string m_key_hook_failure;
    // Equal times keep the order they were set in.
    std::multimap<Clock::Instant, MainLoop::Job> m_timed;

    std::string m_focused; // main thread
    SimDownloads m_downloads;
};

} // namespace ombrix::platform::sim
