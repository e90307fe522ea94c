/*
 * Builds the plain-text diagnostics report in two stages. The command handler copies counts and
 * settings out under the state lock, releases it, then gathers the update, platform and passkey
 * facts. The finished facts go to a formatter that reads nothing but its argument, so the wording
 * can be checked without a running application. File times become UTC minutes on the way.
 */
#include "commands/diagnostics.h"

#include "commands/answers.h"
#include "commands/command_layer.h"
#include "shell/app.h"

#include <fmt/format.h>

#include <chrono>

namespace ombrix::commands {

namespace {

// File time counts 100-nanosecond ticks from 1601-01-01 UTC; this is the Unix epoch on that scale.
constexpr std::int64_t FILE_TIME_AT_1970 = 116'444'736'000'000'000;
constexpr std::int64_t TICKS_PER_SECOND = 10'000'000;

// Rounds toward negative infinity, where plain division truncates toward zero: -1 tick over
// 10,000,000 gives -1, not 0, so an instant just before 1970 stays in 1969. The divisor must not
// be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::string update_check_line(const UpdateCheckStatus& checks)
{
    std::string succeeded = checks.last_success ? format_utc_minute(*checks.last_success) : std::string("never");
    // Without a failing-since time the failure text is ignored, even if one is set.
    if (!checks.failing_since)
        return fmt::format("Last update check: succeeded {}", succeeded);
    std::string since = format_utc_minute(*checks.failing_since);
    if (checks.failure)
        return fmt::format("Last update check: succeeded {}; failing since {} ({})", succeeded, since, *checks.failure);
    return fmt::format("Last update check: succeeded {}; failing since {}", succeeded, since);
}

} // namespace

std::string format_utc_minute(std::uint64_t file_time)
{
    using namespace std::chrono;
    // Written so that the subtraction cannot wrap: file times beyond the signed range are far in the future.
    auto ticks = static_cast<std::int64_t>(std::min<std::uint64_t>(file_time, INT64_MAX));
    std::int64_t unix_seconds = floor_div(ticks - FILE_TIME_AT_1970, TICKS_PER_SECOND);
    sys_seconds at{seconds(unix_seconds)};
    // Flooring keeps the time of day non-negative: second -1 belongs to 1969-12-31 at 23:59:59.
    auto day = floor<days>(at);
    year_month_day date{day};
    hh_mm_ss time{at - day};
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02} UTC", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                       time.minutes().count());
}

std::string diagnostics_text(const DiagnosticsFacts& f)
{
    std::string out = "Ombrix 0.1.0\n";
    out += fmt::format("OS: {}\n", f.os);
    out += fmt::format("Engine: {}\n", f.engine);
    out += fmt::format("Passkeys: {}\n", !f.passkeys ? "unknown" : *f.passkeys ? "yes" : "no");
    if (f.safe_mode)
        out += "Safe mode: on\n";
    // Safe mode overrides the setting, so this reads "off" even when the user left acceleration
    // on.
    out += fmt::format("Hardware acceleration: {}\n", f.hardware_acceleration && !f.safe_mode ? "on" : "off");
    out += update_check_line(f.update_checks) + "\n";
    // The signature record may belong to another update than the staged one, so the versions must
    // match before the key is reported.
    if (f.signed_with && f.staged_version && f.signed_with->version == *f.staged_version) {
        std::string id;
        for (std::uint8_t byte : f.signed_with->key_id)
            id += fmt::format("{:02X}", byte);
        out += fmt::format("Last update signed with: {} key (id {})\n", f.signed_with->second_key ? "second" : "primary",
                           id);
    }
    // The subtraction is unsigned and would wrap if more runtimes were loaded than services exist:
    // 3 services with 5 loaded must give 0.
    std::size_t asleep = f.services > f.loaded_services ? f.services - f.loaded_services : 0;
    out += fmt::format("Services: {} ({} loaded, {} asleep)\n", f.services, f.loaded_services, asleep);
    out += fmt::format("Workspaces: {}\n", f.workspaces);
    out += fmt::format("App lock: {}\n", f.lock_set ? "set" : "off");
    return out;
}

Answer get_diagnostics(CommandContext& ctx)
{
    auto& n = ctx.layer.areas();
    DiagnosticsFacts facts;
    {
        auto& shared = ctx.app.shared();
        auto guard = shared.lock();
        facts.services = shared.state.services.size();
        // Loaded views are counted from the runtimes, a separate collection from the services
        // counted above.
        for (const auto& [id, runtime] : shared.runtimes)
            if (runtime.loaded())
                ++facts.loaded_services;
        facts.workspaces = shared.state.workspaces.size();
        facts.hardware_acceleration = shared.state.settings.hardware_acceleration;
        facts.lock_set = shared.state.settings.lock.has_value();
    }
    // The update records each have their own lock, never taken together with the state lock.
    facts.update_checks = n.update_check_status();
    facts.signed_with = n.update_signed_with();
    facts.staged_version = n.staged_version();
    auto platform = ctx.app.system().platform_facts();
    facts.os = std::move(platform.os);
    facts.engine = std::move(platform.engine);
    facts.passkeys = n.passkey_report();
    facts.safe_mode = ctx.app.safe_mode();
    return answer_text(diagnostics_text(facts));
}

} // namespace ombrix::commands
