/*
 * Checks which selected text ends up in the search items of a service's menu, for the service's
 * own view and for its popups. Each case builds an engine request, sends it through the installed
 * filter of a simulated view and collects the search payloads from the resulting menu.
 */
#include "services/page_menu_setup.h"

#include "services/page_context_menu.h"
#include "services/page_events.h"
#include "services/services_test_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ombrix {
namespace {

using testing::ServicesFixture;
using testing::state_with_services;

// The payloads of the search items of the menu a right click on a selection shows, in a view of service
// "a" whose main page reported "words of the main page" as its selection.
TEST(PageMenuSetup, APopupQuotesItsOwnSelectionNeverTheMainPages)
{
    struct Case {
        const char* name;
        std::string label;
        bool popup;
        std::optional<std::string> engine_selection;
        std::vector<std::string> searched;
    };
    const Case cases[] = {
        {"the page's view, the engine silent", "svc-a", false, std::nullopt, {"words of the main page"}},
        {"the page's view, the engine telling", "svc-a", false, "what the engine saw", {"what the engine saw"}},
        {"a popup, the engine silent", "popup-a-1", true, std::nullopt, {}},
        {"a popup, the engine telling", "popup-a-2", true, "the popup's own words", {"the popup's own words"}},
    };
    ServicesFixture f(state_with_services({"a"}));
    set_page_selection("a", "words of the main page");
    auto main = f.system.window("main");
    ASSERT_TRUE(main);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first two cases share one label, so the second reuses the view and its handler; each
        // popup has a label of its own and gets a new view.
        if (!f.system.webview(c.label)) {
            auto view = f.system.create_webview(*main, {.label = c.label, .url = "https://a.example.com/"});
            ASSERT_TRUE(view);
            install_page_context_menu(f.app, *view, "a", c.popup);
        }
        platform::ContextMenuRequest request;
        // The flag is set in every case while the text may be absent: that is the state in which
        // the filter falls back to the page's report, or for a popup does not.
        request.has_selection = true;
        request.selection = c.engine_selection;
        request.items = {{.name = "copy", .label = "Copy"}};
        std::vector<std::string> searched;
        for (const auto& item : f.system.sim_webview(c.label)->page_context_menu(request))
            if (item.name == OWN_SEARCH)
                searched.push_back(item.payload);
        EXPECT_EQ(searched, c.searched);
    }
    // The reported selection is not held by the fixture, so it is cleared here to keep it from
    // other tests.
    clear_page_selection(std::nullopt);
}

} // namespace
} // namespace ombrix
