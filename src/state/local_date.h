#pragma once

// Calendar dates as the daily backups name them: "%Y-%m-%d" texts of the local date.

#include "platform/clock.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

// The local date of a wall time (units of Clock::wall_filetime), four-digit year, two-digit month and day.
std::string local_date_text(std::uint64_t wall_filetime);
// The local date of now on `clock`.
std::string today_local_date(const platform::Clock& clock);

// A real calendar date whose "%Y-%m-%d" form is exactly `text`; none for anything else.
std::optional<std::chrono::year_month_day> read_date(std::string_view text);
std::string date_text(std::chrono::year_month_day date);

// The day after `date`, or none when `date` does not read as a date.
std::optional<std::string> next_date_text(std::string_view date);

// "%-d %B" in English ("5 March") when `date` reads as a date; otherwise `date` as it is.
std::string day_and_month_text(std::string_view date);

} // namespace ombrix
