/*
 * Carries one find step from the calling thread to the main thread and brings its answer back. The
 * caller picks the step from the last query, posts a job and blocks on a shared reply state until
 * a value comes, the sender is dropped or a limit passes. A view with its own find answers from
 * that job or from a later engine report. A view without one answers that the page script is
 * needed, and the caller then makes a second trip to evaluate it. The stored queries and the open
 * service are process-wide, each under its own mutex.
 */
#include "bridge/find_in_page.h"

#include "base/json.h"
#include "base/log.h"
#include "base/utf8.h"
#include "services/wake.h"
#include "shell/app.h"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>

namespace ombrix {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view NO_ANSWER = "the page didn’t answer";
constexpr std::string_view NOT_LOADED = "not loaded";
constexpr std::string_view LOOP_CLOSED = "the main loop has ended";

// With `page_script` set nothing has been searched yet: the caller must run the script and ignore
// the other two fields.
struct FindReply {
    bool page_script = false;
    bool found = false;
    std::uint32_t count = 0;
};

// One call's answer: given at most once, and only while the call still waits for it.
template <class T>
struct ReplyState {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<T> value;
    // Also set after a value was sent, once the sender is destroyed, so a waiter must look at
    // `value` first.
    bool dropped = false;
    // Cleared under the mutex when the wait ends, so a later send is refused and its sender can
    // take another way.
    bool waiting = true;
};

// The answering end. It can't be copied, so its destruction means that no further answer will
// come, and it wakes the waiter before the limit.
template <class T>
class ReplySender {
public:
    explicit ReplySender(std::shared_ptr<ReplyState<T>> state) : m_state(std::move(state)) {}
    ReplySender(const ReplySender&) = delete;
    ReplySender& operator=(const ReplySender&) = delete;
    ~ReplySender()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->dropped = true;
        m_state->cv.notify_all();
    }
    // False when the call no longer waits.
    bool send(T value)
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->waiting || m_state->value)
            return false;
        m_state->value = std::move(value);
        m_state->cv.notify_all();
        return true;
    }

private:
    std::shared_ptr<ReplyState<T>> m_state;
};

enum class WaitEnd { answered, timed_out, dropped };

template <class T>
WaitEnd wait_reply(App& app, ReplyState<T>& state, platform::Clock::Duration limit)
{
    auto& clock = app.clock();
    std::unique_lock lock(state.mutex);
    clock.wait_until(state.cv, lock, clock.monotonic() + limit, [&state] { return state.value || state.dropped; });
    // Changed under the same lock as the last check, so a value either came in time and is
    // returned, or `send` refuses it; none is lost in between.
    state.waiting = false;
    if (state.value)
        return WaitEnd::answered;
    return state.dropped ? WaitEnd::dropped : WaitEnd::timed_out;
}

// Shared by the handlers of one search step on the main thread: whichever answers first takes it.
using FindSlot = std::shared_ptr<std::unique_ptr<ReplySender<FindReply>>>;

enum class EngineChoice : int { none, own_find, page_script };
std::atomic<int> engine_logged{static_cast<int>(EngineChoice::none)};

std::string id_and_number(const std::string& service_id, std::uint32_t n)
{
    std::string payload = "[";
    json::write_string(payload, service_id);
    return payload + "," + std::to_string(n) + "]";
}

void reply(const FindSlot& slot, FindReply value)
{
    // Moving the sender out leaves the slot empty, so a handler that comes later finds null and
    // does nothing.
    if (auto sender = std::move(*slot))
        sender->send(value);
}

void log_engine_choice(platform::WebView& view, bool own)
{
    auto choice = static_cast<int>(own ? EngineChoice::own_find : EngineChoice::page_script);
    if (engine_logged.exchange(choice) != choice)
        log_line("find: " + view.find_engine_text());
}

// Starts a new search whose answer comes through the report callback, which may run several times.
// The first report with a count answers the call; if the call has given up by then, the count goes
// to the chrome as `find-count` instead. A marked match goes out as `find-pos` each time.
void start_own_find(App& app, platform::WebView& view, const std::string& service_id, const std::string& query,
                    bool back, const FindSlot& slot)
{
    auto counted = std::make_shared<bool>(false);
    auto reported = [&app, service_id, slot, counted](const platform::FindReport& report) {
        if (report.active && report.count && *report.count > 0)
            app.emit_to_chrome(ChromeEvent::find_pos, id_and_number(service_id, find_position(*report.active, *report.count)));
        if (!report.count || *counted)
            return;
        *counted = true;
        auto sender = std::move(*slot);
        if (!sender)
            return;
        if (!sender->send({false, *report.count > 0, *report.count}))
            app.emit_to_chrome(ChromeEvent::find_count, id_and_number(service_id, *report.count));
    };
    if (auto started = view.find_start(query, back, std::move(reported)); !started) {
        log_line("find: start failed: " + started.error());
        reply(slot, {false, false, 0});
    }
}

// Main thread: one step with the engine's own find, or the word that the page script is to be used.
void find_in_service(App& app, const std::string& service_id, const std::string& query, FindStep step, bool back,
                     const FindSlot& slot)
{
    auto view = service_webview(app, service_id);
    // Returning without an answer releases the slot along with the job, which ends the caller's
    // wait as dropped.
    if (!view || !view->alive())
        return;
    bool own = view->has_own_find();
    log_engine_choice(*view, own);
    if (!own) {
        reply(slot, {true, false, 0});
        return;
    }
    // An error or an empty result from `find_next` falls through to a new start with the same
    // query and direction.
    if (step == FindStep::next || step == FindStep::previous) {
        auto moved = view->find_next(step == FindStep::previous);
        if (moved && *moved) {
            auto count = (*moved)->count.value_or(0);
            reply(slot, {false, count > 0, count});
            return;
        }
    }
    if (step == FindStep::stop) {
        (void)view->find_stop();
        reply(slot, {false, false, 0});
        return;
    }
    start_own_find(app, *view, service_id, query, back, slot);
}

std::string answer_text(bool found, std::uint32_t count)
{
    return fmt::format("[{},{}]", found ? "true" : "false", count);
}

std::expected<std::string, std::string> find_with_page_script(App& app, const std::string& service_id,
                                                              const std::string& query, bool fresh, bool back)
{
    auto state = std::make_shared<ReplyState<platform::PlatformResult<std::string>>>();
    // Shared because the sender can't be copied and passes from the job into the evaluation's
    // callback; when the last holder is discarded, the wait ends early.
    auto sender = std::make_shared<ReplySender<platform::PlatformResult<std::string>>>(state);
    auto script = find_page_script(query, fresh, back);
    bool posted = app.loop().post([&app, service_id, script = std::move(script), sender = std::move(sender)]() mutable {
        auto view = service_webview(app, service_id);
        if (!view || !view->alive())
            return;
        view->evaluate_in_page(script, [sender = std::move(sender)](platform::PlatformResult<std::string> value) {
            sender->send(std::move(value));
        });
    });
    if (!posted)
        return std::unexpected(std::string(LOOP_CLOSED));
    if (wait_reply(app, *state, 3s) != WaitEnd::answered)
        return std::unexpected(std::string(NO_ANSWER));
    std::lock_guard lock(state->mutex);
    if (!*state->value)
        return std::unexpected(std::string(NO_ANSWER));
    auto answer = read_find_answer(**state->value);
    if (!answer)
        return std::unexpected(answer.error());
    return answer_text(answer->first, answer->second);
}

} // namespace

// `utf8::next` moves `at` past one code point at a time, so the cut falls between code points, not
// at a byte count.
std::string cut_find_query(std::string_view query)
{
    std::size_t at = 0;
    for (std::size_t n = 0; n < FIND_QUERY_LIMIT && at < query.size(); ++n)
        (void)utf8::next(query, at);
    return std::string(query.substr(0, at));
}

FindStep FindQueries::choose(const std::string& service_id, const std::string& cut_query, bool fresh, bool back)
{
    std::lock_guard lock(m_mutex);
    if (cut_query.empty()) {
        m_queries.erase(service_id);
        return FindStep::stop;
    }
    auto at = m_queries.find(service_id);
    // With "word" stored, "word" again gives next, or previous with `back`; `fresh` or another
    // text is stored and gives start. Long queries that agree in their cut part count as the same.
    if (!fresh && at != m_queries.end() && at->second == cut_query)
        return back ? FindStep::previous : FindStep::next;
    m_queries[service_id] = cut_query;
    return FindStep::start;
}

std::optional<std::string> FindQueries::query_of(const std::string& service_id)
{
    std::lock_guard lock(m_mutex);
    if (auto at = m_queries.find(service_id); at != m_queries.end())
        return at->second;
    return std::nullopt;
}

FindQueries& find_queries()
{
    static FindQueries queries;
    return queries;
}

void FindOpenService::follow(const std::string& service_id, bool query_empty)
{
    std::lock_guard lock(m_mutex);
    if (!query_empty)
        m_id = service_id;
    else if (m_id == service_id)
        m_id.reset();
}

std::optional<std::string> FindOpenService::get()
{
    std::lock_guard lock(m_mutex);
    return m_id;
}

FindOpenService& find_open_service()
{
    static FindOpenService open;
    return open;
}

// The query goes in as a JSON string, so a quote in it can't end the literal; doubled braces are
// fmt's escape for single ones. `fresh` puts the selection at the start of the body, so that
// `window.find`, which goes on from the selection, begins at the top. The count comes from the
// body's lower-cased text, without overlaps: "aa" in "aaaa" counts 2.
std::string find_page_script(std::string_view cut_query, bool fresh, bool back)
{
    std::string q;
    json::write_string(q, cut_query);
    return fmt::format(
        "(()=>{{const q={0};const s=getSelection();"
        "if(!q){{s.removeAllRanges();return [false,0];}}"
        "if({1}&&document.body){{s.collapse(document.body,0);}}"
        "const found=window.find(q,false,{2},true,false,true,false);"
        "const t=(document.body?document.body.innerText:'').toLowerCase();const l=q.toLowerCase();"
        "let count=0;let at=t.indexOf(l);"
        "while(at!==-1&&count<{3}){{count++;at=t.indexOf(l,at+l.length);}}"
        "return [found,count];}})()",
        q, fresh ? "true" : "false", back ? "true" : "false", FIND_COUNT_CAP);
}

std::expected<std::pair<bool, std::uint32_t>, std::string> read_find_answer(std::string_view json_text)
{
    auto value = json::parse(json_text);
    if (!value)
        return std::unexpected(value.error().message());
    const auto& v = *value;
    if (!v.is_array() || v.size() != 2)
        return std::unexpected(json::describe_unexpected(v, "a tuple of size 2"));
    if (!v[0].is_boolean())
        return std::unexpected(json::describe_unexpected(v[0], "a boolean"));
    // -1 and 1.5 aren't unsigned integers; 4294967296 is one, and is read as 64 bits so that the
    // limit can refuse it.
    if (!v[1].is_number_unsigned() || v[1].get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(json::describe_unexpected(v[1], "u32"));
    return std::pair{v[0].get<bool>(), static_cast<std::uint32_t>(v[1].get<std::uint64_t>())};
}

std::uint32_t find_position(std::uint32_t index, std::uint32_t count)
{
    if (index < 1)
        return 1;
    return std::min(index, count);
}

std::expected<std::string, std::string> find_in_page(App& app, const std::string& service_id,
                                                     const std::string& query, bool back, bool fresh)
{
    // Comes before the lookup, so that an empty query also closes the bar of a service that isn't
    // loaded.
    find_open_service().follow(service_id, query.empty());
    auto view = service_webview(app, service_id);
    if (!view)
        return std::unexpected(std::string(NOT_LOADED));
    // Closing the bar of the active service gives the focus back to its page.
    if (query.empty() && is_active_service(app, service_id)) {
        app.loop().post([view] {
            if (view->alive())
                (void)view->focus();
        });
    }
    auto cut = cut_find_query(query);
    auto step = find_queries().choose(service_id, cut, fresh, back);

    auto state = std::make_shared<ReplyState<FindReply>>();
    auto slot = std::make_shared<std::unique_ptr<ReplySender<FindReply>>>(
        std::make_unique<ReplySender<FindReply>>(state));
    // The slot is moved, not copied: a reference left here would keep the sender alive, and a
    // dropped job would go unnoticed until the limit.
    bool posted = app.loop().post([&app, service_id, cut, step, back, slot = std::move(slot)] {
        find_in_service(app, service_id, cut, step, back, slot);
    });
    if (!posted)
        return std::unexpected(std::string(LOOP_CLOSED));
    // A start waits only 500 ms because a count that settles later still reaches the chrome as
    // events; the other steps get 2 s.
    auto end = wait_reply(app, *state, step == FindStep::start ? platform::Clock::Duration(500ms)
                                                                : platform::Clock::Duration(2s));
    // A search that ran out of time reads as [false,0] for now. A stop that timed out, and a
    // sender dropped at any step, are errors.
    if (end == WaitEnd::timed_out && step != FindStep::stop)
        return answer_text(false, 0);
    if (end != WaitEnd::answered)
        return std::unexpected(std::string(NO_ANSWER));
    FindReply got;
    {
        std::lock_guard lock(state->mutex);
        got = *state->value;
    }
    if (got.page_script)
        return find_with_page_script(app, service_id, cut, fresh, back);
    return answer_text(got.found, got.count);
}

} // namespace ombrix
