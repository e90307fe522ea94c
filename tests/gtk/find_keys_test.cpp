// Find in page and the key hook on real WebKitGTK views: the engine's own find counts what the page shows, the
// page script counts as it should, and keys typed through the X server reach the hook before the page.

#include "core_desktop_fixture.h"

#include "bridge/find_in_page.h"
#include "bridge/page_key_hook.h"
#include "services/wake.h"
#include "shell/neighbours.h"

#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <string>

namespace ombrix {
namespace {

using platform::gtk::testing::run_until;

constexpr std::string_view WORDS_PAGE = R"html(<!doctype html><html><head><script>
window.keysSeen = [];
addEventListener('keydown', (e) => window.keysSeen.push((e.ctrlKey ? 'ctrl+' : '') + e.code), true);
</script></head><body><p>apple pie, Apple tart and an APPLE</p><p>aaaa</p></body></html>)html";

class FindAndKeys : public testing::CoreDesktopTest {
protected:
    void SetUp() override
    {
        m_server.pages["/words"] = std::string(WORDS_PAGE);
        std::string many;
        for (int i = 0; i < 1500; ++i)
            many += "x ";
        m_server.pages["/many"] = "<!doctype html><html><body>" + many + "</body></html>";
        start_core({{"a", "/words"}, {"b", "/many"}});
    }

    std::string find(const std::string& id, const std::string& query, bool fresh = false)
    {
        std::string answer;
        off_main([&] {
            auto got = find_in_page(*m_app, id, query, false, fresh);
            answer = got ? *got : "error: " + got.error();
        });
        return answer;
    }
    // The page's value of `expression`, evaluated on this (the main) thread.
    std::string evaluate(const std::string& id, std::string expression)
    {
        auto view = service_webview(*m_app, id);
        EXPECT_TRUE(view);
        std::optional<std::string> value;
        view->evaluate_in_page(expression, [&](platform::PlatformResult<std::string> v) {
            value = v ? *v : "error: " + v.error();
        });
        EXPECT_TRUE(run_until([&] { return value.has_value(); }));
        return value.value_or("");
    }
    bool page_loaded(const std::string& id)
    {
        // The view starts on an empty document of its own before the service's page arrives.
        return run_until([&] {
            return evaluate(id, "location.protocol === 'http:' && document.readyState === 'complete'") == "true";
        });
    }
};

TEST_F(FindAndKeys, TheEnginesOwnFindCountsEveryMatchAndNextKeepsTheCount)
{
    open("a");
    ASSERT_TRUE(page_loaded("a"));
    auto first = find("a", "apple");
    // The count settles after the answer on a busy machine: the next steps read it once it has.
    EXPECT_TRUE(first == "[true,3]" || first == "[false,0]") << first;
    EXPECT_TRUE(run_until([&] { return find("a", "apple") == "[true,3]"; }));
    EXPECT_EQ(find("a", "apple"), "[true,3]");
    EXPECT_EQ(find("a", ""), "[false,0]");
    EXPECT_EQ(find("a", "pear", true), "[false,0]");
}

TEST_F(FindAndKeys, ThePageScriptCountsWithoutOverlapAndStopsAtTheCap)
{
    open("a");
    ASSERT_TRUE(page_loaded("a"));
    auto two = read_find_answer(evaluate("a", find_page_script("aa", true, false)));
    ASSERT_TRUE(two.has_value()) << two.error();
    EXPECT_EQ(*two, (std::pair<bool, std::uint32_t>{true, 2}));
    auto mixed = read_find_answer(evaluate("a", find_page_script("APPLE", true, false)));
    ASSERT_TRUE(mixed.has_value());
    EXPECT_EQ(mixed->second, 3u) << "case does not matter";

    open("b");
    ASSERT_TRUE(page_loaded("b"));
    auto capped = read_find_answer(evaluate("b", find_page_script("x", true, false)));
    ASSERT_TRUE(capped.has_value());
    EXPECT_EQ(*capped, (std::pair<bool, std::uint32_t>{true, 1000}));
}

TEST_F(FindAndKeys, TheHookTakesCtrlWFromThePageAndLeavesCtrlB)
{
    open("a");
    ASSERT_TRUE(page_loaded("a"));
    auto view = service_webview(*m_app, "a");
    ASSERT_TRUE(m_window->set_focus());
    ASSERT_TRUE(view->focus());
    Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    auto type = [x](KeySym modifier, KeySym key) {
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, modifier), True, 0);
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, key), True, 0);
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, key), False, 0);
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, modifier), False, 0);
        XFlush(x);
    };
    type(XK_Control_L, XK_w);
    type(XK_Control_L, XK_b);
    // Ctrl+B is typed last: once the page has it, the Ctrl+W before it has been decided.
    ASSERT_TRUE(run_until([&] { return evaluate("a", "window.keysSeen.includes('ctrl+KeyB')") == "true"; }))
        << evaluate("a", "JSON.stringify(window.keysSeen)");
    EXPECT_EQ(evaluate("a", "window.keysSeen.includes('ctrl+KeyW')"), "false");
}

TEST_F(FindAndKeys, F11LeavesThePagesFullScreen)
{
    // Only a page on screen may take the full screen: the engine refuses a hidden document.
    ASSERT_TRUE(m_window->show());
    open("a");
    ASSERT_TRUE(page_loaded("a"));
    ASSERT_TRUE(run_until([&] { return evaluate("a", "document.visibilityState") == "\"visible\""; }));
    auto view = service_webview(*m_app, "a");
    // A script the core evaluates counts as the user's gesture, which full screen needs.
    (void)evaluate("a", "document.documentElement.requestFullscreen().then(() => window.asked = 'granted', "
                        "(e) => window.asked = String(e)), 'asked'");
    ASSERT_TRUE(run_until([&] { return view->has_fullscreen_element(); })) << evaluate("a", "String(window.asked)");
    // The page is told last, once the engine's change to full screen is over.
    ASSERT_TRUE(run_until([&] { return evaluate("a", "String(window.asked)") == "\"granted\""; }));
    ASSERT_TRUE(m_window->set_focus());
    ASSERT_TRUE(view->focus());
    Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_F11), True, 0);
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_F11), False, 0);
    XFlush(x);
    EXPECT_TRUE(run_until([&] { return !view->has_fullscreen_element(); }));
    // The view is closed at the end of the test, and the engine crashes when a view closes while it still
    // leaves the full screen: the test ends once the page has painted two frames at its normal size.
    EXPECT_TRUE(run_until([&] { return evaluate("a", "document.fullscreenElement === null") == "true"; }));
    (void)evaluate("a", "requestAnimationFrame(() => requestAnimationFrame(() => { window.painted = true; })), 0");
    EXPECT_TRUE(run_until([&] { return evaluate("a", "window.painted === true") == "true"; }));
}

} // namespace
} // namespace ombrix
