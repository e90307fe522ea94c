/*
 * Turns wall-clock times into local date texts and moves between such texts and calendar dates.
 * Text coming in passes through read_date, which next_date_text and day_and_month_text both call
 * first, so their arithmetic and table lookup work on a date that exists. Apart from constants,
 * nothing is kept between calls.
 */
#include "state/local_date.h"

#include <fmt/format.h>

#include <array>
#include <ctime>

namespace ombrix {

namespace {

constexpr std::int64_t TICKS_PER_SECOND = 10'000'000;
constexpr std::int64_t UNIX_EPOCH_SECONDS_SINCE_1601 =
    static_cast<std::int64_t>(platform::FILETIME_UNIX_EPOCH) / TICKS_PER_SECOND;

constexpr std::array<std::string_view, 12> MONTH_NAMES = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December",
};

bool digits(std::string_view text)
{
    // An empty text passes, so read_date checks the length before it asks.
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

unsigned number(std::string_view text)
{
    // There is no overflow check; read_date passes at most four digits. "2024" builds up as 2, 20,
    // 202, 2024.
    unsigned n = 0;
    for (char c : text)
        n = n * 10 + static_cast<unsigned>(c - '0');
    return n;
}

} // namespace

std::string local_date_text(std::uint64_t wall_filetime)
{
    // The quotient is made signed before the subtraction, so a time before 1970 becomes a negative
    // number of seconds instead of wrapping round.
    std::time_t seconds = static_cast<std::time_t>(static_cast<std::int64_t>(wall_filetime / TICKS_PER_SECOND) -
                                                   UNIX_EPOCH_SECONDS_SINCE_1601);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return "1970-01-01";
    return fmt::format("{:04}-{:02}-{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string today_local_date(const platform::Clock& clock)
{
    return local_date_text(clock.wall_filetime());
}

std::optional<std::chrono::year_month_day> read_date(std::string_view text)
{
    // The length test comes first because it makes the indexes 4 and 7 valid.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    std::string_view y = text.substr(0, 4), m = text.substr(5, 2), d = text.substr(8, 2);
    if (!digits(y) || !digits(m) || !digits(d))
        return std::nullopt;
    std::chrono::year_month_day date{std::chrono::year{static_cast<int>(number(y))}, std::chrono::month{number(m)},
                                     std::chrono::day{number(d)}};
    // Digits alone are not enough: "2023-02-29" and a month of 13 get this far and are refused
    // here.
    if (!date.ok())
        return std::nullopt;
    return date;
}

std::string date_text(std::chrono::year_month_day date)
{
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

std::optional<std::string> next_date_text(std::string_view date)
{
    auto read = read_date(date);
    if (!read)
        return std::nullopt;
    // Adding on the day count carries over month and year ends: "2023-12-31" gives "2024-01-01".
    return date_text(std::chrono::year_month_day{std::chrono::sys_days{*read} + std::chrono::days{1}});
}

std::string day_and_month_text(std::string_view date)
{
    auto read = read_date(date);
    if (!read)
        return std::string(date);
    // read_date has ensured a month of 1 to 12, so the index stays within 0 to 11.
    return fmt::format("{} {}", static_cast<unsigned>(read->day()),
                       MONTH_NAMES[static_cast<unsigned>(read->month()) - 1]);
}

} // namespace ombrix
