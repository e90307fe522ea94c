/*
 * Checks which popup declarations manifest_popup accepts against a real temporary folder, and how
 * popup labels are built and taken apart. The first test parses each manifest text and compares
 * the returned page with the expected one, where none means refused. The second works on strings
 * alone, and expects parsing to give back the two ids from which a label was made.
 */
#include "extensions/manifest_popup.h"

#include "extensions/package_test_support.h"
#include "extensions/popup_label.h"

#include <gtest/gtest.h>

namespace ombrix::extensions {
namespace {

TEST(ManifestPopup, OnlyAFileInsideTheFolderIsAPopup)
{
    testing::TempFolder root;
    auto folder = root.path() / "ext";
    std::filesystem::create_directories(folder / "pages");
    std::filesystem::create_directories(root.path() / "outside");
    testing::write_bytes(folder / "popup.html", "p");
    testing::write_bytes(folder / "pages" / "menu.html", "m");
    testing::write_bytes(root.path() / "outside" / "evil.html", "e");
    // A link inside the folder that leads out of it: "link/evil.html" names an existing file and
    // has no ".." piece, so it is the resolved path that gives it away.
    std::filesystem::create_symlink(root.path() / "outside", folder / "link");

    struct Case {
        std::string manifest;
        std::optional<std::string> page;
    };
    // In the raw strings "\\" is a JSON escape for one backslash, the same single character the
    // expected C++ strings hold. The "/x" case shows that a rejected action isn't replaced by a
    // valid page_action. The last page has 253 + 4 = 257 characters, one over
    // MAX_POPUP_PAGE_CHARS.
    const std::vector<Case> cases = {
        {R"({"action":{"default_popup":"popup.html"}})", "popup.html"},
        {R"({"action":{"default_popup":"popup.html?tab=1#top"}})", "popup.html?tab=1#top"},
        {R"({"action":{"default_popup":"pages\\menu.html"}})", "pages\\menu.html"},
        {R"({"action":{"default_popup":"./pages/menu.html"}})", "./pages/menu.html"},
        {R"({"action":{"default_popup":"/popup.html"}})", std::nullopt},
        {R"({"action":{"default_popup":"\\popup.html"}})", std::nullopt},
        {R"({"action":{"default_popup":"pages/../popup.html"}})", std::nullopt},
        {R"({"action":{"default_popup":"..\\ext\\popup.html"}})", std::nullopt},
        {R"({"action":{"default_popup":"C:popup.html"}})", std::nullopt},
        {R"({"action":{"default_popup":"pages"}})", std::nullopt},
        {R"({"action":{"default_popup":"link/evil.html"}})", std::nullopt},
        {R"({"action":{"default_popup":"missing.html"}})", std::nullopt},
        {R"({"action":{"default_popup":"popup.html?x=/../y"}})", "popup.html?x=/../y"},
        {R"({"action":{},"browser_action":{"default_popup":"popup.html"}})", "popup.html"},
        {R"({"action":{"default_popup":""},"page_action":{"default_popup":"popup.html"}})", "popup.html"},
        {R"({"action":"popup.html","browser_action":{"default_popup":"popup.html"}})", "popup.html"},
        {R"({"action":{"default_popup":"/x"},"page_action":{"default_popup":"popup.html"}})", std::nullopt},
        {R"({"browser_action":{"default_popup":7}})", std::nullopt},
        {R"(["popup.html"])", std::nullopt},
        {R"({"action":{"default_popup":")" + std::string(253, 'a') + R"(.htm"}})", std::nullopt},
    };
    for (const auto& c : cases) {
        auto manifest = json::parse(c.manifest);
        ASSERT_TRUE(manifest.has_value()) << c.manifest;
        // The page must come back unchanged, with its query, fragment and leading "./" still in
        // place.
        EXPECT_EQ(manifest_popup(*manifest, folder), c.page) << c.manifest;
    }
}

TEST(PopupLabel, RecognisedByItsUuidTail)
{
    constexpr std::string_view UUID = "0e7c2d6c-7f69-4c55-9d27-0d4b6a1f3e10";
    // The first id, "a-b", contains a dash itself, so the first dash after the prefix can't mark
    // where the second id begins.
    EXPECT_EQ(extension_popup_label("a-b", UUID), "extpop-a-b-0e7c2d6c-7f69-4c55-9d27-0d4b6a1f3e10");
    struct Case {
        std::string label;
        std::optional<std::pair<std::string, std::string>> parts;
    };
    // The last 36 characters must form the UUID, with a dash before them. An empty first id is
    // accepted; refused are a missing dash before the UUID, a "z" among its hex digits, an
    // underscore in place of a dash, another prefix and a tail that is too short.
    const std::vector<Case> cases = {
        {"extpop-a-b-0e7c2d6c-7f69-4c55-9d27-0d4b6a1f3e10", std::pair<std::string, std::string>{"a-b", std::string(UUID)}},
        {"extpop--0e7c2d6c-7f69-4c55-9d27-0d4b6a1f3e10", std::pair<std::string, std::string>{"", std::string(UUID)}},
        {"extpop-a0e7c2d6c-7f69-4c55-9d27-0d4b6a1f3e10", std::nullopt},
        {"extpop-a-0e7c2d6c-7f69-4c55-9d27-0d4b6a1f3e1z", std::nullopt},
        {"extpop-a-0e7c2d6c_7f69-4c55-9d27-0d4b6a1f3e10", std::nullopt},
        {"popup-a-0e7c2d6c-7f69-4c55-9d27-0d4b6a1f3e10", std::nullopt},
        {"extpop-a-1", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parts = parse_extension_popup_label(c.label);
        // Stops the test on a mismatch, since the comparisons below read c.parts whenever the
        // parsed parts exist.
        ASSERT_EQ(parts.has_value(), c.parts.has_value()) << c.label;
        if (parts) {
            EXPECT_EQ(parts->service_id, c.parts->first) << c.label;
            EXPECT_EQ(parts->extension_id, c.parts->second) << c.label;
        }
    }
}

} // namespace
} // namespace ombrix::extensions
