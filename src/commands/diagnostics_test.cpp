/*
 * Checks the diagnostics report at three levels: the file time formatter alone, the report text
 * made from hand-filled facts, and the command run through the fixture against a prepared state.
 * The text tests compare whole reports, so a changed word, line order or line break fails them.
 * The command test looks only for the lines its state decides.
 */
#include "commands/diagnostics.h"

#include "commands/commands_test_fixture.h"

#include <gtest/gtest.h>

namespace ombrix::commands {
namespace {

using testing::CommandsFixture;
using testing::test_service;
using testing::test_workspace;

constexpr std::uint64_t FILE_TIME_AT_1970 = 116'444'736'000'000'000;
constexpr std::uint64_t TICKS_PER_SECOND = 10'000'000;

TEST(FormatUtcMinute, WritesTheUtcMinute)
{
    // The cases cover the epoch itself, seconds that are dropped rather than rounded (13:37:59
    // gives 13:37), one tick before the epoch, which must fall into the previous minute, and zero,
    // the start of the file time scale.
    EXPECT_EQ(format_utc_minute(FILE_TIME_AT_1970), "1970-01-01 00:00 UTC");
    // 2024-02-29 13:37:59 UTC
    EXPECT_EQ(format_utc_minute(FILE_TIME_AT_1970 + 1'709'213'879 * TICKS_PER_SECOND), "2024-02-29 13:37 UTC");
    EXPECT_EQ(format_utc_minute(FILE_TIME_AT_1970 - 1), "1969-12-31 23:59 UTC");
    EXPECT_EQ(format_utc_minute(0), "1601-01-01 00:00 UTC");
}

// A baseline whose unset facts keep their defaults: passkeys unknown, no update check recorded,
// safe mode and lock off, acceleration on.
DiagnosticsFacts plain_facts()
{
    DiagnosticsFacts f;
    f.os_version = "Windows 10.0.22631";
    f.engine_version = "131.0.2903.86";
    f.services = 3;
    f.loaded_services = 1;
    f.workspaces = 2;
    return f;
}

// Comparing the full text also proves that the optional safe mode and signature lines are absent.
TEST(Diagnostics, ReportsEveryLineInOrder)
{
    EXPECT_EQ(diagnostics_text(plain_facts()), "Ombrix 0.1.0\n"
                                               "OS: Windows 10.0.22631\n"
                                               "Engine: WebView2 131.0.2903.86\n"
                                               "Passkeys: unknown\n"
                                               "Hardware acceleration: on\n"
                                               "Last update check: succeeded never\n"
                                               "Services: 3 (1 loaded, 2 asleep)\n"
                                               "Workspaces: 2\n"
                                               "App lock: off\n");
}

TEST(Diagnostics, LinesThatDependOnTheirFacts)
{
    auto f = plain_facts();
    f.safe_mode = true;
    f.engine_version.reset();
    f.passkeys = true;
    f.lock_set = true;
    // More loaded than the 3 services, to reach the clamp that reports 0 asleep.
    f.loaded_services = 5;
    f.update_checks.last_success = FILE_TIME_AT_1970;
    f.update_checks.failing_since = FILE_TIME_AT_1970 + 60 * TICKS_PER_SECOND;
    f.update_checks.failure = "the feed answered 503";
    // Eight key bytes must print as sixteen digits, so 0x01 keeps its leading zero and a zero byte
    // gives "00".
    f.signed_with = UpdateSignedWith{"0.2.0", true, {0x01, 0xab, 0, 0, 0, 0, 0, 0xff}};
    f.staged_version = "0.2.0";
    EXPECT_EQ(diagnostics_text(f),
              "Ombrix 0.1.0\n"
              "OS: Windows 10.0.22631\n"
              "Engine: WebView2 unknown\n"
              "Passkeys: yes\n"
              "Safe mode: on\n"
              "Hardware acceleration: off\n"
              "Last update check: succeeded 1970-01-01 00:00 UTC; failing since 1970-01-01 00:01 UTC (the feed "
              "answered 503)\n"
              "Last update signed with: second key (id 01AB0000000000FF)\n"
              "Services: 3 (5 loaded, 0 asleep)\n"
              "Workspaces: 2\n"
              "App lock: set\n");

    f.update_checks.failure.reset();
    f.signed_with->second_key = false;
    // The signature is still for 0.2.0, so its line must disappear.
    f.staged_version = "0.3.0";
    auto text = diagnostics_text(f);
    // The line break straight after the minute shows that no empty parentheses follow when the
    // reason is missing.
    EXPECT_NE(text.find("Last update check: succeeded 1970-01-01 00:00 UTC; failing since 1970-01-01 00:01 UTC\n"),
              std::string::npos);
    // The signature line speaks of the staged update only.
    EXPECT_EQ(text.find("signed with"), std::string::npos);
}

TEST(Diagnostics, TheCommandCountsTheState)
{
    AppState state;
    state.services = {test_service("a"), test_service("b")};
    state.workspaces = {test_workspace("w")};
    state.settings.hardware_acceleration = false;
    CommandsFixture f(state);
    {
        // The guard ends with this block, before the command takes the same lock itself.
        auto guard = f.shared->lock();
        // Only "a" is made ready, so "b" has to be counted as asleep.
        f.shared->runtime("a").status = ViewState::ready;
    }
    auto answer = f.call("get_diagnostics");
    ASSERT_TRUE(answer.has_value());
    // The answer is a JSON string; parsing it turns the escaped line breaks back into real ones
    // for the searches below.
    auto text = json::parse(*answer).value().get<std::string>();
    EXPECT_NE(text.find("Services: 2 (1 loaded, 1 asleep)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Workspaces: 1\n"), std::string::npos);
    EXPECT_NE(text.find("Hardware acceleration: off\n"), std::string::npos);
    EXPECT_NE(text.find("OS: unknown\n"), std::string::npos);
}

} // namespace
} // namespace ombrix::commands
