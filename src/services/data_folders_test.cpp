/*
 * Checks how a service id turns into a store id and a folder path, and how a private folder is
 * emptied. The store id tests compare store_uuid with a digest worked out here on its own. The
 * later tests use a fixture that points the app at a fresh temporary folder, lay out real files,
 * folders and links there, and then look at what is left on disk.
 */
#include "services/data_folders.h"

#include "services/services_test_fixture.h"

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <cstdlib>
#include <fstream>

namespace ombrix {
namespace {

namespace fs = std::filesystem;

// The expected id for a key that is not a canonical UUID. It repeats the prefix and the cut of
// store_uuid on purpose: a change of either there would send a service to a different store, and
// shows here as a mismatch.
platform::StoreId sha_store(std::string_view key)
{
    std::string text = "ombrix store " + std::string(key);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    platform::StoreId id{};
    // SHA-256 gives 32 bytes and a store id holds 16, so the second half is dropped.
    std::copy(digest, digest + 16, id.begin());
    return id;
}

TEST(StoreUuid, OnlyTheCanonicalLowerCaseFormGivesItsOwnBytes)
{
    const platform::StoreId own{0x12, 0x3e, 0x45, 0x67, 0xe8, 0x9b, 0x12, 0xd3,
                                0xa4, 0x56, 0x42, 0x66, 0x14, 0x17, 0x40, 0x00};
    EXPECT_EQ(store_uuid("123e4567-e89b-12d3-a456-426614174000"), own);
    // Each text misses the canonical form in its own way. The one ending in `0g` goes furthest: 15
    // bytes are read before its last pair fails, and none of them may end up in the result.
    for (std::string_view other : {
             "123E4567-E89B-12D3-A456-426614174000",
             "{123e4567-e89b-12d3-a456-426614174000}",
             "urn:uuid:123e4567-e89b-12d3-a456-426614174000",
             "123e4567e89b12d3a456426614174000",
             "123e4567-e89b-12d3-a456-42661417400g",
             "mail",
             "",
         }) {
        EXPECT_EQ(store_uuid(other), sha_store(other)) << other;
        EXPECT_NE(store_uuid(other), own) << other;
    }
}

TEST(StoreUuid, ProfileFolderNamesTheStoreInHex)
{
    testing::ServicesFixture f;
    f.app.local_data_folder = "/data";
    auto dir = profile_dir(f.app, "123e4567-e89b-12d3-a456-426614174000");
    ASSERT_TRUE(dir);
    EXPECT_EQ(*dir, fs::path("/data/EBWebView/WV2Profile_123e4567e89b12d3a456426614174000"));
    EXPECT_EQ(profile_dir(f.app, "../up").error(), "bad service id ../up");
}

class DataFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a literal.
        char pattern[] = "/tmp/ombrix-folders-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        f.app.local_data_folder = root;
    }
    void TearDown() override { fs::remove_all(root); }

    Service service(std::string id, bool is_private = false)
    {
        Service s;
        s.id = std::move(id);
        s.is_private = is_private;
        return s;
    }

    testing::ServicesFixture f;
    fs::path root;
};

TEST_F(DataFolders, AnythingAtSessionsIdIsTheOwnFolderElseTheSharedOneIsUsed)
{
    fs::create_directories(root / "sessions" / "folder");
    // A plain file counts as an own folder too, because service_data_dir asks whether something is
    // at the path and not what it is.
    std::ofstream(root / "sessions" / "file") << "x";
    struct Case {
        std::string id;
        std::optional<fs::path> own;
    };
    const Case cases[] = {
        {"folder", root / "sessions" / "folder"},
        {"file", root / "sessions" / "file"},
        {"absent", std::nullopt},
    };
    for (const auto& c : cases) {
        auto dir = service_data_dir(f.app, service(c.id));
        ASSERT_TRUE(dir) << c.id;
        EXPECT_EQ(*dir, c.own) << c.id;
    }
    // The same id made private gives a path that does not exist on disk: the private branch
    // returns before any look at the file system, and `sessions/folder` plays no part.
    auto priv = service_data_dir(f.app, service("folder", true));
    ASSERT_TRUE(priv);
    EXPECT_EQ(*priv, root / "private-sessions" / "folder");
    EXPECT_EQ(service_data_dir(f.app, service("CON")).error(), "bad service id CON");
}

TEST_F(DataFolders, EmptyingAPrivateFolderSparesItsSiblingsAndWhatItsLinksPointAt)
{
    fs::path own = root / "private-sessions" / "p";
    fs::path sibling = root / "private-sessions" / "q";
    fs::path outside = root / "outside";
    fs::create_directories(own / "deep");
    fs::create_directories(sibling);
    fs::create_directories(outside);
    std::ofstream(own / "deep" / "cookie") << "x";
    std::ofstream(sibling / "keep") << "x";
    std::ofstream(outside / "target") << "x";
    // One link to a folder near the top and one to a file a level deeper, so that the removal
    // meets both kinds while it descends.
    fs::create_directory_symlink(outside, own / "link-to-folder");
    fs::create_symlink(outside / "target", own / "deep" / "link-to-file");

    ASSERT_TRUE(clear_private_folder(f.app, "p"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(own)));
    EXPECT_TRUE(fs::exists(sibling / "keep"));
    EXPECT_TRUE(fs::exists(outside / "target"));
    EXPECT_TRUE(clear_private_folder(f.app, "p")) << "a folder already gone is no failure";
    EXPECT_EQ(clear_private_folder(f.app, "..").error(), "bad service id ..");
}

TEST_F(DataFolders, APrivateFolderThatIsItselfALinkGoesAsALink)
{
    fs::path outside = root / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "target") << "x";
    fs::create_directories(root / "private-sessions");
    fs::create_directory_symlink(outside, root / "private-sessions" / "p");
    ASSERT_TRUE(clear_private_folder(f.app, "p"));
    // symlink_status looks at the link itself. A plain exists follows it, and would miss a link
    // left behind with its target gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "private-sessions" / "p")));
    EXPECT_TRUE(fs::exists(outside / "target"));
}

} // namespace
} // namespace ombrix
