/*
 * Checks which of a page's window requests count as the user's doing. Each test loads a page from
 * a local HTTP server into a view, whose callbacks store its title and its new-window requests in
 * the fixture; the tests run the event loop until these arrive. One test clicks the page twice,
 * first with an event sent by a client and then through XTest, and compares the gesture flag. The
 * other lets the page's own script do the asking.
 */
#include "desktop_test_support.h"
#include "local_http_server.h"
#include "real_input.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace ombrix::platform::gtk {
namespace {

using testing::run_until;

// The page fills its view with one button; a click on it asks for a sized window.
constexpr std::string_view CLICK_PAGE = R"html(<!doctype html><html><head><style>
html, body, button { margin: 0; width: 100%; height: 100%; }
</style></head><body><button id="b">open</button><script>
b.addEventListener('click', () => window.open('/popup', '', 'width=300,height=200'));
document.title = 'ready';
</script></body></html>)html";

// The same request made by a timer and by a click the page sends itself.
constexpr std::string_view SCRIPTED_PAGE = R"html(<!doctype html><html><body><button id="b"></button><script>
b.addEventListener('click', () => window.open('/popup?dispatched'));
setTimeout(() => {
  window.open('/popup?timer');
  b.dispatchEvent(new MouseEvent('click'));
  document.title = 'done';
}, 0);
</script></body></html>)html";

class PageGestureTest : public testing::DesktopTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_server.error(), "");
        m_server.pages["/click"] = std::string(CLICK_PAGE);
        m_server.pages["/scripted"] = std::string(SCRIPTED_PAGE);
        m_server.pages["/popup"] = "<!doctype html><title>popup</title>";
        watch_real_input();
        auto window = system().create_window({.label = "gesture", .title = "Fixture", .inner_size = {400, 300}});
        ASSERT_TRUE(window.has_value());
        m_window = *window;
    }
    void TearDown() override
    {
        // A fatal failure in SetUp skips the test body but still comes here, possibly before the
        // window was made.
        if (m_window)
            (void)m_window->destroy();
    }

    // Answers null, with the test already marked as failed, when the view could not be made, so
    // callers assert on the result before going on.
    std::shared_ptr<WebView> open(const std::string& path)
    {
        WebViewOptions options;
        options.label = "svc-gesture";
        options.url = m_server.url(path);
        options.hardware_acceleration = false;
        options.bounds = {0, 0, 400, 300};
        options.on_title = [this](std::string_view title) { m_title = title; };
        // Only records the request, its gesture flag and URL included, and hands back a null view.
        options.on_new_window = [this](const NewWindowRequest& request) {
            m_requests.push_back(request);
            return std::shared_ptr<WebView>();
        };
        auto view = system().create_webview(*m_window, std::move(options));
        EXPECT_TRUE(view.has_value());
        return view ? *view : nullptr;
    }

    GtkWindow* fixture_window()
    {
        GtkWindow* found = nullptr;
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l && !found; l = l->next) {
            // A top-level without a title gives null here, which must not reach the string_view.
            const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
            if (title && std::string_view(title) == "Fixture")
                found = GTK_WINDOW(l->data);
        }
        // The list is the caller's to free but the windows in it are not, so found stays valid.
        g_list_free(all);
        return found;
    }

    GdkWindow* toplevel()
    {
        GtkWindow* window = fixture_window();
        return window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
    }

    // Makes the window the X server's focus, so that it is the active one without a window manager.
    void focus(GdkWindow* window)
    {
        Display* display = GDK_WINDOW_XDISPLAY(window);
        XSetInputFocus(display, GDK_WINDOW_XID(window), RevertToParent, CurrentTime);
        XFlush(display);
        // A fatal assertion leaves only this helper and not the test that called it, so the caller
        // checks is_active() again.
        ASSERT_TRUE(run_until([&] { return is_active(); }));
    }

    bool is_active()
    {
        GtkWindow* window = fixture_window();
        return window && gtk_window_is_active(window);
    }

    // Both ways press and release button 1 at (200, 150), the middle of the 400 by 300 view. XTest
    // input passes through the server as a device's would, while the server marks what XSendEvent
    // delivers as sent.
    void click_centre(GdkWindow* window, bool real)
    {
        Display* display = GDK_WINDOW_XDISPLAY(window);
        int x = 0;
        int y = 0;
        gdk_window_get_origin(window, &x, &y);
        if (real) {
            // XTest moves the pointer in root coordinates, so the window's origin is added: a
            // window at (10, 20) is clicked at (210, 170). The sent event below takes window
            // coordinates instead.
            XTestFakeMotionEvent(display, -1, x + 200, y + 150, CurrentTime);
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
        } else {
            XEvent event{};
            event.xbutton.type = ButtonPress;
            event.xbutton.window = GDK_WINDOW_XID(window);
            event.xbutton.root = DefaultRootWindow(display);
            event.xbutton.x = 200;
            event.xbutton.y = 150;
            event.xbutton.button = 1;
            event.xbutton.same_screen = True;
            XSendEvent(display, GDK_WINDOW_XID(window), True, ButtonPressMask, &event);
            event.xbutton.type = ButtonRelease;
            XSendEvent(display, GDK_WINDOW_XID(window), True, ButtonReleaseMask, &event);
        }
        XFlush(display);
    }

    testing::LocalHttpServer m_server;
    std::shared_ptr<Window> m_window;
    std::string m_title;
    std::vector<NewWindowRequest> m_requests;
};

TEST_F(PageGestureTest, AServerClickCountsAndItsWindowOpenCarriesTheGesture)
{
    auto view = open("/click");
    ASSERT_TRUE(view);
    ASSERT_TRUE(run_until([&] { return m_title == "ready"; }));
    GdkWindow* window = toplevel();
    ASSERT_NE(window, nullptr);
    focus(window);
    ASSERT_TRUE(is_active()) << "the fixture window did not become the active one";

    click_centre(window, false);
    // The sent click reaches the page as well: wait for its request, if any, without counting on it.
    (void)run_until([&] { return !m_requests.empty(); }, std::chrono::seconds(2));
    // Has to come before the XTest click, which does count as real input.
    EXPECT_FALSE(last_real_input_in(window).has_value()) << "a sent event counted as the user's";
    for (const auto& r : m_requests)
        EXPECT_FALSE(r.user_gesture);
    // Dropped so that m_requests[0] below is the real click's request and not one left by the sent
    // click.
    m_requests.clear();

    click_centre(window, true);
    ASSERT_TRUE(run_until([&] { return !m_requests.empty(); }));
    EXPECT_TRUE(m_requests[0].user_gesture);
    EXPECT_EQ(m_requests[0].url, m_server.url("/popup"));
    EXPECT_TRUE(system().last_input_in("gesture").has_value());
}

TEST_F(PageGestureTest, TimersAndScriptedClicksCarryNoGesture)
{
    auto view = open("/scripted");
    ASSERT_TRUE(view);
    // window.open asks for the window before it returns, so every request has come once the title says so.
    ASSERT_TRUE(run_until([&] { return m_title == "done"; }));
    // Both reach the program, which alone decides whether a window opens.
    ASSERT_EQ(m_requests.size(), 2u);
    // The URL in the message tells the two apart: ?timer comes straight from the timeout,
    // ?dispatched from the click listener.
    for (const auto& r : m_requests)
        EXPECT_FALSE(r.user_gesture) << r.url;
}

} // namespace
} // namespace ombrix::platform::gtk
