/*
 * Checks on the X11 screen that a view gets its colour back after another client's window has
 * covered part of it and gone. The test shows a page of one solid colour, waits until screen
 * pixels prove it was drawn, then covers and uncovers three bands in turn. Drawing takes time, so
 * the pixel checks are repeated through run_until.
 */
#include "desktop_test_support.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <string>

namespace ombrix::platform::gtk {
namespace {

using testing::run_until;

// Must equal the background in the page's HTML below, since pixels are compared exactly.
constexpr Rgba PAGE{30, 160, 90, 255};

class WholeRedrawTest : public testing::DesktopTest {};

// An override-redirect window of another client, as a tooltip or a drag image is, shown over part of the
// screen until it is dropped.
class Cover {
public:
    Cover(Display* x, const PhysicalRect& at) : m_x(x)
    {
        XSetWindowAttributes a{};
        // Keeps the window manager from placing or framing the window, so it covers just the rows
        // asked for.
        a.override_redirect = True;
        a.background_pixel = BlackPixel(x, DefaultScreen(x));
        m_window = XCreateWindow(x, DefaultRootWindow(x), at.x, at.y, unsigned(at.width), unsigned(at.height), 0,
                                 CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        XMapRaised(x, m_window);
        // Xlib buffers requests; this sends them and waits until the server has handled them.
        XSync(x, False);
    }
    Cover(const Cover&) = delete;
    Cover& operator=(const Cover&) = delete;
    ~Cover()
    {
        XDestroyWindow(m_x, m_window);
        XSync(m_x, False);
    }

private:
    Display* m_x;
    ::Window m_window;
};

TEST_F(WholeRedrawTest, WhatAWindowClosedOverAViewUncoversIsPaintedAgain)
{
    assets().pages["/solid.html"] = {
        .mime_type = "text/html",
        .body = "<!doctype html><html style=\"background: rgb(30, 160, 90)\"><body></body></html>"};
    auto made = system().create_window({.label = "uncover", .title = "Fixture", .inner_size = {400, 300}});
    ASSERT_TRUE(made.has_value());
    auto window = *made;
    WebViewOptions options{.label = "chrome", .url = system().asset_url("solid.html")};
    options.auto_resize = true;
    auto view = system().create_webview(*window, std::move(options));
    ASSERT_TRUE(view.has_value()) << view.error();
    ASSERT_TRUE(window->show());

    PhysicalPosition origin;
    // Whether row `y` of the view, from 20 to 360 px across, shows `colour` all along.
    auto row_is = [&](int y, Rgba colour) {
        auto strip = system().read_screen_strip({origin.x + 20, origin.y + y}, 340);
        return strip && std::ranges::all_of(*strip, [&](const Rgba& c) { return c == colour; });
    };
    // Rows 10 and 290 lie near the two ends of the 300 px high view, so the page is up from top to
    // bottom before anything covers it.
    ASSERT_TRUE(run_until([&] {
        auto at = system().client_origin("uncover");
        if (!at)
            return false;
        origin = *at;
        return row_is(10, PAGE) && row_is(290, PAGE);
    })) << "the page was never on screen";

    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    struct Case {
        const char* what;
        int top, bottom; // the rows of the view covered
    };
    for (const Case& c : {Case{"the upper half", 0, 160}, Case{"the lower part", 150, 300},
                          Case{"a strip in the middle", 120, 170}}) {
        SCOPED_TRACE(c.what);
        {
            Cover cover(x, {origin.x, origin.y + c.top, 400, c.bottom - c.top});
            // Unless the cover's black is seen first, the check below could pass on pixels that
            // were never covered.
            ASSERT_TRUE(run_until([&] { return row_is(c.top + 5, {0, 0, 0, 255}); })) << "the cover never showed";
        }
        // The cover was destroyed at the end of the block above. Rows near both edges must
        // recover: for the lower part, 150 to 300, these are 155 and 295.
        EXPECT_TRUE(run_until([&] { return row_is(c.top + 5, PAGE) && row_is(c.bottom - 5, PAGE); }))
            << "rows " << c.top << " to " << c.bottom << " stayed as the cover left them";
    }
    XCloseDisplay(x);
    (void)(*view)->close();
    (void)window->destroy();
}

} // namespace
} // namespace ombrix::platform::gtk
