/*
 * Exercises the icon files against a real cache folder supplied by the fixture. The tests cover
 * which ids may name a file, the order in which a request is refused, the skipped rewrite of
 * identical bytes, and the removal of icons for private services. They look at the file itself as
 * well as the returned value.
 */
#include "bridge/notify_icon.h"

#include "bridge/bridge_test_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace ombrix {
namespace {

using testing::BridgeFixture;
using testing::test_service;

// Builds bytes that start with the PNG signature. The first resize pads with `fill` and the second
// cuts to the size asked for, which matters below eight: `png_of(3)` is the first three signature
// bytes, `png_of(100)` the signature and 92 fill bytes.
std::vector<std::uint8_t> png_of(std::size_t size, std::uint8_t fill = 7)
{
    std::vector<std::uint8_t> bytes = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a};
    bytes.resize(std::max<std::size_t>(size, 8), fill);
    bytes.resize(size);
    return bytes;
}

std::string read_all(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(NotifyIconNames, OnlyShortLowerCaseNamesThatAreNoDevice)
{
    struct Case {
        std::string id;
        bool safe;
    };
    // The pairs sit on both sides of a limit: 64 and 65 characters, "com9" and "com10", "con" and
    // "console".
    const Case cases[] = {
        {"mail", true},         {"a-1", true},         {std::string(64, 'a'), true}, {"com10", true},
        {"lpt", true},          {"console", true},     {"", false},                  {std::string(65, 'a'), false},
        {"Mail", false},        {"CON", false},        {"con", false},               {"prn", false},
        {"aux", false},         {"nul", false},        {"lpt1", false},              {"com9", false},
        {"a.b", false},         {"a/b", false},        {"..", false},                {"ü", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safe_icon_name(c.id), c.safe) << c.id;
}

AppState services_with_ids(std::initializer_list<std::string> ids)
{
    AppState state;
    for (const auto& id : ids)
        state.services.push_back(test_service(id, id));
    return state;
}

TEST(SetNotifyIcon, ChecksRunInOrderAndEachRefusalSaysWhy)
{
    // The unsuitable ids are put straight into the state, so the service lookup succeeds and the
    // refusal comes from the id check.
    BridgeFixture f(services_with_ids({"mail", "CON", "lpt1", "Mail", std::string(65, 'm')}));
    struct Case {
        std::string id;
        std::optional<std::vector<std::uint8_t>> png;
        std::string error;
    };
    std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
    // "lpt1" has no PNG and is still refused, which shows that the id is checked before the
    // removal branch. The sizes 7 and 65537 lie just outside the accepted range of 8 to 65536.
    const Case cases[] = {
        {"nobody", png_of(100), "no such service"},
        {"CON", png_of(100), "bad id"},
        {"lpt1", std::nullopt, "bad id"},
        {"Mail", png_of(100), "bad id"},
        {std::string(65, 'm'), png_of(100), "bad id"},
        {"mail", png_of(7), "not a small PNG"},
        {"mail", png_of(65537), "not a small PNG"},
        {"mail", gif, "not a small PNG"},
    };
    for (const auto& c : cases) {
        auto set = set_notify_icon(f.app, c.id, c.png);
        ASSERT_FALSE(set.has_value()) << c.id;
        EXPECT_EQ(set.error(), c.error) << c.id;
    }
    // A refused request must not even create the folder.
    EXPECT_FALSE(std::filesystem::exists(f.cache / "notify-icons"));
}

TEST(SetNotifyIcon, TheLargestIconIsKeptPrivatelyAndTheSameBytesAreNotRewritten)
{
    BridgeFixture f(services_with_ids({"mail"}));
    auto path = f.cache / "notify-icons" / "mail.png";
    ASSERT_EQ(notify_icon_path(f.app, "mail"), path);
    auto big = png_of(65536);
    ASSERT_TRUE(set_notify_icon(f.app, "mail", big));
    EXPECT_EQ(read_all(path), std::string(big.begin(), big.end()));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Readable and writable by the owner, with no access for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto first_write = std::filesystem::last_write_time(path);
    // The time is set back an hour so that a rewrite would show up even on a file system with
    // coarse timestamps.
    std::filesystem::last_write_time(path, first_write - std::chrono::hours(1));
    ASSERT_TRUE(set_notify_icon(f.app, "mail", big));
    EXPECT_EQ(std::filesystem::last_write_time(path), first_write - std::chrono::hours(1));

    // Different bytes have to replace the file, and a shorter icon must leave no tail of the
    // larger one.
    auto other = png_of(64, 9);
    ASSERT_TRUE(set_notify_icon(f.app, "mail", other));
    EXPECT_EQ(read_all(path), std::string(other.begin(), other.end()));

    ASSERT_TRUE(set_notify_icon(f.app, "mail", std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(set_notify_icon(f.app, "mail", std::nullopt)); // nothing to remove is fine
}

TEST(SetNotifyIcon, APrivateServiceKeepsNoIconEvenWithBadBytes)
{
    BridgeFixture f(services_with_ids({"mail"}));
    auto path = f.cache / "notify-icons" / "mail.png";
    ASSERT_TRUE(set_notify_icon(f.app, "mail", png_of(100)));
    {
        // The guard ends with this block, because `set_notify_icon` takes the state lock itself.
        auto guard = f.shared->lock();
        f.shared->state.services[0].is_private = true;
    }
    // Three bytes would be refused as "not a small PNG" for an ordinary service; here the call
    // succeeds and deletes the icon stored before the service became private.
    ASSERT_TRUE(set_notify_icon(f.app, "mail", png_of(3)));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SetNotifyIcon, WithoutACacheFolderEveryIdIsBad)
{
    BridgeFixture f(services_with_ids({"mail"}));
    // The service still exists, so the call gets past the lookup and fails where the path is
    // built.
    f.app.cache_folder.reset();
    EXPECT_EQ(notify_icon_path(f.app, "mail"), std::nullopt);
    EXPECT_EQ(set_notify_icon(f.app, "mail", png_of(100)).error(), "bad id");
}

} // namespace
} // namespace ombrix
