/*
 * Checks how installs are matched, recorded, refused and removed, working on an AppState built in
 * memory with no files or browser. The two helpers make filled-in records and services, and each
 * test passes them to matching_record, record_install or take_extension and then inspects both the
 * result and the state. Packages are written as name, version, optional key and, where it matters,
 * whether they are verified.
 */
#include "extensions/installed_list.h"

#include <gtest/gtest.h>

namespace ombrix::extensions {
namespace {

// The browser id and the install time of 5 are there so that a test can see an update clear the
// one and replace the other.
Extension record(std::string id, std::string name, std::optional<std::string> key, std::string folder)
{
    Extension e;
    e.id = std::move(id);
    e.name = std::move(name);
    e.version = "1";
    e.key = std::move(key);
    e.folder = std::move(folder);
    e.wv_id = "browser-id";
    e.added = 5;
    return e;
}

Service service(std::string id, std::vector<std::string> extensions)
{
    Service s;
    s.id = std::move(id);
    s.extensions = std::move(extensions);
    return s;
}

TEST(InstalledList, AReinstallIsFoundByIdentityOrBetweenTwoWithoutOneByName)
{
    // "Renamed" with k1 finds e1 although the name differs, while "Keyed" with k2 finds nothing
    // although the name is equal. "plain" misses "Plain" because names are compared exactly.
    struct Case {
        InstalledPackage package;
        std::optional<std::string> matched; // the record's id
    } cases[] = {
        {{"Renamed", "2", "k1"}, "e1"},
        {{"Keyed", "2", "k2"}, std::nullopt},
        {{"Plain", "2", std::nullopt}, "e2"},
        {{"Keyed", "2", std::nullopt}, std::nullopt}, // a name alone never finds a record with an identity
        {{"Plain", "2", "k3"}, std::nullopt},         // nor does an identity find one without
        {{"plain", "2", std::nullopt}, std::nullopt},
    };
    for (auto& c : cases) {
        // The list has one record with a key and one without, so each package meets both branches
        // of the comparison.
        std::vector<Extension> list{record("e1", "Keyed", "k1", "f1"), record("e2", "Plain", std::nullopt, "f2")};
        Extension* found = matching_record(list, c.package);
        EXPECT_EQ(found ? std::optional<std::string>(found->id) : std::nullopt, c.matched) << c.package.name;
    }
}

TEST(InstalledList, AnUpdateKeepsTheIdAndMarksTheServicesThatRunIt)
{
    AppState state;
    // Services a and c have e1 on, c as its second entry, and b has nothing on; the expected
    // re-installation list is therefore a, c.
    state.services = {service("a", {"e1"}), service("b", {}), service("c", {"e2", "e1"})};
    state.settings.extensions = {record("e1", "Keyed", "k1", "f1"), record("e2", "Plain", std::nullopt, "f2")};
    // A value the install code knows nothing about; it survives because the record is updated in
    // place rather than replaced.
    state.settings.extensions[0].extra["custom"] = 1;
    // The package matches e1 by its key k1, so the id from the callback must not show up in the
    // result.
    auto done = record_install(state, {"New name", "2.0", "k1"}, "f9", 77, [] { return std::string("unused"); });
    ASSERT_TRUE(done);
    EXPECT_EQ(done->id, "e1");
    EXPECT_EQ(done->replaced_folder, "f1");
    const auto& e = state.settings.extensions[0];
    EXPECT_EQ(std::tie(e.id, e.name, e.version, e.folder, e.added), std::make_tuple("e1", "New name", "2.0", "f9", 77));
    EXPECT_EQ(e.key, "k1");
    EXPECT_EQ(e.wv_id, std::nullopt);
    EXPECT_EQ(e.reinstall, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(e.extra.count("custom"), 1U);
}

TEST(InstalledList, TwentyAreTheMostButAnUpdateOfOneOfThemStillInstalls)
{
    // Fills the list with e0 to e19, named N0 to N19 and without keys, which is exactly
    // MAX_EXTENSIONS.
    AppState state;
    for (int i = 0; i < 20; ++i)
        state.settings.extensions.push_back(record("e" + std::to_string(i), "N" + std::to_string(i), std::nullopt, "f"));
    auto refused = record_install(state, {"New", "1", std::nullopt}, "g", 1, [] { return std::string("x"); });
    EXPECT_EQ(refused.error(), "Ombrix holds at most 20 extensions: remove one first");
    EXPECT_EQ(state.settings.extensions.size(), 20U);
    // N3 matches an existing record by name, so nothing is appended and the limit doesn't apply.
    EXPECT_TRUE(record_install(state, {"N3", "2", std::nullopt}, "g", 1, [] { return std::string("x"); }));

    // With 19 records left, a new one fits again and takes its id from the callback.
    state.settings.extensions.pop_back();
    auto added = record_install(state, {"New", "1", "key"}, "g", 9, [] { return std::string("fresh"); });
    ASSERT_TRUE(added);
    EXPECT_EQ(added->replaced_folder, std::nullopt);
    const auto& e = state.settings.extensions.back();
    EXPECT_EQ(std::tie(e.id, e.name, e.folder, e.added), std::make_tuple("fresh", "New", "g", 9));
    // A new record starts with no browser id and no services to re-install in, unlike an updated
    // one, where these have to be reset.
    EXPECT_EQ(e.wv_id, std::nullopt);
    EXPECT_TRUE(e.reinstall.empty());
}

// A folder's identity is whatever its manifest claims: it may update a record that a folder made, never one
// that a signed package proved. A signed package may take over either.
TEST(InstalledList, OnlyASignedPackageUpdatesAnExtensionASignedPackageInstalled)
{
    // The four pairings of a signed or unsigned record with a signed or unsigned package. All
    // share the key k1, so the record always matches and the outcome depends on the signatures
    // alone.
    struct Case {
        const char* what;
        bool record_signed;
        bool package_signed;
        bool updates;
        bool signed_after;
    } cases[] = {
        {"folder over package", true, false, false, true},
        {"package over package", true, true, true, true},
        {"package over folder", false, true, true, true},
        {"folder over folder", false, false, true, false},
    };
    for (const auto& c : cases) {
        AppState state;
        state.settings.extensions = {record("e1", "Keyed", "k1", "f1")};
        if (c.record_signed)
            state.settings.extensions[0].extra["verified"] = true;
        // A full copy, so that a refusal can be shown to leave every compared field of the record
        // as it was.
        const Extension before = state.settings.extensions[0];
        auto done = record_install(state, {"Keyed", "2", "k1", c.package_signed}, "f9", 77,
                                   [] { return std::string("new"); });
        // Neither outcome may append: a refused folder must not slip in as a second record with
        // the same key.
        ASSERT_EQ(state.settings.extensions.size(), 1U) << c.what;
        const Extension& after = state.settings.extensions[0];
        if (c.updates) {
            ASSERT_TRUE(done) << c.what;
            EXPECT_EQ(done->id, "e1") << c.what;
            EXPECT_EQ(after.folder, "f9") << c.what;
        } else {
            EXPECT_EQ(done, std::unexpected(std::string(SIGNED_ONLY))) << c.what;
            EXPECT_EQ(after, before) << c.what;
        }
        // Package over folder gains the mark, and folder over folder stays without it.
        EXPECT_EQ(after.extra.contains("verified"), c.signed_after) << c.what;
    }
    // The same rule for new records: the keys k1 and k2 differ, so both installs append, and the
    // mark comes from the signed one alone.
    AppState state;
    ASSERT_TRUE(record_install(state, {"Signed", "1", "k1", true}, "f1", 1, [] { return std::string("s"); }));
    ASSERT_TRUE(record_install(state, {"Folder", "1", "k2", false}, "f2", 1, [] { return std::string("u"); }));
    EXPECT_EQ(state.settings.extensions[0].extra.at("verified"), true);
    EXPECT_FALSE(state.settings.extensions[1].extra.contains("verified"));
}

TEST(InstalledList, TakingARecordOutTakesItsIdOutOfEveryService)
{
    AppState state;
    // Service a lists e1 twice: both entries must go, yet a must appear once among the removed
    // services.
    state.services = {service("a", {"e1", "e2", "e1"}), service("b", {"e2"}), service("c", {"e1"})};
    state.settings.extensions = {record("e1", "One", std::nullopt, "f1"), record("e2", "Two", std::nullopt, "f2")};
    auto removed = take_extension(state, "e1");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->record.folder, "f1");
    EXPECT_EQ(removed->services, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(state.services[0].extensions, std::vector<std::string>{"e2"});
    EXPECT_TRUE(state.services[2].extensions.empty());
    EXPECT_EQ(state.settings.extensions.size(), 1U);
    // The record is already gone, so a second removal finds nothing and returns none.
    EXPECT_FALSE(take_extension(state, "e1"));
}

} // namespace
} // namespace ombrix::extensions
