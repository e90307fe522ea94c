// Finding the code of a notification text of 1,000 characters, beside only decoding the same text: what the
// search costs above reading the characters once.

#include "base/utf8.h"
#include "bridge/one_time_code.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// About 1,000 characters of a mail notification: words in several scripts, numbers that are not codes, and
// the code near the end.
std::string notification_text()
{
    std::string text;
    const std::string words[] = {"Hallo ", "order 48213 ", "Bestätigung ", "ticket 5521 ", "$1999 ", "привет ",
                                 "2025-03-01 ", "zip code 90210 ", "meeting at 10:30 ", "café "};
    for (std::size_t i = 0; ombrix::utf8::length(text) < 960; ++i)
        text += words[i % std::size(words)];
    text += "Your verification code is 482913.";
    return text;
}

void decode_only(benchmark::State& st)
{
    const std::string text = notification_text();
    for (auto _ : st) {
        char32_t sum = 0;
        for (std::size_t at = 0; at < text.size();)
            sum += ombrix::utf8::next(text, at);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(decode_only);

void find_code(benchmark::State& st)
{
    const std::string text = notification_text();
    for (auto _ : st) {
        auto code = ombrix::find_one_time_code("New mail", text);
        benchmark::DoNotOptimize(code);
    }
}
BENCHMARK(find_code);

} // namespace
