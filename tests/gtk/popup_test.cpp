// Windows a service page opens, through the core on real WebKitGTK views: a click the X server delivers opens a
// popup that shares the service's session; the same request from a timer opens nothing.

#include "core_desktop_fixture.h"

#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <X11/extensions/XTest.h>

#include <functional>
#include <optional>
#include <vector>
#include <string>

namespace ombrix {
namespace {

using platform::gtk::testing::run_until;

// One button over the whole page; the page's cookie is the session a popup must share.
constexpr std::string_view SERVICE_PAGE = R"html(<!doctype html><html><head><style>
html, body, button { margin: 0; width: 100%; height: 100%; }
</style><script>
document.cookie = 'sid=S; path=/';
addEventListener('mousedown', () => { window.downs = (window.downs || 0) + 1; }, true);
window.timerOpen = () => setTimeout(() => { window.timerOpened = window.open('/popup?timer') !== null; }, 0);
</script></head><body><button id="b" onclick="window.clicked = true; window.open('/popup', '', 'width=300,height=200')">open</button>
</body></html>)html";

class Popups : public testing::CoreDesktopTest {
protected:
    void SetUp() override
    {
        m_server.pages["/svc"] = std::string(SERVICE_PAGE);
        m_server.pages["/popup"] = "<!doctype html><title>popup</title><body>popup</body>";
        start_core({{"a", "/svc"}});
    }

    std::optional<std::string> evaluate(const std::string& label, const std::string& expression)
    {
        auto view = m_app->system().webview(label);
        if (!view)
            return std::nullopt;
        std::optional<std::string> value;
        view->evaluate_in_page(expression, [&](platform::PlatformResult<std::string> v) {
            value = v ? *v : "error: " + v.error();
        });
        if (!run_until([&] { return value.has_value(); }))
            return std::nullopt;
        return value;
    }

    bool page_loaded(const std::string& label, const std::string& path)
    {
        // A view starts on an empty document of its own before the page arrives.
        return run_until([&] {
            return evaluate(label, "location.pathname === '" + path + "' && document.readyState === 'complete'") ==
                   "true";
        });
    }

    // A press and release of the first button in the middle of the main window, as the X server delivers input.
    void click_in_window()
    {
        auto view = system().desktop_webview("svc-a");
        ASSERT_TRUE(view);
        auto* main_window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view->native())));
        ASSERT_NE(main_window, nullptr);
        GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(main_window));
        Display* display = GDK_WINDOW_XDISPLAY(window);
        XSetInputFocus(display, GDK_WINDOW_XID(window), RevertToParent, CurrentTime);
        XFlush(display);
        ASSERT_TRUE(run_until([&] { return gtk_window_is_active(main_window); }));
        int x = 0;
        int y = 0;
        gdk_window_get_origin(window, &x, &y);
        XTestFakeMotionEvent(display, -1, x + 400, y + 300, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    }
};

TEST_F(Popups, ARealClickOpensAPopupOnTheServicesSessionAndATimersOpenNothing)
{
    open("a");
    ASSERT_TRUE(page_loaded("svc-a", "/svc"));

    ASSERT_EQ(evaluate("svc-a", "timerOpen(), 'asked'"), "\"asked\"");
    ASSERT_TRUE(run_until([&] { return evaluate("svc-a", "String(window.timerOpened)") != "\"undefined\""; }));
    EXPECT_EQ(evaluate("svc-a", "String(window.timerOpened)"), "\"false\"");
    EXPECT_FALSE(m_app->system().webview("popup-a-0"));

    // A press that comes while the view is still settling on the stage can miss the page; another real click
    // is what a person would do, and the page counts each press it gets.
    for (int attempt = 0; attempt < 5 && evaluate("svc-a", "String(window.downs)") == "\"undefined\""; ++attempt) {
        click_in_window();
        (void)run_until([&] { return evaluate("svc-a", "String(window.downs)") != "\"undefined\""; },
                        std::chrono::seconds(2));
    }
    ASSERT_TRUE(run_until([&] { return m_app->system().webview("popup-a-0") != nullptr; }))
        << "no popup opened for a real click; the page saw it: "
        << evaluate("svc-a", "String(window.clicked)").value_or("?");
    ASSERT_TRUE(page_loaded("popup-a-0", "/popup"));
    EXPECT_EQ(evaluate("popup-a-0", "document.cookie"), "\"sid=S\"");
    // Behind a page that paints no background of its own the popup is the window's light page colour, not black.
    GdkRGBA behind{};
    webkit_web_view_get_background_color(system().desktop_webview("popup-a-0")->native(), &behind);
    EXPECT_EQ((std::vector<double>{behind.red, behind.green, behind.blue, behind.alpha}),
              (std::vector<double>{1, 1, 1, 1}));
}

} // namespace
} // namespace ombrix
