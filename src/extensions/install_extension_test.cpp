/*
 * Runs whole installs on real files: packages are built and signed in memory, folders are laid out
 * on disk, and each result is compared with the expected facts or the exact sentence. The fixture
 * gives every test its own root with an extensions folder in it, where staging is always "x.part"
 * and the target "x". As a target must not exist beforehand, tests that install more than once
 * empty that folder in between. Many cases also check that a refusal leaves nothing behind.
 */
#include "extensions/install_extension.h"

#include "extensions/crx_package.h"
#include "extensions/install_texts.h"
#include "extensions/package_test_support.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include <random>

namespace ombrix::extensions {
namespace {

using namespace testing;

class Install : public ::testing::Test {
protected:
    std::filesystem::path ext() const { return m_root.path() / "extensions"; }

    // Creates the extensions folder first, since it has to exist for the final rename.
    InstallJob job(const std::filesystem::path& source, bool package) const
    {
        std::filesystem::create_directories(ext());
        return {ext() / "x.part", source, ext() / "x", package};
    }

    std::expected<InstalledPackage, std::string> install_package(std::string_view bytes)
    {
        // Kept beside the extensions folder, not in it, so that the package never shows up in
        // leftovers().
        auto file = m_root.path() / "pkg.crx";
        write_bytes(file, bytes);
        return install_extension(job(file, true));
    }

    std::expected<InstalledPackage, std::string> install_zip(const std::vector<ZipItem>& items)
    {
        return install_package(make_crx(make_zip(items)));
    }

    std::expected<InstalledPackage, std::string> install_folder(const std::filesystem::path& folder)
    {
        return install_extension(job(folder, false));
    }

    // What the extensions folder holds besides a finished target.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> out;
        // With the error code a missing folder gives an empty list instead of an exception.
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(ext(), ec))
            out.push_back(e.path().filename().string());
        return out;
    }

    // GoogleTest makes a new fixture object for each test, so no test sees another's files.
    TempFolder m_root;
};

// A success becomes the word "installed", so one comparison covers both outcomes and an unexpected
// success shows in the failure message.
std::string error_of(const std::expected<InstalledPackage, std::string>& r)
{
    return r ? std::string("installed") : r.error();
}

const std::string MANIFEST = manifest_json();

TEST_F(Install, APackageIsUnpackedCheckedAndRenamedWithItsVerifiedId)
{
    // Covers an explicit folder entry, a file inside it, and a file that carries Unix permissions
    // of its own.
    auto r = install_zip({{"manifest.json", MANIFEST}, {"js/", ""}, {"js/a.js", "let a;"}, {"b.txt", "b", 0100644}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->name, "Tab Tidy");
    EXPECT_EQ(r->version, "1.0");
    // A package's identity is derived from the key that signed it; this manifest names none.
    EXPECT_EQ(r->key, hex_id(id_bytes(keys().rsa)));
    EXPECT_TRUE(r->verified);
    EXPECT_EQ(read_bytes(ext() / "x" / "js" / "a.js"), "let a;");
    // The finished target alone: staging was renamed, not copied.
    EXPECT_EQ(leftovers(), std::vector<std::string>{"x"});
    struct stat st {};
    ASSERT_EQ(::stat((ext() / "x" / "b.txt").c_str(), &st), 0);
    // The archive says 0644, but the file is written for its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600U);
}

TEST_F(Install, PackagesThatAreNotSoundCrx3AreRefusedInTheirOrder)
{
    auto zip = make_zip({{"manifest.json", MANIFEST}});
    auto other_zip = make_zip({{"manifest.json", manifest_json("Other")}});
    auto good = make_crx(zip);
    // Bytes 8 to 11 of a CRX3 file hold the header's length. Here they are set to the size of the
    // whole file, which counted from byte 12 ends 12 bytes past the end.
    std::string past_end = good.substr(0, 8) + le32(static_cast<std::uint32_t>(good.size())) + good.substr(12);
    // Has the 16 bytes an id needs, so the refusal comes from the mismatch with the key and not
    // from the length.
    std::string wrong_id(16, 'x');
    // The cases go from the outside in: magic, version, header, signature, archive. Each is sound
    // up to the part it tests. A header of length zero is not damaged but holds no proof, so it
    // counts as a bad signature. Bytes that are no ZIP are found out only behind a valid
    // signature.
    struct Case {
        const char* what;
        std::string bytes;
        std::string_view sentence;
    } cases[] = {
        {"three bytes", "Cr2", NOT_A_CRX},
        {"a plain ZIP", zip, NOT_A_CRX},
        {"version 2", "Cr24" + le32(2) + le32(0) + zip, CRX_VERSION},
        {"magic and version only", "Cr24" + le32(3), CRX_DAMAGED},
        {"header past the end", past_end, CRX_DAMAGED},
        {"swapped archive", make_crx(other_zip, {.signed_archive = zip}), BAD_SIGNATURE},
        {"proof by another key", make_crx(zip, {.signer = keys().other_rsa, .declared = keys().rsa,
                                                .crx_id = id_bytes(keys().rsa)}), BAD_SIGNATURE},
        {"id not the key's", make_crx(zip, {.crx_id = wrong_id}), BAD_SIGNATURE},
        {"no header at all", "Cr24" + le32(3) + le32(0) + zip, BAD_SIGNATURE},
        {"not a ZIP behind a good header", make_crx("not a zip"), CRX_DAMAGED},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(install_package(c.bytes)), c.sentence) << c.what;
        EXPECT_TRUE(leftovers().empty()) << c.what;
    }
    // A further proof of another kind must not spoil the valid RSA one.
    EXPECT_TRUE(install_package(make_crx(zip, {.ecdsa_proof = true}))) << "with an ECDSA proof as well";
}

TEST_F(Install, AManifestKeyMustNameThePackagesOwnId)
{
    // The manifest member with the package's own public key: its DER form in Base64.
    auto own = "," + std::string("\"key\":\"") + [] {
        std::string der = spki(keys().rsa);
        // Base64 takes 4 characters for every 3 bytes begun, and EVP_EncodeBlock adds a NUL: 10
        // bytes need 4 * 4 + 1 = 17. The resize to the returned length drops the NUL again.
        std::string out(4 * ((der.size() + 2) / 3) + 1, '\0');
        out.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                                            reinterpret_cast<const unsigned char*>(der.data()),
                                                            static_cast<int>(der.size()))));
        return out;
    }() + "\"";
    auto r = install_zip({{"manifest.json", manifest_json("Tab Tidy", "1.0", own)}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->key, hex_id(id_bytes(keys().rsa)));
    std::filesystem::remove_all(ext());
    // For a package, a key that doesn't match and one that isn't Base64 are refused alike. A
    // folder with such a text would still install, as a test below shows.
    EXPECT_EQ(error_of(install_zip({{"manifest.json", manifest_json("Tab Tidy", "1.0", R"(,"key":"c29tZW9uZQ==")")}})),
              BAD_SIGNATURE);
    EXPECT_EQ(error_of(install_zip({{"manifest.json", manifest_json("Tab Tidy", "1.0", R"(,"key":"not base64")")}})),
              BAD_SIGNATURE);
}

TEST_F(Install, APackageOfOneHundredMegabytesIsReadAndOneByteMoreIsNot)
{
    auto file = m_root.path() / "big.crx";
    // Both files hold only zeros. At the limit the file is read and fails on its magic; one byte
    // more fails on its size, so the two sentences show which check was reached.
    for (auto [size, sentence] : {std::pair{MAX_PACKAGE_BYTES, NOT_A_CRX}, std::pair{MAX_PACKAGE_BYTES + 1, OVER_100_MB}}) {
        { std::ofstream(file, std::ios::trunc); }
        // Growing an empty file this way gives the size without writing the bytes.
        std::filesystem::resize_file(file, size);
        EXPECT_EQ(error_of(install_extension(job(file, true))), sentence) << size;
    }
    EXPECT_EQ(error_of(install_extension(job(m_root.path() / "missing.crx", true))), CANT_READ_FILE);
}

TEST_F(Install, EntryNamesThatCouldLeaveTheFolderAreRefused)
{
    // The refused names climb out, are absolute, name a drive, are Windows device names, or end in
    // a dot or a space. Backslashes count as separators, and a device name stays reserved with an
    // extension, as in "CON.txt" or "aux .js". The accepted ones come close without matching:
    // "con1" and "com" are no devices, and "console.js" only begins like one.
    struct Case {
        std::string name;
        bool passes;
    } cases[] = {
        {"../x", false}, {"/x", false}, {"\\x", false}, {"C:x", false}, {"a/CON.txt", false}, {"a/com1", false},
        {"a/lpt\u00B2", false}, {"a.", false}, {"a ", false}, {"a/b\\..\\c", false}, {"a/aux .js", false},
        {"a/./b", false}, {"a/", true}, {"a/.hidden", true}, {"a/con1", true}, {"a/com", true},
        {"a/console.js", true},
    };
    for (const auto& c : cases) {
        // The accepted cases leave a finished target, which would be in the way of the next
        // rename.
        std::filesystem::remove_all(ext());
        auto r = install_zip({{"manifest.json", MANIFEST}, {c.name, "x"}});
        EXPECT_EQ(error_of(r), c.passes ? "installed" : std::string(OUTSIDE_FOLDER)) << c.name;
    }
    // Code page 437's 0xFD is the superscript two.
    std::filesystem::remove_all(ext());
    EXPECT_EQ(error_of(install_zip({{"manifest.json", MANIFEST}, {"a/lpt\xFD", "x", std::nullopt, ZIP_CM_DEFLATE, true}})),
              OUTSIDE_FOLDER);
    std::filesystem::remove_all(ext());
    // Code page 437 has é at 0x82, so the file must appear under its UTF-8 name.
    EXPECT_TRUE(install_zip({{"manifest.json", MANIFEST}, {"caf\x82.txt", "x", std::nullopt, ZIP_CM_DEFLATE, true}}));
    EXPECT_EQ(read_bytes(ext() / "x" / "caf\u00E9.txt"), "x");
}

TEST_F(Install, ALinkEntryIsRefusedBeforeItsName)
{
    // This entry is wrong twice, as a link and by its name, and the link must be what is reported.
    // 0xA1FF is octal 0120777: the link type 0120000 with permissions 0777.
    EXPECT_EQ(error_of(install_zip({{"manifest.json", MANIFEST}, {"../x", "target", 0xA1FF}})), HAS_LINK);
    EXPECT_EQ(error_of(install_zip({{"manifest.json", MANIFEST}, {"l", "target", 0120777}})), HAS_LINK);
    // MS-DOS hosts mark no links, whatever the high bits say.
    EXPECT_TRUE(install_zip({{"manifest.json", MANIFEST}, {"plain", "x"}}));
}

TEST_F(Install, FiveThousandEntriesInstallAndOneMoreIsRefusedBeforeStaging)
{
    std::vector<ZipItem> items{{"manifest.json", MANIFEST}};
    // The manifest and 4,999 files make exactly 5,000 entries. The folder "f" has no entry of its
    // own and so doesn't count.
    for (int i = 1; i < 5000; ++i)
        items.push_back({"f/" + std::to_string(i), ""});
    EXPECT_TRUE(install_zip(items));
    std::filesystem::remove_all(ext());
    items.push_back({"one-more", ""});
    auto file = m_root.path() / "pkg.crx";
    write_bytes(file, make_crx(make_zip(items)));
    std::filesystem::create_directories(ext());
    EXPECT_EQ(error_of(install_extension({ext() / "x.part", file, ext() / "x", true})), TOO_MANY_FILES);
    // After the refusal no staging folder may exist.
    EXPECT_FALSE(std::filesystem::exists(ext() / "x.part"));
}

TEST_F(Install, AnArchiveThatExpandsPastAHundredTimesItsSizeStops)
{
    // A fixed seed gives the same noise on every run.
    std::mt19937 random(7);
    std::string noise(90'000, '\0');
    for (auto& c : noise)
        c = static_cast<char>(random());
    // The stored noise makes the package a little over 90,000 bytes, and the zeros shrink to
    // roughly a thousandth. That puts the limit of a hundred times the package somewhere above 9
    // million bytes, while the zeros alone unpack to 12 million.
    auto r = install_zip({{"manifest.json", MANIFEST}, {"pad.bin", noise, std::nullopt, ZIP_CM_STORE},
                          {"zeros.bin", std::string(12'000'000, '\0')}});
    EXPECT_EQ(error_of(r), UNPACKS_TOO_BIG);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Install, EntriesThatCannotBeReadSoundlyAreRefused)
{
    // Stored, not deflated, so the text can be found and changed in the finished archive.
    auto zip = make_zip({{"manifest.json", MANIFEST}, {"data.txt", "hello, stored bytes", std::nullopt, ZIP_CM_STORE}});
    auto at = zip.find("hello, stored bytes");
    ASSERT_NE(at, std::string::npos);
    // One changed byte no longer fits the entry's CRC-32. The package is signed after the change,
    // so the signature holds and the checksum is what fails.
    zip[at] = 'j';
    EXPECT_EQ(error_of(install_package(make_crx(zip))), CANT_COPY) << "bad checksum";
    EXPECT_TRUE(leftovers().empty());
    EXPECT_EQ(error_of(install_zip({{"manifest.json", MANIFEST}, {"s.txt", "secret", std::nullopt, ZIP_CM_DEFLATE,
                                     false, true}})),
              CRX_DAMAGED)
        << "encrypted";
    // libzip may be built without bzip2, and then the test could not make such an archive.
    if (zip_compression_method_supported(ZIP_CM_BZIP2, 1)) {
        EXPECT_EQ(error_of(install_zip({{"manifest.json", MANIFEST}, {"b.txt", "bzip", std::nullopt, ZIP_CM_BZIP2}})),
                  CRX_DAMAGED)
            << "bzip2";
    }
    EXPECT_EQ(error_of(install_zip({{"readme.txt", "no manifest"}})), NO_MANIFEST);
    // An archive without entries is treated as one that lacks its manifest.
    EXPECT_EQ(error_of(install_zip({})), NO_MANIFEST);
    EXPECT_TRUE(leftovers().empty());
}

// `zip` with the uncompressed size of entry `name` set to `size` in its local header and its central
// directory record alike, as an archive made to lie about it would carry.
std::string with_declared_size(std::string zip, std::string_view name, std::uint32_t size)
{
    // ZIP numbers are little-endian: 11 is written as 0B 00 00 00.
    auto put = [&zip](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            zip[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    // Offsets from the start of each record: the local header has the uncompressed size at 22 and
    // the name at 30, the central directory record at 24 and 46.
    const struct {
        std::string_view signature;
        std::size_t size_at;
        std::size_t name_at;
    } records[] = {{"PK\x03\x04", 22, 30}, {"PK\x01\x02", 24, 46}};
    for (const auto& r : records) {
        bool found = false;
        for (auto at = zip.find(r.signature); at != std::string::npos; at = zip.find(r.signature, at + 1)) {
            // An archive has one such record per entry, so the name picks the right one. The
            // comparison covers only the length of `name`, so a longer name with the same
            // beginning would match too.
            if (zip.compare(at + r.name_at, name.size(), name) != 0)
                continue;
            put(at + r.size_at, size);
            found = true;
        }
        // Stops a case from passing with an archive that was never altered.
        EXPECT_TRUE(found) << name;
    }
    return zip;
}

TEST_F(Install, AnEntryWhoseContentsAreNotTheSizeItsHeaderDeclaresIsRefused)
{
    const std::string data = "ten bytes!";
    struct Case {
        const char* what;
        std::int32_t method;
        std::uint32_t declared;
    };
    // The data is 10 bytes long, so 11 and 9 miss it by one either way, and 0xF0000000 claims
    // about four billion. Since the package is signed after the change, the refusal must come from
    // unpacking.
    const Case cases[] = {
        {"deflated, four gigabytes declared", ZIP_CM_DEFLATE, 0xF0000000u},
        {"deflated, one byte more", ZIP_CM_DEFLATE, 11},
        {"deflated, one byte less", ZIP_CM_DEFLATE, 9},
        {"stored, four gigabytes declared", ZIP_CM_STORE, 0xF0000000u},
        {"stored, one byte less", ZIP_CM_STORE, 9},
    };
    for (const auto& c : cases) {
        auto zip = make_zip({{"manifest.json", MANIFEST}, {"data.bin", data, std::nullopt, c.method}});
        EXPECT_EQ(error_of(install_package(make_crx(with_declared_size(zip, "data.bin", c.declared)))), CANT_COPY)
            << c.what;
        EXPECT_TRUE(leftovers().empty()) << c.what;
    }
    // The same archive with its true size installs.
    auto zip = make_zip({{"manifest.json", MANIFEST}, {"data.bin", data}});
    // Writing the true size through the same helper must change nothing, which shows that the
    // refusals above come from the wrong size and not from the rewriting.
    EXPECT_EQ(error_of(install_package(make_crx(with_declared_size(zip, "data.bin", 10)))), "installed");
}

TEST_F(Install, ManifestsAreCheckedForVersionNameAndSize)
{
    // Builds a manifest of exactly `total` bytes: measure it with an empty pad, then fill in the
    // difference. `total` must not be below the bare size, or the subtraction wraps.
    auto padded = [](std::string_view name, std::size_t total) {
        std::size_t bare = manifest_json(name, "1", R"(,"pad":"")").size();
        return manifest_json(name, "1", ",\"pad\":\"" + std::string(total - bare, 'x') + "\"");
    };
    // 1,048,576 bytes is the largest manifest accepted; the next one is a single byte longer.
    std::string just = padded("Fits", 1'048'576);
    std::string big = padded("Big", 1'048'577);
    // A leading byte order mark is accepted. The manifest version must be the integer 2 or 3: 3.0
    // and "3" are refused. Names and versions made only of spaces and control characters count as
    // missing. Message names are looked up without regard to case, so appName finds "appname",
    // while an unknown message or a locale that is a path leaves the extension without a name.
    struct Case {
        std::string manifest;
        std::string expected; // the name, or the sentence
    } cases[] = {
        {"\xEF\xBB\xBF" + MANIFEST, "Tab Tidy"},
        {just, "Fits"},
        {big, std::string(MANIFEST_UNREADABLE)},
        {"not json", std::string(MANIFEST_UNREADABLE)},
        {"[]", std::string(MANIFEST_VERSION)},
        {R"({"manifest_version":3.0,"name":"A","version":"1"})", std::string(MANIFEST_VERSION)},
        {R"({"manifest_version":"3","name":"A","version":"1"})", std::string(MANIFEST_VERSION)},
        {R"({"manifest_version":1,"name":"A","version":"1"})", std::string(MANIFEST_VERSION)},
        {R"({"manifest_version":2,"name":" \u0001 ","version":"1"})", std::string(NO_NAME)},
        {R"({"manifest_version":2,"name":"A","version":7})", std::string(NO_VERSION)},
        {R"({"manifest_version":2,"name":"A","version":"\u0007"})", std::string(NO_VERSION)},
        {R"({"manifest_version":2,"name":"  )" + std::string(100, 'n') + R"(","version":"1"})", "  " + std::string(78, 'n')},
        {R"({"manifest_version":3,"name":"__MSG_appName__","default_locale":"en","version":"1"})", "Localised"},
        {R"({"manifest_version":3,"name":"__MSG_APPNAME__","default_locale":"en","version":"1"})", "Localised"},
        {R"({"manifest_version":3,"name":"__MSG_other__","default_locale":"en","version":"1"})", std::string(NO_NAME)},
        {R"({"manifest_version":3,"name":"__MSG_appName__","default_locale":"../en","version":"1"})", std::string(NO_NAME)},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(ext());
        // Stored, so that a large manifest stays within a hundred times the package's size.
        auto r = install_zip({{"manifest.json", c.manifest, std::nullopt, ZIP_CM_STORE}, {"_locales/en/messages.json",
                                                              R"({"appname":{"message":"Localised"}})"}});
        std::string got = r ? r->name : r.error();
        std::string want = c.expected;
        // The long name shows that the cut to 80 characters counts the two leading spaces, which
        // are trimmed as well: 2 + 78 = 80, so 78 letters remain. The expected text is written
        // with the spaces and loses them here.
        if (want.starts_with("  "))
            want = want.substr(2);
        EXPECT_EQ(got, want) << c.manifest.substr(0, 80);
    }
}

TEST_F(Install, FolderIdentitiesComeFromTheManifestKey)
{
    std::string der = "some key bytes";
    // Spaces around the key are dropped first. Strict Base64 gives the hash of the decoded bytes,
    // other text stands for itself as the identity, and a blank or absent key gives none.
    struct Case {
        std::string key_member;
        std::optional<std::string> identity;
    } cases[] = {
        {R"(,"key":" c29tZSBrZXkgYnl0ZXM= ")", sha256_id(der)},
        {R"(,"key":" not base64 ")", "not base64"},
        {R"(,"key":"c29tZSBrZXkgYnl0ZXN=")", "c29tZSBrZXkgYnl0ZXN="}, // unused bits set
        {R"(,"key":"c29tZSBrZXkgYnl0ZXM")", "c29tZSBrZXkgYnl0ZXM"},   // padding missing
        {R"(,"key":"   ")", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(ext());
        auto source = m_root.path() / "src";
        std::filesystem::remove_all(source);
        std::filesystem::create_directories(source);
        write_bytes(source / "manifest.json", manifest_json("K", "1", c.key_member));
        auto r = install_folder(source);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->key, c.identity) << c.key_member;
        // A folder has no signature, so even a well-formed key is only a claim.
        EXPECT_FALSE(r->verified) << c.key_member;
    }
}

TEST_F(Install, FoldersAreCopiedWithoutFollowingLinksOrHangingOnPipes)
{
    auto source = m_root.path() / "src";
    // Rebuilds the source and empties the extensions folder, so that each case differs from a
    // valid folder in one thing only.
    auto reset = [&] {
        std::filesystem::remove_all(source);
        std::filesystem::remove_all(ext());
        std::filesystem::create_directories(source / "sub");
        write_bytes(source / "manifest.json", MANIFEST);
        write_bytes(source / "sub" / "a.js", "a");
    };
    reset();
    auto r = install_folder(source);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->key, std::nullopt);
    EXPECT_EQ(read_bytes(ext() / "x" / "sub" / "a.js"), "a");

    reset();
    // The link leads to a readable regular file, so a copy that followed it would succeed and the
    // test would notice.
    std::filesystem::create_symlink("/etc/passwd", source / "sub" / "link");
    EXPECT_EQ(error_of(install_folder(source)), HAS_LINK);
    reset();
    // A pipe without a writer blocks a plain open for reading, so a mistake here would hang the
    // test.
    ASSERT_EQ(::mkfifo((source / "sub" / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(error_of(install_folder(source)), CANT_READ_FOLDER);
    reset();
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sock = (source / "s").string();
    // A socket path has to fit the short sun_path with its final NUL; under a long temporary path
    // this case is skipped. The zeroed address supplies the NUL.
    if (sock.size() < sizeof(addr.sun_path)) {
        std::copy(sock.begin(), sock.end(), addr.sun_path);
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        EXPECT_EQ(error_of(install_folder(source)), CANT_READ_FOLDER);
    }
    ::close(s);
    reset();
    std::filesystem::remove(source / "manifest.json");
    // The copy itself succeeds here, so this covers the cleanup after a failed manifest check.
    EXPECT_EQ(error_of(install_folder(source)), NO_MANIFEST);
    EXPECT_EQ(error_of(install_folder(m_root.path() / "missing")), CANT_READ_FOLDER);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Install, AFolderOfMoreThanFiveThousandEntriesIsRefused)
{
    auto source = m_root.path() / "src";
    std::filesystem::create_directories(source);
    write_bytes(source / "manifest.json", MANIFEST);
    // With the manifest this makes 5,000 entries, the most a folder may have; "one-more" is the
    // 5,001st.
    for (int i = 1; i < 5000; ++i)
        write_bytes(source / std::to_string(i), "");
    EXPECT_TRUE(install_folder(source));
    std::filesystem::remove_all(ext());
    write_bytes(source / "one-more", "");
    EXPECT_EQ(error_of(install_folder(source)), TOO_MANY_FILES);
    // By the time of the refusal thousands of files may already be in staging, and all must be
    // gone.
    EXPECT_TRUE(leftovers().empty());
}

} // namespace
} // namespace ombrix::extensions
