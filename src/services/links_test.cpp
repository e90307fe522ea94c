/*
 * Exercises the link routing against a simulated system. The first test calls open_link_in_service
 * directly and reads the service's record afterwards; the second sends whole requests through
 * on_new_window and counts popups and calls to the opener. Each case builds its own fixture, so
 * records, popups, click marks and clock time set in one can't decide the next.
 */
#include "services/links.h"

#include "bridge/notification_clicks.h"
#include "services/popups.h"
#include "services/services_test_fixture.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using testing::ServicesFixture;
using testing::state_with_services;

TEST(OpenLinkInService, AnUnsentDraftOffScreenKeepsItsPageAndTheLinkGoesElsewhere)
{
    struct Case {
        const char* what;
        bool draft;
        bool active;
        bool opens;
    };
    const Case cases[] = {
        {"draft off screen", true, false, false},
        {"draft on screen", true, true, true},
        {"no draft", false, false, true},
    };
    for (const auto& c : cases) {
        ServicesFixture f(state_with_services({"a", "b"}));
        f.with_record("b", [&](ServiceRuntime& r) {
            r.status = ViewState::ready;
            r.url = "https://b.example.com/inbox";
            // The draft is stamped with the current time so that it counts as recent; an old one
            // would not hold the link back.
            if (c.draft)
                r.draft_time = f.system.clock().monotonic();
        });
        {
            auto guard = f.shared->lock();
            // Making "a" the active service is what puts "b" off screen. The first two cases
            // differ in nothing else.
            f.shared->state.active_service = c.active ? "b" : "a";
        }
        ViewContext context{&f.app, "a", parse_url("https://a.example.com/"), {}, false, "svc-a"};
        auto link = parse_url("https://b.example.com/thread/7");
        ASSERT_TRUE(link);
        EXPECT_EQ(open_link_in_service(context, "b", *link, false), c.opens) << c.what;
        // Taken only after the call, which locks the shared state itself. The address is written
        // to the record before any background move starts, so there is no thread to wait for.
        auto guard = f.shared->lock();
        auto* record = runtime_entry(f.shared->runtimes, "b");
        ASSERT_NE(record, nullptr);
        // A refused link leaves the page where it was; an accepted one is where the service goes next.
        EXPECT_EQ(record->url, c.opens ? "https://b.example.com/thread/7" : "https://b.example.com/inbox") << c.what;
    }

    ServicesFixture gone(state_with_services({"a"}));
    ViewContext context{&gone.app, "a", parse_url("https://a.example.com/"), {}, false, "svc-a"};
    // An id that isn't in the service list is declined before a record would be made for it.
    EXPECT_FALSE(open_link_in_service(context, "zz", *parse_url("https://zz.example.com/"), false));
}

// Where a window that service "a" (at a.example.com, open hosts docs.partner.net) asks for goes: its host is
// of another site, so only the open-host rule can make it a popup.
TEST(OwnOpenHosts, CountOnlyOverHttpsForTheExactHostAndOnlyFromTheServicesOwnView)
{
    struct Case {
        const char* what;
        std::vector<std::string> open_hosts;
        std::string url;
        bool from_popup;
        bool popup;
    };
    // Only the first row meets every part of the rule. Each other row breaks one part and must end
    // in the default browser.
    const Case cases[] = {
        {"https, listed host", {"docs.partner.net"}, "https://docs.partner.net/file/1", false, true},
        {"plain http", {"docs.partner.net"}, "http://docs.partner.net/file/1", false, false},
        {"a host below the listed one", {"docs.partner.net"}, "https://www.docs.partner.net/file/1", false, false},
        {"a host above the listed one", {"docs.partner.net"}, "https://partner.net/file/1", false, false},
        {"not listed at all", {}, "https://docs.partner.net/file/1", false, false},
        {"asked from a popup", {"docs.partner.net"}, "https://docs.partner.net/file/1", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServicesFixture f(state_with_services({"a"}));
        {
            auto guard = f.shared->lock();
            f.shared->state.active_service = "a";
            f.shared->state.services[0].open_hosts = c.open_hosts;
        }
        f.with_record("a", [](ServiceRuntime& r) { r.status = ViewState::ready; });
        ViewContext view{&f.app, "a", parse_url("https://a.example.com/"), {}, false, "svc-a"};
        ViewContext context = view;
        if (c.from_popup) {
            // The popup case needs a real popup, because the request is then made under that
            // popup's own view label.
            auto opener = open_popup_window(view, {"about:blank", true, std::nullopt});
            ASSERT_NE(opener, nullptr);
            context.popup = true;
            context.view_label = opener->label();
            // Past the gate's pause after the popup it just opened.
            f.system.sim_clock().advance(std::chrono::seconds(2));
        }
        // Counted after the opener popup exists, so that popup is part of the starting number and
        // not mistaken for a result.
        auto popups = open_popup_count(f.app, "a");
        auto handed_out = f.system.sim_opener().calls().size();
        // Stands in for the user's input, so the request gets past the gesture check and the host
        // rule decides. It is noted after the clock was advanced because a mark counts only
        // briefly, and once per case because a request can use it up.
        note_click_mark("a", f.system.clock().monotonic());
        auto opened = on_new_window(context, {c.url, true, std::nullopt});
        // Queued work is run before the counts are read.
        f.system.sim_loop().run_pending();
        EXPECT_EQ(opened != nullptr, c.popup);
        EXPECT_EQ(open_popup_count(f.app, "a"), popups + (c.popup ? 1U : 0U));
        auto calls = f.system.sim_opener().calls();
        EXPECT_EQ(calls.size(), handed_out + (c.popup ? 0U : 1U)) << "the default browser gets what is no popup";
        // A failed EXPECT_EQ doesn't end the test, so the size is checked again before back() is
        // called on a list that may be empty.
        if (!c.popup && calls.size() > handed_out) {
            EXPECT_EQ(calls.back().address, c.url);
        }
    }
}

} // namespace
} // namespace ombrix
