/*
 * Feeds tables of argument lists to the command-line functions and compares the answers. In each
 * list element zero plays the program's path, so a flag placed there must not count. The rows pair
 * accepted spellings with near misses such as other case, extra letters or a missing companion
 * flag.
 */
#include "shell/start_flags.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using Args = std::vector<std::string>;

TEST(StartFlags, FlagsAreWholeArgumentsAfterTheProgramPath)
{
    struct Case {
        Args args;
        std::string_view flag;
        bool found;
    };
    const Case cases[] = {
        {{"--quit"}, FLAG_QUIT, false}, // the program's path is never compared
        {{"ombrix", "--quit"}, FLAG_QUIT, true},
        {{"ombrix", "x", "--safe-mode"}, FLAG_SAFE_MODE, true},
        {{"ombrix", "--safe-modes"}, FLAG_SAFE_MODE, false},
        {{"ombrix", "--QUIT"}, FLAG_QUIT, false},
        {{}, FLAG_QUIT, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(args_contain(c.args, c.flag), c.found) << c.args.size() << " " << c.flag;
}

TEST(StartFlags, VersionOnlyAsTheExactFirstArgument)
{
    EXPECT_TRUE(version_requested(Args{"ombrix", "--version"}));
    EXPECT_TRUE(version_requested(Args{"ombrix", "--version", "--quit"}));
    EXPECT_FALSE(version_requested(Args{"ombrix", "--hidden", "--version"}));
    EXPECT_FALSE(version_requested(Args{"ombrix", "--version2"}));
    // A lone flag sits in the path's position, which leaves no first argument to compare.
    EXPECT_FALSE(version_requested(Args{"--version"}));
}

TEST(StartFlags, HiddenAndMinimizedNeedRestarted)
{
    struct Case {
        Args args;
        bool hidden, minimized;
    };
    // The flags work in either order. In the last row "--restarted" is taken as the path, so
    // "--hidden" stands alone and has no effect.
    const Case cases[] = {
        {{"ombrix", "--hidden"}, false, false},
        {{"ombrix", "--hidden", "--restarted"}, true, false},
        {{"ombrix", "--restarted", "--minimized"}, false, true},
        {{"--restarted", "--hidden"}, false, false},
    };
    for (const auto& c : cases) {
        auto flags = start_flags_from_args(c.args);
        EXPECT_EQ(flags.hidden, c.hidden);
        EXPECT_EQ(flags.minimized, c.minimized);
    }
}

TEST(StartFlags, TheFirstValidWakeArgumentGivesEveryPiece)
{
    struct Case {
        Args args;
        std::vector<std::string> wake;
    };
    // Splitting keeps empty pieces: "a,,b" gives three, "a," gives two, and an empty value gives
    // one empty piece instead of none.
    const Case cases[] = {
        {{"ombrix", "--wake=mail,chat", "--wake=news"}, {"mail", "chat"}},
        {{"ombrix", "--wake=a,,b"}, {"a", "", "b"}},
        {{"ombrix", "--wake="}, {""}},
        {{"ombrix", "--wake=a,"}, {"a", ""}},
        {{"ombrix", "--WAKE=a"}, {}},
        {{"ombrix", "--wake=\xff", "--wake=ok"}, {"ok"}}, // not valid Unicode: skipped
    };
    // The failure message reads element one, so a row needs at least two arguments.
    for (const auto& c : cases)
        EXPECT_EQ(start_flags_from_args(c.args).wake, c.wake) << c.args[1];
}

} // namespace
} // namespace ombrix
