// What a service page's own view reports on the desktop backend reaches the core's live record: an address
// moved by the page's script and the history after going back. (Audio is not here: the engine lets a page
// play sound only after a gesture of the user, which no test input produces under Xvfb.)

#include "core_desktop_fixture.h"
#include "services/runtime_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ombrix {
namespace {

using platform::gtk::testing::run_until;

// Moves its own address once loaded, so that the history has a step to go back to.
constexpr std::string_view MOVING_PAGE = R"html(<!doctype html><html><head><script>
addEventListener('load', () => setTimeout(() => history.pushState({}, '', '/moved?step=2'), 50));
</script></head><body>moving</body></html>)html";

class PageReports : public testing::CoreDesktopTest {
protected:
    void SetUp() override
    {
        m_server.pages["/moving"] = std::string(MOVING_PAGE);
        m_server.pages["/moved"] = std::string(MOVING_PAGE);
        start_core({{"a", "/moving"}});
    }

    ServiceRuntime record(const std::string& id)
    {
        auto guard = m_app->shared().lock();
        return m_app->shared().runtimes.at(id);
    }
};

TEST_F(PageReports, ThePagesOwnAddressMoveAndGoingBackReachTheRecord)
{
    open("a");
    const std::string moved = m_server.url("/moved?step=2");
    ASSERT_TRUE(record_becomes("a", [&](const ServiceRuntime& r) { return r.url == moved; })) << record("a").url;
    EXPECT_TRUE(record("a").can_back);
    EXPECT_FALSE(record("a").can_forward);

    auto view = service_webview(*m_app, "a");
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->go_back());
    const std::string first = m_server.url("/moving");
    ASSERT_TRUE(record_becomes("a", [&](const ServiceRuntime& r) { return r.url == first && r.can_forward; }))
        << record("a").url;
    EXPECT_FALSE(record("a").can_back);
}

} // namespace
} // namespace ombrix
