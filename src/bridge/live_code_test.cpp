/*
 * Exercises the life of the live code and the way a text reaches the clipboard, against a
 * simulated system. The code tests call the functions directly on the fixture's shared state and
 * pass the time in, so expiry is reached by adding seconds to the fixture's clock reading. The
 * clipboard tests make the simulated clipboard fail at chosen steps, then look at what is left on
 * it, how often it was opened and how much simulated time went by.
 */
#include "bridge/live_code.h"

#include "bridge/bridge_test_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace ombrix {
namespace {

using testing::BridgeFixture;
using testing::test_service;

// Two services, so that a test can let the second one replace, mismatch or block a code of the
// first.
AppState two_services()
{
    AppState state;
    state.services = {test_service("mail", "Mail"), test_service("chat", "Chat")};
    return state;
}

TEST(LiveCode, AFoundCodeIsKeptForTwoMinutesAndANewerOneReplacesIt)
{
    BridgeFixture f(two_services());
    auto& shared = *f.shared;
    EXPECT_EQ(note_one_time_code(shared, "mail", "Sign in", "Your code is 123456", f.now()), "123456");
    EXPECT_EQ(note_one_time_code(shared, "mail", "Hello", "no code here", f.now()), std::nullopt);
    ASSERT_TRUE(shared.live_code); // a text without a code leaves the live one
    EXPECT_EQ(shared.live_code->code, "123456");

    auto peek = take_current_code(shared, false, std::nullopt, f.now());
    ASSERT_TRUE(peek);
    EXPECT_EQ(one_time_code_json(*peek), R"({"serviceId":"mail","serviceName":"Mail","code":"123456"})");

    EXPECT_EQ(note_one_time_code(shared, "chat", "", "verification code 654321", f.now()), "654321");
    // One second before the end of the 120 s; the check at exactly LIVE_CODE_LIFETIME below must
    // already fail, as the expiry itself is excluded.
    auto later = take_current_code(shared, false, std::nullopt, f.now() + std::chrono::seconds(119));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->service_id, "chat");
    EXPECT_EQ(take_current_code(shared, false, std::nullopt, f.now() + LIVE_CODE_LIFETIME), std::nullopt);
    EXPECT_FALSE(shared.live_code); // an expired code is dropped when it is noticed
}

TEST(LiveCode, TakingRemovesItAndAnExpectationOfAnotherCodeLeavesIt)
{
    BridgeFixture f(two_services());
    auto& shared = *f.shared;
    ASSERT_TRUE(note_one_time_code(shared, "mail", "", "code 111222", f.now()));
    auto expiry = shared.live_code->expiry;

    // Each of the three expectations is wrong in a single field, and all ask to take the code, so
    // a comparison that skipped a field would empty the slot here.
    EXPECT_FALSE(take_current_code(shared, true, CodeExpectation{"chat", expiry, "111222"}, f.now()));
    EXPECT_FALSE(
        take_current_code(shared, true, CodeExpectation{"mail", expiry + std::chrono::seconds(1), "111222"}, f.now()));
    // another code found at the same instant
    EXPECT_FALSE(take_current_code(shared, true, CodeExpectation{"mail", expiry, "999888"}, f.now()));
    EXPECT_TRUE(shared.live_code);
    // Peeking with the right expectation leaves the code for the taking call that follows.
    EXPECT_TRUE(take_current_code(shared, false, CodeExpectation{"mail", expiry, "111222"}, f.now()));
    EXPECT_TRUE(take_current_code(shared, true, CodeExpectation{"mail", expiry, "111222"}, f.now()));
    EXPECT_FALSE(shared.live_code);
    EXPECT_FALSE(take_current_code(shared, false, std::nullopt, f.now()));
}

// Each case changes one thing that forbids showing the texts: no code is kept, and a kept one is dropped.
TEST(LiveCode, NothingIsKeptOrHandedOutWhileTheTextMayNotBeShown)
{
    struct Case {
        const char* what;
        std::function<void(Shared&)> forbid;
    };
    // Index 0 is "mail", whose code is noted in the loop. Sharing is set on "chat" instead, to
    // show that the ban reaches across services.
    const Case cases[] = {
        {"locked", [](Shared& s) { s.locked = true; }},
        {"previews off", [](Shared& s) { s.state.settings.notification_previews = false; }},
        {"private", [](Shared& s) { s.state.services[0].is_private = true; }},
        {"hidden text", [](Shared& s) { s.state.services[0].hide_text = true; }},
        {"another service shares the screen", [](Shared& s) { s.runtime("chat").sharing = true; }},
        {"service removed", [](Shared& s) { s.state.services.erase(s.state.services.begin()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, since `forbid` changes the state for good.
        BridgeFixture f(two_services());
        auto& shared = *f.shared;
        ASSERT_TRUE(note_one_time_code(shared, "mail", "", "code 123456", f.now()));
        c.forbid(shared);
        // Peeks with `take` false, so the empty slot that follows comes from the ban and not from
        // taking. The new code is tried only afterwards, on an empty slot.
        EXPECT_FALSE(take_current_code(shared, false, std::nullopt, f.now()));
        EXPECT_FALSE(shared.live_code);
        EXPECT_FALSE(note_one_time_code(shared, "mail", "", "code 654321", f.now()));
        EXPECT_FALSE(shared.live_code);
    }
}

TEST(PrivateClipboard, TheTextGoesOnWithItsThreeMarksInOrder)
{
    BridgeFixture f;
    ASSERT_TRUE(write_clipboard_private(f.app, "G-482913 é😀"));
    auto& clipboard = f.system.sim_clipboard();
    EXPECT_EQ(clipboard.text(), "G-482913 é😀");
    EXPECT_EQ(clipboard.owner(), "main");
    auto formats = clipboard.formats();
    // The text and its three marks; the text must come first.
    ASSERT_EQ(formats.size(), 4u);
    EXPECT_EQ(formats[0].name, "CF_UNICODETEXT");
    // Counted in UTF-16 units: eight for "G-482913", one for the space, one for é and two for the
    // emoji make 12. With the closing zero, at two bytes each, that is 26 bytes.
    EXPECT_EQ(formats[0].bytes.size(), (12u + 1u) * 2u); // a surrogate pair and the terminating zero
    EXPECT_EQ(formats[1].name, "ExcludeClipboardContentFromMonitorProcessing");
    EXPECT_EQ(formats[1].bytes, (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(formats[2].name, "CanIncludeInClipboardHistory");
    EXPECT_EQ(formats[2].bytes, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(formats[3].name, "CanUploadToCloudClipboard");
}

TEST(PrivateClipboard, ABusyOrFailingClipboardAnswersFalseAndKeepsNoUnmarkedText)
{
    struct Case {
        const char* what;
        std::function<void(platform::sim::SimClipboard&)> trouble;
        bool written;
        int opens;
    };
    // Opening is tried five times at most, so four failures still succeed and a fifth ends it.
    // Emptying is tried twice within one opening, which is why those cases count a single open.
    const Case cases[] = {
        {"busy four times", [](auto& c) { c.fail_opens(4); }, true, 5},
        {"busy five times", [](auto& c) { c.fail_opens(5); }, false, 5},
        // the second empty worked: the clipboard is ready for the text
        {"one failed empty", [](auto& c) { c.fail_empties(1); }, true, 1},
        {"two failed empties", [](auto& c) { c.fail_empties(2); }, false, 1},
        {"text refused", [](auto& c) { c.fail_format("CF_UNICODETEXT"); }, false, 1},
        {"a mark refused", [](auto& c) { c.fail_format("CanUploadToCloudClipboard"); }, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BridgeFixture f;
        auto& clipboard = f.system.sim_clipboard();
        // An earlier text makes it visible whether a failed write left the old content, nothing,
        // or the new text without its marks.
        clipboard.replace_with("earlier");
        c.trouble(clipboard);
        auto before = f.now();
        EXPECT_EQ(write_clipboard_private(f.app, "123456"), c.written);
        EXPECT_EQ(clipboard.open_attempts(), c.opens);
        // The 20 ms pause lies between attempts only: five opens take 80 ms, and one takes none.
        EXPECT_EQ(f.now() - before, std::chrono::milliseconds(20 * (c.opens - 1)));
        if (c.written) {
            EXPECT_EQ(clipboard.text(), "123456");
        } else {
            auto text = clipboard.text();
            // Matters most when the last mark is refused, because the text has been accepted by
            // then and must be taken off again.
            EXPECT_NE(text, "123456");
            // If any text is left it is the earlier one, alone in its single format without marks.
            if (text) {
                EXPECT_EQ(clipboard.formats().size(), 1u);
            }
        }
    }
}

TEST(PrivateClipboard, WithoutTheMainWindowNothingIsWritten)
{
    // The second argument leaves out the main window. The write then gives up before touching the
    // clipboard, hence no open attempts.
    BridgeFixture f({}, false);
    EXPECT_FALSE(write_clipboard_private(f.app, "123456"));
    EXPECT_EQ(f.system.sim_clipboard().open_attempts(), 0);
}

TEST(PrivateClipboard, AFailedCopyFromAToastTellsTheUser)
{
    BridgeFixture f;
    copy_code_from_toast(f.app, "123456");
    // A copy that worked stays silent.
    EXPECT_EQ(f.notices(), "");
    // Five failures use up every attempt; with four the copy would still succeed.
    f.system.sim_clipboard().fail_opens(5);
    copy_code_from_toast(f.app, "654321");
    EXPECT_EQ(f.notices(), "Couldn’t copy the code");
    // The clipboard was never opened the second time, so the first code is still on it.
    EXPECT_EQ(f.system.sim_clipboard().text(), "123456");
}

} // namespace
} // namespace ombrix
