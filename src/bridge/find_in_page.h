#pragma once

// Searching a service's page from the chrome's find bar: each step of a search (a new text, the next or the
// previous match, closing the bar) is one call. The engine's own find is used where the backend has one,
// and a small script evaluated in the page otherwise. Counts the engine settles after the call has
// answered reach the chrome as `find-pos` and `find-count`.

#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

class App;

inline constexpr std::size_t FIND_QUERY_LIMIT = 256;
inline constexpr std::uint32_t FIND_COUNT_CAP = 1000;

enum class FindStep { start, next, previous, stop };

// The first FIND_QUERY_LIMIT code points of the query.
std::string cut_find_query(std::string_view query);

// The last query searched per service, which tells a step of the same search from a new one.
class FindQueries {
public:
    // An empty query stops and forgets; the stored query again, without `fresh`, moves on; anything else
    // starts anew and is stored.
    FindStep choose(const std::string& service_id, const std::string& cut_query, bool fresh, bool back);
    std::optional<std::string> query_of(const std::string& service_id);

private:
    std::mutex m_mutex;
    std::map<std::string, std::string, std::less<>> m_queries;
};
FindQueries& find_queries();

// The service whose find bar is open, which takes Ctrl+F and the find-next keys from its page.
class FindOpenService {
public:
    // A query opens the bar for the service; an empty one closes it when it was this service's.
    void follow(const std::string& service_id, bool query_empty);
    std::optional<std::string> get();

private:
    std::mutex m_mutex;
    std::optional<std::string> m_id;
};
FindOpenService& find_open_service();

// One expression that searches the page for `cut_query` and answers [found, count].
std::string find_page_script(std::string_view cut_query, bool fresh, bool back);

// The page script's answer: a pair of a boolean and a count that fits 32 bits; otherwise the reader's
// sentence.
std::expected<std::pair<bool, std::uint32_t>, std::string> read_find_answer(std::string_view json_text);

// The engine's marked match (0-based) as the 1-based position the find bar shows, within 1..count.
std::uint32_t find_position(std::uint32_t index, std::uint32_t count);

// The whole call: [found,count] as compact JSON, or "not loaded", "the page didn’t answer" or a lower-level
// sentence. Blocks (waits for the main thread and the page); never on the main thread.
std::expected<std::string, std::string> find_in_page(App& app, const std::string& service_id,
                                                     const std::string& query, bool back, bool fresh);

} // namespace ombrix
