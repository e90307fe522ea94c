/*
 * Measures the JSON code in three ways on one shared text: parsing, compact writing, and a full
 * round trip. The text is built from a Value on the first call of sample() and then reused, so the
 * three figures rest on the same content. Each benchmark fetches it before its timed loop and
 * gives its speed as bytes of that text per second.
 */
#include "base/json.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using ombrix::json::Style;
using ombrix::json::Value;

// A state-like document of about 1 MB: many services with settings, custom CSS, unknown keys, downloads.
std::string state_like_text()
{
    Value state = Value::object();
    Value services = Value::array();
    for (int i = 0; i < 900; ++i) {
        Value s = Value::object();
        // Counting from 100000 keeps the number at six digits up to i = 899 (100899), so all ids
        // have the same length.
        s["id"] = "7f3c2a10-" + std::to_string(100000 + i) + "-4e1b-9a55-0c6d8e2f1a3b";
        // The escapes are the UTF-8 bytes of a dash and an accented e, so the strings are not pure
        // ASCII.
        s["name"] = "Service number " + std::to_string(i) + " \xE2\x80\x94 caf\xC3\xA9";
        s["url"] = "https://app" + std::to_string(i) + ".example.com/inbox?tab=all&lang=en";
        s["recipe"] = "mail";
        s["enabled"] = i % 3 != 0;
        s["private"] = i % 7 == 0;
        s["badge"] = std::uint64_t(i * 13 % 250);
        // Runs from 1.0 to about 1.4; steps such as 1.1 have no exact binary form, which exercises
        // the number code more than whole values do.
        s["zoom"] = 1.0 + (i % 5) * 0.1;
        // A long plain run followed by a newline, a tab, quotes and a backslash, all of which JSON
        // has to escape.
        s["css"] = std::string(600, 'a') + "\n\t\"quoted\" \\ back";
        s["openHosts"] = Value::array({"mail.example.com", "login.example.com", "cdn.example.net"});
        s["extra"] = Value({{"legacy", Value::array({1, -2, 3.5, nullptr, true})}, {"note", "kept as it was"}});
        services.push_back(std::move(s));
    }
    state["services"] = std::move(services);
    Value downloads = Value::array();
    for (int i = 0; i < 1500; ++i)
        downloads.push_back({{"name", "report-" + std::to_string(i) + ".pdf"},
                             {"path", "/home/user/Downloads/report-" + std::to_string(i) + ".pdf"},
                             {"size", std::uint64_t(1024) * i},
                             {"finished", std::uint64_t(1760000000000) + i}});
    state["downloads"] = std::move(downloads);
    state["settings"] = Value({{"theme", "system"}, {"spellcheck", true}, {"downloadDir", nullptr}});
    state["schema"] = 1;
    return ombrix::json::to_text(state);
}

const std::string& sample()
{
    static const std::string text = state_like_text();
    return text;
}

void parse_state(benchmark::State& st)
{
    const std::string& text = sample();
    for (auto _ : st) {
        // The value lives inside the loop body, so freeing the whole tree is timed along with
        // building it.
        auto value = ombrix::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(parse_state);

void write_state_compact(benchmark::State& st)
{
    const Value value = ombrix::json::parse(sample()).value();
    for (auto _ : st) {
        // A new string each time, so the growth of the buffer is part of the cost.
        std::string out;
        ombrix::json::write_value(out, value, Style::compact);
        benchmark::DoNotOptimize(out);
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * static_cast<std::int64_t>(sample().size()));
}
BENCHMARK(write_state_compact);

void parse_and_write_state(benchmark::State& st)
{
    const std::string& text = sample();
    for (auto _ : st) {
        // The parsed tree is a temporary that is freed within this statement, so its release
        // counts too.
        std::string out = ombrix::json::to_text(ombrix::json::parse(text).value());
        benchmark::DoNotOptimize(out);
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(parse_and_write_state);

} // namespace
