/*
 * Checks folder resolution against in-memory environments, so the results do not depend on the
 * machine's own variables. table_env turns a map into an Env, and the table-driven tests feed it
 * to resolve_user_folders or config_home. Between them they cover the XDG value winning, the
 * fallback to HOME and the failure when neither is usable.
 */
#include "platform/posix/xdg_folders.h"

#include <gtest/gtest.h>

#include <map>

namespace ombrix::platform::posix {
namespace {

Env table_env(std::map<std::string, std::string> values)
{
    // The closure owns the map, so the Env stays valid after the argument is gone. An absent name
    // gives none and an empty value gives an empty string, which keeps the two cases distinct.
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        auto it = values.find(std::string(name));
        if (it == values.end())
            return std::nullopt;
        return it->second;
    };
}

struct FoldersCase {
    const char* what;
    std::map<std::string, std::string> env;
    UserFolders expected;
};

TEST(XdgFolders, ResolvesEachFolderFromItsVariableOrHome)
{
    // Expected paths come in the order config, local_data, cache, log. The trailing slash in /s/
    // adds no second separator when the identifier is appended, so that row still expects
    // /s/app.ombrix.desktop/logs.
    const FoldersCase cases[] = {
        {"home only",
         {{"HOME", "/home/ada"}},
         {"/home/ada/.config/app.ombrix.desktop", "/home/ada/.local/share/app.ombrix.desktop",
          "/home/ada/.cache/app.ombrix.desktop", "/home/ada/.local/state/app.ombrix.desktop/logs"}},
        {"every variable set",
         {{"HOME", "/home/ada"},
          {"XDG_CONFIG_HOME", "/c"},
          {"XDG_DATA_HOME", "/d"},
          {"XDG_CACHE_HOME", "/k"},
          {"XDG_STATE_HOME", "/s/"}},
         {"/c/app.ombrix.desktop", "/d/app.ombrix.desktop", "/k/app.ombrix.desktop",
          "/s/app.ombrix.desktop/logs"}},
        {"relative and empty values are ignored",
         {{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", "conf"}, {"XDG_DATA_HOME", ""}, {"XDG_CACHE_HOME", "./k"}},
         {"/home/ada/.config/app.ombrix.desktop", "/home/ada/.local/share/app.ombrix.desktop",
          "/home/ada/.cache/app.ombrix.desktop", "/home/ada/.local/state/app.ombrix.desktop/logs"}},
        {"no home but every variable",
         {{"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/k"}, {"XDG_STATE_HOME", "/s"}},
         {"/c/app.ombrix.desktop", "/d/app.ombrix.desktop", "/k/app.ombrix.desktop", "/s/app.ombrix.desktop/logs"}},
    };
    for (const auto& c : cases) {
        auto folders = resolve_user_folders(table_env(c.env));
        // Ends the test on an error, because reading a field without a value is undefined. The
        // streamed error() is evaluated only when the assertion fails, which is when there is an
        // error to read.
        ASSERT_TRUE(folders.has_value()) << c.what << ": " << folders.error();
        EXPECT_EQ(folders->config, c.expected.config) << c.what;
        EXPECT_EQ(folders->local_data, c.expected.local_data) << c.what;
        EXPECT_EQ(folders->cache, c.expected.cache) << c.what;
        EXPECT_EQ(folders->log, c.expected.log) << c.what;
    }
}

TEST(XdgFolders, WithoutAUsableHomeAFolderCannotBeKnown)
{
    // The fourth row lacks just the state folder and the fifth has both HOME and XDG_STATE_HOME
    // relative, so three good bases are not enough.
    const std::map<std::string, std::string> cases[] = {
        {},
        {{"HOME", ""}},
        {{"HOME", "home/ada"}},
        {{"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/k"}},
        {{"HOME", "relative"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/k"},
         {"XDG_STATE_HOME", "state"}},
    };
    for (const auto& env : cases) {
        auto folders = resolve_user_folders(table_env(env));
        // The table size is the only label: the rows with an empty and a relative HOME both print
        // 1.
        ASSERT_FALSE(folders.has_value()) << env.size() << " variables";
        EXPECT_EQ(folders.error(), "Ombrix cannot find your home folder.");
    }
}

// Where other programs' settings are looked for, such as the data of a program the user comes from.
TEST(XdgFolders, ConfigHomeIsTheBaseOfTheConfigFolder)
{
    // Only the config base matters here: the row with XDG_CONFIG_HOME alone succeeds, where
    // resolve_user_folders would fail for want of the other three.
    const struct {
        std::map<std::string, std::string> env;
        std::optional<std::filesystem::path> expected;
    } cases[] = {
        {{{"HOME", "/home/ada"}}, "/home/ada/.config"},
        {{{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", "/c"}}, "/c"},
        {{{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", "conf"}}, "/home/ada/.config"},
        {{{"XDG_CONFIG_HOME", "/c"}}, "/c"},
        {{{"HOME", "relative"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(config_home(table_env(c.env)), c.expected) << c.env.size() << " variables";
}

} // namespace
} // namespace ombrix::platform::posix
