/*
 * Tests toast numbering, the registry, posting and clicks, first on bare structures and then
 * through a simulated system that keeps the shown toasts and the clipboard. The tests that post
 * toasts share the process-wide registry, so it is emptied before and after each of them. Their
 * notify helper stores the live code first, because post_page_toast gives a copy button only for a
 * code that is already live. Click tests need the handler registered beforehand and the simulated
 * loop run afterwards, as copying is a posted task.
 */
#include "bridge/posted_toasts.h"

#include "bridge/bridge_test_fixture.h"
#include "bridge/live_code.h"
#include "bridge/notify_icon.h"
#include "bridge/page_toast.h"
#include "services/service_runtime.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ombrix {
namespace {

using testing::BridgeFixture;
using testing::test_service;

TEST(ToastNumbers, AReusedTagKeepsItsNumberAndTheNewPageNumber)
{
    ServiceRuntime runtime;
    EXPECT_EQ(note_toast_tag(runtime, "chat-1", 7, 41), std::make_pair(7u, false));
    EXPECT_EQ(note_toast_tag(runtime, "chat-2", 8, std::nullopt), std::make_pair(8u, false));
    // The offered number 9 goes unused: the tag is known, so its first number 7 comes back
    // together with true.
    EXPECT_EQ(note_toast_tag(runtime, "chat-1", 9, 42), std::make_pair(7u, true));
    ASSERT_EQ(runtime.live_notifications.size(), 2u);
    // The page number 42 has replaced 41 instead of joining it.
    EXPECT_EQ(runtime.live_notifications[0].page_numbers, (std::vector<std::uint32_t>{42}));
}

TEST(ToastNumbers, AServiceKeepsItsLatestFiftyNumbersAndFiftyTags)
{
    ServiceRuntime runtime;
    for (std::uint32_t n = 1; n <= 60; ++n) {
        note_toast_number(runtime, n);
        note_toast_number(runtime, n); // once only
        (void)note_toast_tag(runtime, "t" + std::to_string(n), n, std::nullopt);
    }
    // Numbers 1 to 60 through a list of 50 leave 11 to 60. If the repeated call counted too, each
    // number would take two places and the front would be 36.
    ASSERT_EQ(runtime.pending_notification_ids.size(), 50u);
    EXPECT_EQ(runtime.pending_notification_ids.front(), 11u);
    EXPECT_EQ(runtime.pending_notification_ids.back(), 60u);
    ASSERT_EQ(runtime.live_notifications.size(), 50u);
    EXPECT_EQ(runtime.live_notifications.front().tag, "t11");
    // a tag that fell out starts afresh
    EXPECT_EQ(note_toast_tag(runtime, "t1", 61, std::nullopt), std::make_pair(61u, false));
}

TEST(ToastNumbers, TheCounterCountsUpFromOne)
{
    auto first = next_toast_number();
    // Other tests in the same process may have drawn numbers already, so only a lower bound and
    // the step of one can be checked.
    EXPECT_GE(first, 1u);
    EXPECT_EQ(next_toast_number(), first + 1);
}

TEST(PostedToastRegistry, The201stToastDropsTheFirst)
{
    PostedToasts registry;
    for (std::int64_t n = 1; n <= 201; ++n)
        registry.remember({n, std::to_string(n), {}});
    auto keys = registry.keys();
    ASSERT_EQ(keys.size(), 200u);
    // Keys 1 to 201 were added; the last one pushed out key 1, so 2 is now the oldest.
    EXPECT_EQ(keys.front(), 2);
    EXPECT_FALSE(registry.find_tag("1"));
    registry.forget_numbers({5, 7});
    registry.forget_key(NO_SERVICE_KEY);
    // Two of the 200 went by number; forgetting NO_SERVICE_KEY removed nothing, as no toast here
    // was remembered under it.
    EXPECT_EQ(registry.keys().size(), 198u);
    EXPECT_FALSE(registry.find_tag("5"));
    EXPECT_TRUE(registry.find_tag("6"));
}

// The mail service comes first, which lets a later test reach it as services[0].
AppState mail_state()
{
    AppState state;
    state.services = {test_service("mail", "Mail"), test_service("chat", "Chat")};
    return state;
}

// Raw and shown texts are the same here, so a code in the body is both found and displayed.
// Without a tag, each toast gets a number of its own.
PageToast page_toast(std::string title, std::string body, std::optional<std::string> tag = std::nullopt)
{
    PageToast t;
    t.service_id = "mail";
    t.raw_title = t.title = std::move(title);
    t.raw_body = t.body = std::move(body);
    t.tag = std::move(tag);
    t.page_number = 3;
    return t;
}

class PostedToastsTest : public ::testing::Test {
protected:
    // The registry is a static that outlives the single test, and leftovers would upset the tests
    // that count its keys.
    void SetUp() override { posted_toasts().forget_all(); }
    void TearDown() override { posted_toasts().forget_all(); }
    // The page notification as the bridge shows it: the code is kept first, then the toast posted.
    void notify(BridgeFixture& f, const PageToast& t)
    {
        {
            // The inner scope ends the lock before post_page_toast, which takes the state lock
            // itself and is to be called without it.
            auto guard = f.shared->lock();
            (void)note_one_time_code(*f.shared, t.service_id, t.raw_title, t.raw_body, f.now());
        }
        post_page_toast(f.app, t);
    }
};

TEST_F(PostedToastsTest, ACodeToastCarriesTheCopyButtonTheIconAndTheHeader)
{
    BridgeFixture f(mail_state());
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 1, 2};
    ASSERT_TRUE(set_notify_icon(f.app, "mail", png));
    notify(f, page_toast("Sign-in", "Your verification code is 123456"));
    notify(f, page_toast("Hello", "no code"));

    auto shown = f.system.sim_toasts().current();
    ASSERT_EQ(shown.size(), 2u);
    const auto& code_toast = shown[0];
    EXPECT_EQ(code_toast.group, "mail");
    EXPECT_EQ(code_toast.actions, (std::vector<platform::ToastAction>{{"copy-code", "Copy code"}}));
    EXPECT_EQ(code_toast.image_path, (f.cache / "notify-icons" / "mail.png").string());
    EXPECT_EQ(code_toast.header, (platform::ToastHeader{"mail", "Mail"}));
    EXPECT_NE(code_toast.document.find(R"(<action content="Copy code" arguments="copy-code")"), std::string::npos);
    EXPECT_TRUE(shown[1].actions.empty());
    // The process-wide counter has no fixed starting point here, so the tags are compared with
    // each other: two untagged toasts get consecutive numbers.
    EXPECT_EQ(std::stoul(shown[1].tag), std::stoul(code_toast.tag) + 1);
    EXPECT_EQ(posted_toasts().keys().size(), 2u);
}

TEST_F(PostedToastsTest, AReusedTagReplacesItsToastUnderTheSameNumber)
{
    BridgeFixture f(mail_state());
    notify(f, page_toast("first", "a", "thread-9"));
    notify(f, page_toast("second", "b", "thread-9"));
    auto shown = f.system.sim_toasts().current();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "second");
    // The first toast ever shown had the same tag as the one now on screen, which is what made the
    // system replace it.
    EXPECT_EQ(f.system.sim_toasts().shown_ever()[0].tag, shown[0].tag);
    // post_toast forgets the earlier record of the number before adding the new one, so one record
    // is left after two posts.
    EXPECT_EQ(posted_toasts().keys().size(), 1u);
    auto guard = f.shared->lock();
    // Both posts noted the same number, and the list keeps it once.
    EXPECT_EQ(f.shared->runtime("mail").pending_notification_ids.size(), 1u);
}

TEST_F(PostedToastsTest, PrivateServicesShowNoIconAndHiddenTextsNoHeader)
{
    BridgeFixture f(mail_state());
    std::filesystem::create_directories(f.cache / "notify-icons");
    // With an icon file in place, the missing image path below comes from the private flag and not
    // from a missing file.
    std::ofstream(f.cache / "notify-icons" / "mail.png") << "x";
    {
        auto guard = f.shared->lock();
        f.shared->state.services[0].is_private = true;
    }
    auto t = page_toast("Mail", "New notification");
    // This alone takes the header away; the private flag affects the icon and leaves the header
    // alone.
    t.show_text = false;
    notify(f, t);
    auto shown = f.system.sim_toasts().current();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].image_path);
    EXPECT_FALSE(shown[0].header);
}

TEST_F(PostedToastsTest, AFailedToastIsNotRemembered)
{
    BridgeFixture f(mail_state());
    f.system.sim_toasts().fail_shows("no notification centre");
    notify(f, page_toast("a", "b"));
    // The toast is remembered before the show is tried, so an empty registry proves that the
    // failure took the record back.
    EXPECT_TRUE(posted_toasts().keys().empty());
}

TEST_F(PostedToastsTest, TheCopyButtonCopiesItsOwnCodeOnly)
{
    BridgeFixture f(mail_state());
    register_notification_action_handler(f.app);
    notify(f, page_toast("", "Your code is 111111"));
    auto first = f.system.sim_toasts().current().back().tag;
    ASSERT_TRUE(f.system.sim_toasts().click(first, "copy-code"));
    // The click only queues the copying; the clipboard changes when the loop runs the task.
    f.system.sim_loop().run_pending();
    EXPECT_EQ(f.system.sim_clipboard().text(), "111111");
    EXPECT_EQ(f.notices(), "");

    notify(f, page_toast("", "Your code is 222222"));
    auto second = f.system.sim_toasts().current().back().tag;
    // By now 222222 is the live code, so the first toast's button finds its own code gone: the
    // clipboard keeps 111111 and a notice appears.
    ASSERT_TRUE(f.system.sim_toasts().click(first, "copy-code"));
    f.system.sim_loop().run_pending();
    EXPECT_EQ(f.system.sim_clipboard().text(), "111111");
    EXPECT_EQ(f.notices(), "That code has expired");

    ASSERT_TRUE(f.system.sim_toasts().click(second, "copy-code"));
    f.system.sim_loop().run_pending();
    EXPECT_EQ(f.system.sim_clipboard().text(), "222222");
    // the live code stays for the palette
    auto guard = f.shared->lock();
    EXPECT_TRUE(f.shared->live_code);
}

TEST_F(PostedToastsTest, ARemovedServiceToastLosesItsClick)
{
    BridgeFixture f(mail_state());
    register_notification_action_handler(f.app);
    notify(f, page_toast("", "Your code is 333333"));
    auto tag = f.system.sim_toasts().current().back().tag;
    // The tag is the toast number in decimal text, so it converts back to the registry's number.
    posted_toasts().forget_numbers({static_cast<std::uint32_t>(std::stoul(tag))});
    ASSERT_TRUE(f.system.sim_toasts().click(tag, "copy-code"));
    f.system.sim_loop().run_pending();
    EXPECT_FALSE(f.system.sim_clipboard().text());
    // With its record gone the click ends before the code is asked for, so not even the expiry
    // notice appears.
    EXPECT_EQ(f.notices(), "");
}

TEST(ToastArguments, HeaderButtonAndEverythingElse)
{
    EXPECT_EQ(parse_toast_arguments("svc=mail").kind, ToastArgument::service);
    EXPECT_EQ(parse_toast_arguments("svc=mail").service_id, "mail");
    EXPECT_EQ(parse_toast_arguments("svc=").kind, ToastArgument::other);
    EXPECT_EQ(parse_toast_arguments("copy-code").kind, ToastArgument::copy_code);
    // The button's argument has to match exactly; one trailing space makes it a click on the toast
    // itself.
    EXPECT_EQ(parse_toast_arguments("copy-code ").kind, ToastArgument::other);
    EXPECT_EQ(parse_toast_arguments("").kind, ToastArgument::other);
}

} // namespace
} // namespace ombrix
