#include "bridge/notification_pause.h"

#include "base/time.h"
#include "shell/app.h"
#include "shell/apply_settings.h"
#include "shell/shared.h"

#include <array>
#include <ctime>

namespace ombrix {

namespace {

constexpr std::string_view UNKNOWN_PAUSE = "unknown pause";
constexpr std::string_view BAD_PAUSE_TIME = "bad pause time";
constexpr int MORNING_HOUR = 8;

struct LocalDate {
    int year = 0; // years since 1900, as in std::tm
    int month = 0;
    int day = 0;
};

// The date `days_ahead` days after the local date of `when`; noon keeps a clock change from moving it.
std::optional<LocalDate> local_date(std::time_t when, int days_ahead)
{
    std::tm now{};
    if (!localtime_r(&when, &now))
        return std::nullopt;
    std::tm noon{};
    noon.tm_year = now.tm_year;
    noon.tm_mon = now.tm_mon;
    noon.tm_mday = now.tm_mday + days_ahead;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    if (std::mktime(&noon) == -1)
        return std::nullopt;
    return LocalDate{noon.tm_year, noon.tm_mon, noon.tm_mday};
}

// The earliest instant that reads this date at hour:00 on the local clock; none when the clock skips it.
// mktime guesses for an hour that is skipped or repeated, so each reading of daylight saving is tried and
// kept only when it reads back as asked.
std::optional<std::time_t> local_instant(const LocalDate& date, int hour)
{
    std::optional<std::time_t> best;
    for (int dst : std::array{0, 1}) {
        std::tm wanted{};
        wanted.tm_year = date.year;
        wanted.tm_mon = date.month;
        wanted.tm_mday = date.day;
        wanted.tm_hour = hour;
        wanted.tm_isdst = dst;
        std::time_t t = std::mktime(&wanted);
        if (t == -1)
            continue;
        std::tm back{};
        if (!localtime_r(&t, &back))
            continue;
        if (back.tm_year == date.year && back.tm_mon == date.month && back.tm_mday == date.day &&
            back.tm_hour == hour && back.tm_min == 0 && back.tm_sec == 0 && (!best || t < *best))
            best = t;
    }
    return best;
}

} // namespace

std::expected<std::uint64_t, std::string> pause_end(std::string_view kind, std::uint64_t now_ms)
{
    std::uint64_t end = 0;
    if (kind == "hour") {
        end = now_ms + 3'600'000;
    } else if (kind == "hours3") {
        end = now_ms + 10'800'000;
    } else if (kind == "morning" || kind == "tomorrow") {
        tzset();
        const auto now_s = static_cast<std::time_t>(now_ms / 1000);
        std::tm local{};
        if (!localtime_r(&now_s, &local))
            return std::unexpected(std::string(UNKNOWN_PAUSE));
        int days_ahead = kind == "tomorrow" || local.tm_hour >= MORNING_HOUR ? 1 : 0;
        auto date = local_date(now_s, days_ahead);
        if (!date)
            return std::unexpected(std::string(UNKNOWN_PAUSE));
        auto at = local_instant(*date, MORNING_HOUR);
        if (!at)
            at = local_instant(*date, MORNING_HOUR + 1);
        if (!at || *at < 0)
            return std::unexpected(std::string(UNKNOWN_PAUSE));
        end = static_cast<std::uint64_t>(*at) * 1000;
    } else {
        return std::unexpected(std::string(UNKNOWN_PAUSE));
    }
    if (end <= now_ms || end - now_ms > LONGEST_PAUSE_MS)
        return std::unexpected(std::string(BAD_PAUSE_TIME));
    return end;
}

std::expected<Settings, std::string> pause_notifications_until(App& app, const std::optional<std::string>& kind)
{
    std::optional<std::uint64_t> end;
    if (kind) {
        auto computed = pause_end(*kind, now_ms(app.clock()));
        if (!computed)
            return std::unexpected(computed.error());
        end = *computed;
    }
    Settings before;
    Settings now;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        before = shared.state.settings;
        shared.state.settings.dnd_until = end;
        shared.request_save();
        now = shared.state.settings;
    }
    apply_settings(app, now, before);
    return now;
}

// --- what the tray calls

std::expected<void, std::string> pause_until(App& app, std::optional<std::string> kind)
{
    auto changed = pause_notifications_until(app, kind);
    if (!changed)
        return std::unexpected(changed.error());
    return {};
}

} // namespace ombrix
