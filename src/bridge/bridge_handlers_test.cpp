#include "bridge/bridge_handlers.h"

#include "bridge/bridge_test_fixture.h"
#include "services/page_events.h"
#include "services/runtime_records.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::bridge {
namespace {

using namespace std::chrono_literals;
using testing::BridgeFixture;
using testing::test_service;

const std::string MAIL = "https://mail.example.com/";

struct AwayCase {
    const char* what;
    std::optional<std::string> recorded;
    std::optional<std::string> current;
    std::optional<std::string> label;
};

class AwayLabel : public ::testing::TestWithParam<AwayCase> {};

TEST_P(AwayLabel, NamesWhereThePageIsWhenItLeftItsSite)
{
    const auto& c = GetParam();
    EXPECT_EQ(away_label(MAIL, c.recorded, c.current), c.label) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AwayLabel,
    ::testing::Values(
        AwayCase{"both on the site", "https://mail.example.com/inbox", "https://www.example.com/", std::nullopt},
        AwayCase{"no addresses", std::nullopt, std::nullopt, std::nullopt},
        AwayCase{"the current one left", MAIL, "https://login.other.net/x", "login.other.net"},
        AwayCase{"the recorded one decides first", "https://a.other.net/", "https://b.other.org/", "a.other.net"},
        AwayCase{"a blob counts as the address inside", std::nullopt, "blob:https://files.other.net/1-2",
                 "files.other.net"},
        AwayCase{"a blob of the site is on it", std::nullopt, "blob:https://mail.example.com/1-2", std::nullopt},
        AwayCase{"no host", std::nullopt, "about:blank", "a page with no address"},
        AwayCase{"not an address", "::", std::nullopt, "a page with no address"},
        AwayCase{"plain http of an https site", std::nullopt, "http://mail.example.com/", "mail.example.com"}));

TEST(PngDataUrl, TakesOnlyBase64PngsUpToTheLimit)
{
    auto of_size = [](std::size_t n) { return std::string(PNG_DATA_PREFIX) + std::string(n - PNG_DATA_PREFIX.size(), 'A'); };
    EXPECT_FALSE(is_png_data_url(PNG_DATA_PREFIX)) << "the bare prefix";
    EXPECT_TRUE(is_png_data_url(of_size(23)));
    EXPECT_TRUE(is_png_data_url(of_size(16'384)));
    EXPECT_FALSE(is_png_data_url(of_size(16'385)));
    EXPECT_TRUE(is_png_data_url("data:image/png;base64,iVBO+/=="));
    EXPECT_FALSE(is_png_data_url("data:image/png;base64,iVBO\"><script>"));
    EXPECT_FALSE(is_png_data_url("data:image/svg+xml;base64,PHN2Zz4="));
    EXPECT_FALSE(is_png_data_url("https://mail.example.com/favicon.png"));
}

AppState mail_state()
{
    AppState state;
    state.services.push_back(test_service("mail", "Mail"));
    return state;
}

ServiceRuntime& awake(BridgeFixture& f, const std::string& id)
{
    auto& record = runtime_entry_or_insert(f.shared->runtimes, id, f.now());
    record.status = ViewState::ready;
    return record;
}

TEST(StoreFavicon, StoresANewIconOfAnAwakePageAtMostOnceASecond)
{
    BridgeFixture f(mail_state());
    auto t0 = f.now();
    const std::string one = std::string(PNG_DATA_PREFIX) + "AAAA";
    const std::string two = std::string(PNG_DATA_PREFIX) + "BBBB";
    EXPECT_FALSE(store_favicon(*f.shared, "mail", one, t0)) << "no live record";
    auto& record = awake(f, "mail");
    record.status = ViewState::hibernated;
    EXPECT_FALSE(store_favicon(*f.shared, "mail", one, t0)) << "asleep";
    record.status = ViewState::ready;
    EXPECT_TRUE(store_favicon(*f.shared, "mail", one, t0));
    EXPECT_FALSE(store_favicon(*f.shared, "mail", two, t0 + 500ms)) << "half a second later";
    EXPECT_FALSE(store_favicon(*f.shared, "mail", one, t0 + 2s)) << "the same icon again";
    EXPECT_TRUE(store_favicon(*f.shared, "mail", two, t0 + 1s));
    EXPECT_EQ(record.favicon, two);
    EXPECT_EQ(record.favicon_time, t0 + 1s);
}

TEST(StorePageUnread, CutsTheCountAndLetsTheTitleCountShowBeneathNothing)
{
    BridgeFixture f(mail_state());
    auto& record = awake(f, "mail");
    record.title_count = 4;
    struct Step {
        std::optional<std::uint32_t> n;
        bool changed;
        std::uint32_t shown;
    };
    for (auto [n, changed, shown] : {Step{123'456, true, 99'999}, Step{99'999, false, 99'999},
                                     Step{0, true, 4}, Step{7, true, 7}, Step{std::nullopt, true, 4}}) {
        EXPECT_EQ(store_page_unread(*f.shared, "mail", n), changed) << n.value_or(-1);
        EXPECT_EQ(record.unread, shown) << n.value_or(-1);
    }
    EXPECT_EQ(record.page_count, std::nullopt);
}

TEST(PickAnswers, OnlyAnAnswerInTimeForTheServiceOfThePickCounts)
{
    BridgeFixture f(mail_state());
    auto t0 = f.now();
    struct Case {
        const char* what;
        std::optional<PendingPick> pick;
        const char* from;
        platform::Clock::Duration after;
        bool accepted;
        bool pick_left;
    };
    const Case cases[] = {
        {"no pick", std::nullopt, "mail", 0s, false, false},
        {"in time", PendingPick{"mail", t0 + 10s}, "mail", 9s, true, false},
        {"at the deadline", PendingPick{"mail", t0 + 10s}, "mail", 10s, false, false},
        {"a second late", PendingPick{"mail", t0 + 10s}, "mail", 11s, false, false},
        {"another service's pick under way", PendingPick{"chat", t0 + 10s}, "mail", 5s, false, true},
        {"another service's lapsed pick", PendingPick{"chat", t0 + 10s}, "mail", 10s, false, false},
    };
    for (const auto& c : cases) {
        f.shared->pending_pick = c.pick;
        EXPECT_EQ(take_pick_answer(*f.shared, c.from, t0 + c.after), c.accepted) << c.what;
        EXPECT_EQ(f.shared->pending_pick.has_value(), c.pick_left) << c.what;
    }
}

TEST(PillActions, EachSlotKeepsItsPaceAndTheIntroductionIsGivenOnceOnScreen)
{
    BridgeFixture f(mail_state());
    auto& record = awake(f, "mail");
    auto t0 = f.now();
    auto accepted = [&](PillAction a, platform::Clock::Duration at, bool on_screen = true) {
        return accept_pill_action(record, a, on_screen, t0 + at).accepted;
    };
    EXPECT_TRUE(accepted(PillAction::hello, 0ms, false));
    EXPECT_FALSE(record.hello) << "off screen no introduction is given";
    EXPECT_FALSE(accepted(PillAction::hello, 100ms)) << "two hellos 100 ms apart";
    auto intro = accept_pill_action(record, PillAction::hello, true, t0 + 200ms);
    EXPECT_TRUE(intro.accepted);
    EXPECT_TRUE(intro.intro);
    EXPECT_FALSE(accept_pill_action(record, PillAction::hello, true, t0 + 400ms).intro) << "only once";

    EXPECT_TRUE(accepted(PillAction::home, 0ms));
    EXPECT_FALSE(accepted(PillAction::downloads, 299ms)) << "home and downloads share a slot";
    EXPECT_TRUE(accepted(PillAction::downloads, 300ms));
    EXPECT_TRUE(accepted(PillAction::browser, 300ms)) << "the browser has a slot of its own";
    EXPECT_FALSE(accepted(PillAction::browser, 2299ms));
    EXPECT_TRUE(accepted(PillAction::browser, 2300ms));

    EXPECT_EQ(pill_action("hello"), PillAction::hello);
    EXPECT_EQ(pill_action("Hello"), std::nullopt);
    EXPECT_EQ(pill_action("reload"), std::nullopt);
}

TEST(ScriptErrorName, KeepsOnlyShortNamesOfAsciiLetters)
{
    EXPECT_EQ(script_error_name("TypeError"), "TypeError");
    EXPECT_EQ(script_error_name("Error2"), "Error") << "a digit";
    EXPECT_EQ(script_error_name(""), "Error");
    EXPECT_EQ(script_error_name(std::string(40, 'a')), std::string(40, 'a'));
    EXPECT_EQ(script_error_name(std::string(41, 'a')), "Error");
    EXPECT_EQ(script_error_name("Err\u00f6r"), "Error");
    EXPECT_EQ(script_error_name("user script: x in svc-a"), "Error");
}

PageSender sender_of(const std::string& id)
{
    return PageSender{"svc-" + id, id, "https://" + id + ".example.com", std::nullopt, "https://" + id + ".example.com/",
                      std::nullopt, std::nullopt};
}

TEST(HandleSelection, APrivateServiceForgetsTheSelectionInsteadOfKeepingIt)
{
    AppState state = mail_state();
    state.services.push_back(test_service("vault", "Vault"));
    state.services.back().is_private = true;
    BridgeFixture f(std::move(state));
    handle_selection(f.app, sender_of("mail"), Selection{"a reply"});
    EXPECT_EQ(page_selection("mail"), std::optional<std::string>("a reply"));
    set_page_selection("vault", "left from before");
    handle_selection(f.app, sender_of("vault"), Selection{"a secret"});
    EXPECT_EQ(page_selection("vault"), std::nullopt);
    handle_selection(f.app, sender_of("gone"), Selection{"x"});
    EXPECT_EQ(page_selection("gone"), std::nullopt) << "a missing service counts as private";
    clear_page_selection(std::nullopt);
}

TEST(HandleCaps, PasskeysFollowTheLastReportAndACallServiceWithoutWebRtcOffersTheBrowser)
{
    AppState state = mail_state();
    state.services.push_back(test_service("meet", "Meet"));
    state.services.back().recipe_id = "googlemeet";
    BridgeFixture f(std::move(state));
    awake(f, "mail");
    awake(f, "meet");
    set_passkey_support(std::nullopt);
    handle_caps(f.app, sender_of("mail"), Caps{false, true});
    EXPECT_EQ(passkey_support(), std::optional<bool>(true));
    handle_caps(f.app, sender_of("mail"), Caps{false, std::nullopt});
    EXPECT_EQ(passkey_support(), std::optional<bool>(true)) << "no pk leaves it";
    handle_caps(f.app, sender_of("mail"), Caps{false, false});
    EXPECT_EQ(passkey_support(), std::optional<bool>(false));
    EXPECT_FALSE(f.shared->runtimes.at("mail").no_calls) << "not a service for calls";

    handle_caps(f.app, sender_of("meet"), Caps{false, std::nullopt});
    EXPECT_TRUE(f.shared->runtimes.at("meet").no_calls);
    handle_caps(f.app, sender_of("meet"), Caps{true, std::nullopt});
    EXPECT_FALSE(f.shared->runtimes.at("meet").no_calls);
    set_passkey_support(std::nullopt);
}

} // namespace
} // namespace ombrix::bridge
