#include "services/links.h"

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
            if (c.draft)
                r.draft_time = f.system.clock().monotonic();
        });
        {
            auto guard = f.shared->lock();
            f.shared->state.active_service = c.active ? "b" : "a";
        }
        ViewContext context{&f.app, "a", parse_url("https://a.example.com/"), {}, false, "svc-a"};
        auto link = parse_url("https://b.example.com/thread/7");
        ASSERT_TRUE(link);
        EXPECT_EQ(open_link_in_service(context, "b", *link, false), c.opens) << c.what;
        auto guard = f.shared->lock();
        auto* record = runtime_entry(f.shared->runtimes, "b");
        ASSERT_NE(record, nullptr);
        // A refused link leaves the page where it was; an accepted one is where the service goes next.
        EXPECT_EQ(record->url, c.opens ? "https://b.example.com/thread/7" : "https://b.example.com/inbox") << c.what;
    }

    ServicesFixture gone(state_with_services({"a"}));
    ViewContext context{&gone.app, "a", parse_url("https://a.example.com/"), {}, false, "svc-a"};
    EXPECT_FALSE(open_link_in_service(context, "zz", *parse_url("https://zz.example.com/"), false));
}

} // namespace
} // namespace ombrix
