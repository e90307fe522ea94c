/*
 * Checks `pause_end` against a table of cases, with the process's time zone switched for the
 * length of a case. A row gives the zone, the kind, the moment the pause starts and the end
 * expected, so the result depends neither on the real clock nor on the machine's own zone. Zones
 * spelled out as POSIX rules place clock changes around eight local time, the hour the morning
 * pause aims for.
 */
#include "bridge/notification_pause.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace ombrix {
namespace {

// 2026-01-01 00:00 UTC, a Thursday.
constexpr std::uint64_t NEW_YEAR = 1'767'225'600'000;
constexpr std::uint64_t HOUR = 3'600'000;
constexpr std::uint64_t MINUTE = 60'000;

// TZ belongs to the whole process, so the destructor puts it back; otherwise the zone of one case
// would leak into the tests that run after it.
class LocalZone {
public:
    explicit LocalZone(const char* tz)
    {
        // Copied into a string, because a later setenv may invalidate the pointer that getenv
        // returns.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~LocalZone()
    {
        // An unset TZ means the system's zone while an empty one does not, so a variable that was
        // absent is removed again instead of being set to "".
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_old;
};

struct PauseCase {
    const char* what;
    const char* tz;
    const char* kind;
    std::uint64_t now;
    std::uint64_t end; // 0: refused
    const char* error = "";
};

class PauseEnds : public ::testing::TestWithParam<PauseCase> {};

TEST_P(PauseEnds, EndAtTheRightLocalMoment)
{
    const auto& c = GetParam();
    LocalZone zone(c.tz);
    auto end = pause_end(c.kind, c.now);
    if (c.end == 0) {
        ASSERT_FALSE(end.has_value());
        EXPECT_EQ(end.error(), c.error);
    } else {
        ASSERT_TRUE(end.has_value()) << end.error();
        EXPECT_EQ(*end, c.end);
    }
}

// Ends are offsets from midnight UTC on a Thursday: 32 hours is eight o'clock on Friday (24 + 8),
// 56 hours eight o'clock on Saturday (48 + 8).
INSTANTIATE_TEST_SUITE_P(
    Kinds, PauseEnds,
    ::testing::Values(
        PauseCase{"an hour", "UTC", "hour", NEW_YEAR, NEW_YEAR + HOUR},
        PauseCase{"three hours", "UTC", "hours3", NEW_YEAR, NEW_YEAR + 3 * HOUR},
        PauseCase{"morning before eight", "UTC", "morning", NEW_YEAR + 8 * HOUR - MINUTE, NEW_YEAR + 8 * HOUR},
        PauseCase{"morning at eight", "UTC", "morning", NEW_YEAR + 8 * HOUR, NEW_YEAR + 32 * HOUR},
        PauseCase{"tomorrow late at night", "UTC", "tomorrow", NEW_YEAR + 23 * HOUR + 30 * MINUTE, NEW_YEAR + 32 * HOUR},
        PauseCase{"tomorrow after midnight", "UTC", "tomorrow", NEW_YEAR + 24 * HOUR + 10 * MINUTE,
                  NEW_YEAR + 56 * HOUR},
        // Local time two hours ahead: 02:00 local is before eight, and eight local is 06:00 UTC.
        PauseCase{"morning east of UTC", "XST-2", "morning", NEW_YEAR, NEW_YEAR + 6 * HOUR},
        // The clock jumps from 08:00 to 09:00 (UTC+2 to UTC+3): 09:00 local, 06:00 UTC.
        PauseCase{"morning on a skipped eight", "XST-2XDT,J1/8,J365/23", "morning", NEW_YEAR, NEW_YEAR + 6 * HOUR},
        // The clock goes back from 09:00 to 08:00 (UTC+3 to UTC+2): the first eight, 05:00 UTC.
        PauseCase{"morning on a repeated eight", "XST-2XDT,J100/0,J1/9", "morning", NEW_YEAR, NEW_YEAR + 5 * HOUR},
        PauseCase{"a kind not in the list", "UTC", "hours", NEW_YEAR, 0, "unknown pause"},
        PauseCase{"an empty kind", "UTC", "", NEW_YEAR, 0, "unknown pause"}),
    [](const auto& info) {
        // gtest accepts just ASCII letters, digits and underscores in a parameter name, so
        // "morning at eight" becomes "morning_at_eight". Two descriptions must not become equal
        // this way, since names have to be unique.
        std::string name = info.param.what;
        for (auto& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

} // namespace
} // namespace ombrix
