// Every service page runs the page script and its fragments as classic scripts: the checker that guards the
// user's own script must take them, or it would refuse real code of the kind pages carry.

#include "base/script_whole.h"
#include "bridge/page_script.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

TEST(PageScriptWhole, TheBuiltScriptAndItsFragmentsAreWhole)
{
    const std::pair<const char*, std::string_view> scripts[] = {
        {"page script", bridge::built_page_script()},
        {"defer fragment", bridge::defer_fragment()},
        {"pick selector fragment", bridge::pick_selector_fragment()},
        {"own dark fragment", bridge::own_dark_fragment()},
    };
    for (const auto& [what, text] : scripts) {
        auto whole = check_script_whole(text);
        EXPECT_TRUE(whole) << what << ": " << (whole ? "" : whole.error());
    }
    EXPECT_GT(bridge::built_page_script().size(), 1000u);
}

} // namespace
} // namespace ombrix
