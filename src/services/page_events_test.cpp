#include "services/page_events.h"

#include "services/services_test_fixture.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace ombrix {
namespace {

using testing::ServicesFixture;
using testing::state_with_services;

constexpr std::uint32_t GEN = 4;

class PageEvents : public ::testing::Test {
protected:
    PageEvents() : f(state_with_services({"a"}))
    {
        f.with_record("a", [](ServiceRuntime& r) {
            r.sleep_generation = GEN;
            r.status = ViewState::loading;
        });
        context = {&f.app, "a", GEN, std::make_shared<std::atomic<bool>>(false)};
    }

    void load(platform::PageLoadStage stage, std::string url)
    {
        on_page_load(context, {stage, std::move(url)});
        f.system.sim_loop().run_pending();
    }
    void started(std::string url) { load(platform::PageLoadStage::started, std::move(url)); }
    void finished(std::string url) { load(platform::PageLoadStage::finished, std::move(url)); }

    ServiceRuntime record()
    {
        auto guard = f.shared->lock();
        return f.shared->runtimes.at("a");
    }
    std::string last_status_key(const std::string& key)
    {
        if (f.statuses.empty())
            return "(none)";
        return nlohmann::json::parse(f.statuses.back()).at(key).dump();
    }

    ServicesFixture f;
    PageHandlerContext context;
};

TEST_F(PageEvents, ABlankStartIsIgnoredThenTheServicePageGoesLoadingAndReady)
{
    context.blank_start->store(true);
    f.with_record("a", [](ServiceRuntime& r) { r.status = ViewState::ready; });
    started("about:blank");
    finished("about:blank");
    EXPECT_EQ(record().status, ViewState::ready) << "the blank start changes nothing";
    EXPECT_TRUE(f.statuses.empty());
    EXPECT_TRUE(context.blank_start->load());

    started("https://a.example.com/inbox");
    EXPECT_FALSE(context.blank_start->load());
    EXPECT_EQ(record().status, ViewState::loading);
    EXPECT_EQ(last_status_key("status"), "\"loading\"");
    finished("https://a.example.com/inbox");
    EXPECT_EQ(record().status, ViewState::ready);
    EXPECT_EQ(last_status_key("status"), "\"ready\"");

    // The finished load settled the view, which then stays ready: a view still unsettled shows the state.
    f.finish_background_work();
    f.with_record("a", [](ServiceRuntime& r) { r.settled = false; });
    started("about:blank");
    EXPECT_EQ(record().status, ViewState::loading) << "only the first blank page is the start";
    auto guard = f.shared->lock();
    EXPECT_EQ(f.shared->page_addresses.at("svc-a"), "about:blank");
}

// The chrome keeps its loading sign on the stage until the reveal has put the page there.
TEST_F(PageEvents, TheActiveServicesFirstLoadIsReadyOnlyOnceRevealed)
{
    {
        auto guard = f.shared->lock();
        f.shared->state.active_service = "a";
    }
    started("https://a.example.com/inbox");
    // The reveal waits for the main loop, held here until the load's end has been looked at.
    f.system.sim_loop().stall();
    finished("https://a.example.com/inbox");
    EXPECT_TRUE(record().settled);
    EXPECT_EQ(record().status, ViewState::loading) << "not when the load ends";
    f.system.sim_loop().unstall();
    f.finish_background_work();
    EXPECT_EQ(record().status, ViewState::ready) << "once revealed";
}

TEST_F(PageEvents, AwayFollowsThePageOffTheServiceSiteAndStaysWhileTheErrorPageLoads)
{
    struct Step {
        std::string url;
        bool retry_pending;
        std::optional<Away> away;
    };
    const Away other{"other.org", "other.org", false};
    const Step steps[] = {
        {"https://mail.a.example.com/x", false, std::nullopt},
        {"https://other.org/x", false, other},
        {"data:text/html,error", true, other},
        {"about:blank", true, other},
        {"http://plain.net/", false, Away{"plain.net", "plain.net", true}},
        {"data:text/html,hello", false, Away{"a page with no address", "a page with no address", false}},
        {"https://a.example.com/back", false, std::nullopt},
    };
    for (const auto& s : steps) {
        f.with_record("a", [&](ServiceRuntime& r) { r.retry_pending = s.retry_pending; });
        started(s.url);
        EXPECT_EQ(record().away, s.away) << s.url;
    }
    EXPECT_EQ(last_status_key("away"), "null");
}

TEST_F(PageEvents, EventsOfAnOlderGenerationChangeNothing)
{
    context.generation = GEN - 1;
    started("https://other.org/");
    on_title_changed(context, "(9) Inbox");
    f.system.sim_loop().run_pending();
    EXPECT_FALSE(record().away);
    EXPECT_EQ(record().unread, 0U);
    EXPECT_TRUE(f.statuses.empty());
}

TEST_F(PageEvents, TheTitleGivesTheUnreadCountAndTheMarker)
{
    struct Case {
        std::string title;
        std::uint32_t unread;
        bool attention;
    };
    const Case cases[] = {
        {"(3) Inbox", 3, false},       {"Inbox", 0, false},          {"\u2022 Chat", 0, true},
        {"* Chat", 0, true},           {"\u25CF Chat", 0, true},      {"Inbox (1,234)", 1234, false},
        {"Chat (99+)", 99, false},     {"Mail (beta) (4)", 4, false}, {"[12] Team", 12, false},
        {"(+5) Team", 0, false},       {"(1.5) x", 15, false},       {"(99999999999) x", 4294967295U, false},
    };
    for (const auto& c : cases) {
        f.with_record("a", [](ServiceRuntime& r) {
            r.title_count = 7;
            r.unread = 7;
            r.attention = false;
        });
        on_title_changed(context, c.title);
        auto r = record();
        EXPECT_EQ(r.title, c.title);
        EXPECT_EQ(r.unread, c.unread) << c.title;
        EXPECT_EQ(r.attention, c.attention) << c.title;
    }
}

TEST_F(PageEvents, APageCountWinsOverTheTitle)
{
    f.with_record("a", [](ServiceRuntime& r) { r.page_count = 5; });
    on_title_changed(context, "(3) Inbox");
    EXPECT_EQ(record().unread, 5U);
}

TEST_F(PageEvents, TitlesAreDroppedWhileTheErrorPageShowsAndKeptCountWhileAway)
{
    on_title_changed(context, "(2) Inbox");
    f.with_record("a", [](ServiceRuntime& r) { r.retry_pending = true; });
    on_title_changed(context, "(5) Can't reach the page");
    EXPECT_EQ(record().title, "(2) Inbox");
    EXPECT_EQ(record().unread, 2U);
    EXPECT_FALSE(record().previous_title && record().previous_title->title == "(2) Inbox");

    f.with_record("a", [](ServiceRuntime& r) {
        r.retry_pending = false;
        r.away = Away{"other.org", "other.org", false};
    });
    on_title_changed(context, "(8) Elsewhere");
    EXPECT_EQ(record().title, "(8) Elsewhere");
    EXPECT_EQ(record().unread, 2U) << "away, the title's count is not read";
    ASSERT_TRUE(record().previous_title);
    EXPECT_EQ(record().previous_title->title, "(2) Inbox");
    EXPECT_EQ(record().previous_title->title_count, 2U);
}

TEST_F(PageEvents, ALongTitleKeepsItsFirstCharacters)
{
    std::string title;
    for (int i = 0; i < 1100; ++i)
        title += "\u00e9";
    on_title_changed(context, title);
    EXPECT_EQ(record().title.size(), 1024U * 2);
}

TEST_F(PageEvents, TheErrorPageDetailsLinkOpensDetailsOnlyWhileTheErrorPageIsMeant)
{
    std::vector<std::pair<std::string, std::string>> events;
    f.system.set_emit_observer([&](const std::string& label, std::string_view event, std::string_view payload) {
        if (label == "chrome")
            events.emplace_back(event, payload);
    });
    ViewContext view{&f.app, "a", parse_url("https://a.example.com/"), std::nullopt, false};
    ViewContext popup = view;
    popup.popup = true;
    struct Case {
        const ViewContext* context;
        bool retry_pending;
        std::string url;
        std::size_t events;
    };
    const Case cases[] = {
        {&view, false, "https://ombrix.invalid/details", 0},
        {&popup, true, "https://ombrix.invalid/details", 0},
        {&view, true, "https://ombrix.invalid/elsewhere", 0},
        {&view, true, "https://ombrix.invalid/details", 1},
    };
    for (const auto& c : cases) {
        events.clear();
        f.with_record("a", [&](ServiceRuntime& r) { r.retry_pending = c.retry_pending; });
        EXPECT_FALSE(on_view_navigation(*c.context, c.url)) << "the error page's links never navigate";
        f.system.sim_loop().run_pending();
        EXPECT_EQ(events.size(), c.events) << c.url << " retry " << c.retry_pending << " popup " << c.context->popup;
    }
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0], (std::pair<std::string, std::string>{"open-details", "\"a\""}));
}

TEST_F(PageEvents, TheNavigationFilterLetsOnlyPagesThrough)
{
    ViewContext view{&f.app, "a", parse_url("https://a.example.com/"), std::nullopt, false};
    struct Case {
        std::string url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://a.example.com/", true}, {"http://x.org/", true},   {"about:blank", true},
        {"data:text/html,x", true},       {"blob:https://a.example.com/1", true},
        {"mailto:x@y.z", false},          {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
        {"not a url", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(on_view_navigation(view, c.url), c.allowed) << c.url;
}

TEST(PageSelection, KeepsAtMost64ServicesAnd200Characters)
{
    clear_page_selection(std::nullopt);
    for (int i = 0; i < 64; ++i)
        set_page_selection("s" + std::to_string(i), "text");
    set_page_selection("late", "text");
    EXPECT_FALSE(page_selection("late"));
    set_page_selection("s3", std::string(250, 'x'));
    EXPECT_EQ(page_selection("s3"), std::string(200, 'x'));
    set_page_selection("s3", "");
    EXPECT_FALSE(page_selection("s3"));
    set_page_selection("late", "now");
    EXPECT_EQ(page_selection("late"), "now");
    clear_page_selection(std::nullopt);
    EXPECT_FALSE(page_selection("late"));
}

TEST(PopupTitle, NamesTheOriginAndTheVisibleTitle)
{
    EXPECT_EQ(popup_window_title(parse_url("https://x.org/a"), " Sign in\u200b "), "x.org \u00B7 Sign in");
    EXPECT_EQ(popup_window_title(parse_url("https://x.org/a"), "\u200b"), "x.org");
    EXPECT_EQ(popup_window_title(std::nullopt, ""), "A web page");
}

} // namespace
} // namespace ombrix

namespace ombrix {
namespace {

TEST(PopupHandlers, KeepTheTitleThePageAddressAndTheFocusOfAPopup)
{
    ServicesFixture f(state_with_services({"a"}));
    auto window = f.system.create_window({.label = "popup-a-1", .title = ""});
    ASSERT_TRUE(window);
    ASSERT_TRUE(f.system.create_webview(**window, {.label = "popup-a-1", .url = "https://x.org/"}));
    PopupContext popup{&f.app, "popup-a-1", "a", std::make_shared<std::pair<std::mutex, std::string>>()};

    on_popup_title_changed(popup, "Sign in");
    EXPECT_EQ((*window)->title(), "x.org \u00B7 Sign in");
    on_popup_page_load(popup, {platform::PageLoadStage::started, "https://login.x.org/step"});
    EXPECT_EQ((*window)->title(), "login.x.org \u00B7 Sign in") << "the kept title with the new address";
    {
        auto guard = f.shared->lock();
        EXPECT_EQ(f.shared->page_addresses.at("popup-a-1"), "https://login.x.org/step");
    }

    forget_unfocused_popup("popup-a-1");
    on_popup_window_event(popup, {.kind = platform::WindowEventKind::focus_lost});
    EXPECT_EQ(unfocused_popups(), std::vector<std::string>{"popup-a-1"});
    ASSERT_TRUE((*window)->set_focus());
    on_popup_window_event(popup, {.kind = platform::WindowEventKind::focus_gained});
    EXPECT_TRUE(unfocused_popups().empty());
    f.system.sim_window("popup-a-1")->fire({.kind = platform::WindowEventKind::focus_lost});
    on_popup_window_event(popup, {.kind = platform::WindowEventKind::focus_lost});
    EXPECT_EQ(unfocused_popups(), std::vector<std::string>{"popup-a-1"});

    on_popup_window_event(popup, {.kind = platform::WindowEventKind::destroyed});
    EXPECT_TRUE(unfocused_popups().empty());
    auto guard = f.shared->lock();
    EXPECT_FALSE(f.shared->page_addresses.contains("popup-a-1"));
}

} // namespace
} // namespace ombrix
