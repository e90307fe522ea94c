/*
 * Checks the import rules without any files or state: the count limits through a table of before
 * and after counts, the CSS scan through sample texts, and the summary walk through four services
 * that share one cursor. The calls in the walk test depend on each other, since each continues
 * where the last one stopped.
 */
#include "state/import_limits.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

TEST(CheckImportLimits, RaisingACountPastItsLimitIsRefused)
{
    struct Case {
        std::size_t services_now, workspaces_now, services_after, workspaces_after;
        bool ok;
    };
    // The rows cover reaching a limit exactly, passing it by one, and starting above it and then
    // shrinking, staying or growing. Services and workspaces are varied separately to show that
    // either one alone can cause the refusal.
    const Case cases[] = {
        {0, 0, 2000, 500, true},
        {0, 0, 2001, 0, false},
        {2000, 0, 2001, 0, false},
        {2500, 0, 2001, 0, true},
        {2500, 0, 2500, 0, true},
        {2500, 0, 2501, 0, false},
        {0, 0, 0, 501, false},
        {0, 600, 0, 501, true},
        {0, 600, 0, 600, true},
        {2500, 600, 2500, 600, true},
        {0, 600, 0, 601, false},
    };
    for (const auto& c : cases) {
        auto result = check_import_limits(c.services_now, c.workspaces_now, c.services_after, c.workspaces_after);
        EXPECT_EQ(result.has_value(), c.ok) << c.services_now << " " << c.services_after << " "
                                            << c.workspaces_now << " " << c.workspaces_after;
        // The message names both limits whichever one was passed, so one expected text serves all
        // refused rows.
        if (!result) {
            EXPECT_EQ(result.error(), "With that file Ombrix would hold more than it supports (2000 services, 500 "
                                      "workspaces). Remove some first.");
        }
    }
}

TEST(CssFetches, AnythingThatCanLoadFromElsewhere)
{
    EXPECT_FALSE(css_fetches("a { color: red }"));
    EXPECT_FALSE(css_fetches(""));
    // The samples mix upper and lower case to exercise the lowering. The last one holds no plain
    // "url(": \72 is the CSS escape for the letter r, and the backslash alone gives it away.
    for (const char* css : {"a { background: URL(x.png) }", "@font-face { src(x) }", "@IMPORT 'x.css';",
                            "a { background: image-set('a.png' 1x) }", "a { background: u\\72l(x) }"})
        EXPECT_TRUE(css_fetches(css)) << css;
}

TEST(NextNewServiceSummary, DescribesOnlyServicesNotPresent)
{
    std::vector<Service> services(4);
    services[0].id = "kept";
    services[1].id = "new-1";
    services[1].name = "Chat";
    services[1].url = "https://Chat.Example.com:8443/app";
    services[1].css = "a{background:url(x)}";
    services[1].script = "go()";
    services[1].script_off = true;
    services[1].user_agent = "Agent";
    services[1].open_hosts = {"docs.example.com"};
    // A second present id between the two new ones makes the walk skip in the middle as well as at
    // the start.
    services[2].id = "kept";
    services[3].id = "new-2";
    services[3].name = "Odd";
    services[3].url = "not an address";

    const std::set<std::string, std::less<>> present = {"kept"};
    std::size_t cursor = 0;
    auto first = next_new_service_summary(services, cursor, present);
    ASSERT_TRUE(first);
    ImportServiceSummary want;
    want.name = "Chat";
    // The host is expected in lower case and without the port 8443.
    want.host = "chat.example.com";
    // Sizes are byte counts of the texts above: 20 for the CSS and 4 for "go()".
    want.css_size = 20;
    want.css_fetches = true;
    want.script_size = 4;
    want.script_off = true;
    want.user_agent = "Agent";
    want.open_hosts = {"docs.example.com"};
    EXPECT_EQ(*first, want);

    // The cursor stands at 2 here, so this call skips the service at index 2 and returns the one
    // at index 3. Its address has no host, which leaves the field empty but does not drop the
    // service.
    auto second = next_new_service_summary(services, cursor, present);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name, "Odd");
    EXPECT_FALSE(second->host);
    EXPECT_FALSE(second->css_size);
    EXPECT_FALSE(second->css_fetches);
    EXPECT_FALSE(second->script_size);

    // The cursor has reached 4, the number of services, so the walk is over.
    EXPECT_FALSE(next_new_service_summary(services, cursor, present));
}

} // namespace
} // namespace ombrix
