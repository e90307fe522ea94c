// Find in page and the key hook on real WebKitGTK views: the engine's own find counts what the page shows, the
// page script counts as it should, and keys typed through the X server reach the hook before the page.

#include "core_desktop_fixture.h"

#include "bridge/find_in_page.h"
#include "bridge/page_key_hook.h"
#include "services/wake.h"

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

// A page that would use a gesture of the program's: it replaces exitFullscreen with a function that opens
// a popup, and tries again as it leaves full screen. Each try is kept as "<when>:<opened>:<active>", in the
// page's globals and, for a reader of another world, in the document.
constexpr std::string_view GRABBING_PAGE = R"html(<!doctype html><html><head><script>
window.tries = [];
const tryOpen = (when) => {
  window.tries.push(when + ':' + (window.open('/words', '_blank') !== null) + ':' + navigator.userActivation.isActive);
  document.documentElement.dataset.tries = JSON.stringify(window.tries);
};
const replaced = function () { tryOpen('replaced'); return Promise.resolve(); };
Document.prototype.exitFullscreen = replaced;
document.exitFullscreen = replaced;
addEventListener('fullscreenchange', () => { if (!document.fullscreenElement) tryOpen('left'); });
</script></head><body><p>full</p></body></html>)html";

class FindAndKeys : public testing::CoreDesktopTest {
protected:
    void SetUp() override
    {
        m_server.pages["/words"] = std::string(WORDS_PAGE);
        m_server.pages["/grabbing"] = std::string(GRABBING_PAGE);
        std::string many;
        for (int i = 0; i < 1500; ++i)
            many += "x ";
        m_server.pages["/many"] = "<!doctype html><html><body>" + many + "</body></html>";
        start_core({{"a", "/words"}, {"b", "/many"}, {"c", "/grabbing"}});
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
    // The value of `expression` in the page's own world, where its scripts' globals live; the engine counts
    // the call as the user's gesture.
    std::string in_page_world(const std::string& id, const std::string& expression)
    {
        auto view = system().desktop_webview("svc-" + id);
        EXPECT_TRUE(view);
        if (!view)
            return "";
        std::optional<std::string> value;
        platform::gtk::testing::evaluate_in_page_world(*view, expression, [&](platform::PlatformResult<std::string> v) {
            value = v ? *v : "error: " + v.error();
        });
        EXPECT_TRUE(run_until([&] { return value.has_value(); }));
        return value.value_or("");
    }
    // Asks again until the page is in full screen: on a busy screen the first ask can come before the
    // engine lets the view have it.
    bool enter_fullscreen(const std::string& id, platform::WebView& view)
    {
        return run_until([&] {
            if (!view.has_fullscreen_element())
                (void)in_page_world(id, "document.documentElement.requestFullscreen().then(() => 1, () => 0)");
            return view.has_fullscreen_element();
        });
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
    ASSERT_TRUE(run_until([&] { return in_page_world("a", "window.keysSeen.includes('ctrl+KeyB')") == "true"; }))
        << in_page_world("a", "JSON.stringify(window.keysSeen)");
    EXPECT_EQ(in_page_world("a", "window.keysSeen.includes('ctrl+KeyW')"), "false");
}

TEST_F(FindAndKeys, F11LeavesThePagesFullScreen)
{
    // Only a page on screen may take the full screen: the engine refuses a hidden document.
    ASSERT_TRUE(m_window->show());
    open("a");
    ASSERT_TRUE(page_loaded("a"));
    ASSERT_TRUE(run_until([&] { return evaluate("a", "document.visibilityState") == "\"visible\""; }));
    auto view = service_webview(*m_app, "a");
    ASSERT_TRUE(enter_fullscreen("a", *view));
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

// The program's scripts run where the page's replacements are not seen, and lend the page no activation.
TEST_F(FindAndKeys, AfterF11APageThatReplacedExitFullscreenOpensNoPopup)
{
    ASSERT_TRUE(m_window->show());
    open("c");
    ASSERT_TRUE(page_loaded("c"));
    ASSERT_TRUE(run_until([&] { return evaluate("c", "document.visibilityState") == "\"visible\""; }));
    auto view = service_webview(*m_app, "c");
    ASSERT_TRUE(enter_fullscreen("c", *view));
    // The activation that entering full screen took has to run out first, or it would be the page's to use.
    // Read from the program's world, which lends none.
    ASSERT_TRUE(run_until([&] { return evaluate("c", "navigator.userActivation.isActive") == "false"; },
                          std::chrono::seconds(60)));
    EXPECT_EQ(evaluate("c", "typeof window.tries"), "\"undefined\"") << "the page's globals are not ours";
    ASSERT_TRUE(m_window->set_focus());
    ASSERT_TRUE(view->focus());
    Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_F11), True, 0);
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_F11), False, 0);
    XFlush(x);
    ASSERT_TRUE(run_until([&] { return !view->has_fullscreen_element(); }));
    const std::string tries = "document.documentElement.dataset.tries || ''";
    ASSERT_TRUE(run_until([&] { return evaluate("c", tries) != R"("")"; }));
    // The engine may tell of the change more than once; each time the page had nothing to open a popup with.
    EXPECT_EQ(evaluate("c", "JSON.parse(" + tries + ").every((t) => t === 'left:false:false')"), "true")
        << evaluate("c", tries);
    // As above: the view closes at the end, which the engine survives only once the page is out of full screen.
    EXPECT_TRUE(run_until([&] { return evaluate("c", "document.fullscreenElement === null") == "true"; }));
    (void)evaluate("c", "requestAnimationFrame(() => requestAnimationFrame(() => { window.painted = true; })), 0");
    EXPECT_TRUE(run_until([&] { return evaluate("c", "window.painted === true") == "true"; }));
}

} // namespace
} // namespace ombrix
