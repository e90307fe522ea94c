#include "shell/process_entry.h"

#include "shell/icon_cache.h"
#include "shell/restart.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ombrix {
namespace {

TEST(ProcessEntry, RemovesTheSevenVariablesInOrderAndStopsAtAFailure)
{
    std::vector<std::string> removed;
    auto ok = remove_steering_variables([&](std::string_view name) -> std::expected<void, std::string> {
        removed.emplace_back(name);
        return {};
    });
    ASSERT_TRUE(ok);
    ASSERT_EQ(removed.size(), 7u);
    const std::size_t lengths[] = {37, 34, 25, 35, 23, 28, 24};
    for (std::size_t i = 0; i < removed.size(); ++i)
        EXPECT_EQ(removed[i].size(), lengths[i]) << removed[i];

    removed.clear();
    auto failed = remove_steering_variables([&](std::string_view name) -> std::expected<void, std::string> {
        removed.emplace_back(name);
        if (name == "WEBVIEW2_USER_DATA_FOLDER")
            return std::unexpected(std::string("denied"));
        return {};
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "could not remove WEBVIEW2_USER_DATA_FOLDER from the environment: denied");
    EXPECT_EQ(removed.size(), 3u);
}

TEST(ProcessEntry, AContextThatPanicsEndsWithCode101)
{
    bool built = false;
    EXPECT_EQ(build_context_on_large_stack([&] { built = true; }), 0);
    EXPECT_TRUE(built);
    EXPECT_EQ(build_context_on_large_stack([] { throw std::runtime_error("broken table"); }), CONTEXT_PANIC_EXIT_CODE);
}

TEST(ProcessEntry, VersionLineIsThirteenBytes)
{
    EXPECT_EQ(VERSION_LINE.size(), 13u);
}

TEST(Restart, TheNewCommandLineCarriesRestartedAndTheExtrasOnly)
{
    EXPECT_EQ(relaunch_args({"/opt/ombrix", "--safe-mode", "--wake=a"}, {}),
              (std::vector<std::string>{"/opt/ombrix", "--restarted"}));
    EXPECT_EQ(relaunch_args({"/opt/ombrix"}, {"--hidden"}),
              (std::vector<std::string>{"/opt/ombrix", "--restarted", "--hidden"}));
}

TEST(IconCache, PngDataAddresses)
{
    std::string prefix(PNG_DATA_PREFIX);
    EXPECT_TRUE(is_png_data_address(prefix + "iVBORw0KGgo="));
    EXPECT_TRUE(is_png_data_address(prefix + std::string(FAVICON_LIMIT_BYTES - prefix.size(), 'A')));
    EXPECT_FALSE(is_png_data_address(prefix + std::string(FAVICON_LIMIT_BYTES - prefix.size() + 1, 'A')));
    EXPECT_FALSE(is_png_data_address(prefix));
    EXPECT_FALSE(is_png_data_address(prefix + "abc def"));
    EXPECT_FALSE(is_png_data_address("data:image/jpeg;base64,AAAA"));
}

} // namespace
} // namespace ombrix
