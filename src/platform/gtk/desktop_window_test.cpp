/*
 * Drives DesktopWindow on a live display, mostly through the Window interface, and checks its
 * answers, its events and its end. A test makes a window with make(), acts on it, waits with
 * run_until() where GTK answers later, and then compares values or the recorded events. The
 * numbers rest on a screen of 1280 by 1024 at scale 1 without a window manager.
 */
#include "desktop_test_support.h"

#include <algorithm>
#include <map>
#include <vector>

namespace ombrix::platform::gtk {
namespace {

using testing::run_until;

// The handler set in make() captures the fixture, so each test destroys its window before it ends.
class DesktopWindowTest : public testing::DesktopTest {
protected:
    // Hidden unless asked otherwise, 640 by 480 with a minimum of 400 by 300; the resize test
    // relies on that minimum.
    std::shared_ptr<Window> make(std::string label, bool visible = false)
    {
        WindowOptions options{.label = std::move(label), .title = "Fixture", .inner_size = {640, 480}};
        options.min_inner_size = LogicalSize{400, 300};
        options.visible = visible;
        auto window = system().create_window(options);
        EXPECT_TRUE(window.has_value());
        (*window)->set_event_handler([this](WindowEvent& event) {
            // Kinds are kept in order of arrival and the newest event of each kind in full. The
            // answer to a close is read from m_prevent_close each time, so a test can change it
            // between two closes.
            m_events.push_back(event.kind);
            m_last[event.kind] = event;
            event.prevent_close = m_prevent_close;
        });
        return *window;
    }

    bool saw(WindowEventKind kind) const { return std::ranges::find(m_events, kind) != m_events.end(); }

    std::vector<WindowEventKind> m_events;
    // Indexing a kind that has not arrived inserts a default event, so a wait compares contents
    // and does not count entries.
    std::map<WindowEventKind, WindowEvent> m_last;
    bool m_prevent_close = false;
};

TEST_F(DesktopWindowTest, AHiddenWindowAnswersItsSizeTitleAndTheScreen)
{
    auto window = make("answers");
    // At scale 1 the logical size asked for and the physical one answered are equal.
    EXPECT_EQ(window->inner_size(), (PhysicalSize{640, 480}));
    EXPECT_EQ(window->title(), "Fixture");
    EXPECT_EQ(window->is_visible(), false);
    EXPECT_EQ(window->scale_factor(), 1.0);
    EXPECT_EQ(system().create_window({.label = "answers"}).error(), "a window labelled answers exists already");

    // xvfb-run's screen: one monitor of 1280 by 1024 without panels.
    auto monitors = window->available_monitors();
    ASSERT_TRUE(monitors.has_value());
    ASSERT_EQ(monitors->size(), 1u);
    EXPECT_EQ((*monitors)[0].rect, (PhysicalRect{0, 0, 1280, 1024}));
    EXPECT_EQ((*monitors)[0].work_area, (PhysicalRect{0, 0, 1280, 1024}));
    // The window was never shown and has no GdkWindow, so this takes the path that looks under the
    // window's middle.
    auto current = window->current_monitor();
    ASSERT_TRUE(current.has_value() && current->has_value());
    EXPECT_EQ(**current, (*monitors)[0]);
    (void)window->destroy();
}

// xvfb-run's screen has no window manager, which would carry full screen out: asking is refused at once
// rather than left unanswered. Asking for the state the window is in answers at once.
TEST_F(DesktopWindowTest, FullScreenWithoutAWindowManagerToMakeIt)
{
    auto window = make("fullscreen", true);
    int shown = 0;
    EXPECT_EQ(window->set_fullscreen(true, [&] { ++shown; }),
              std::unexpected(std::string("the window manager does not offer full screen")));
    EXPECT_TRUE(window->set_fullscreen(false, [&] { ++shown; }));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(window->is_fullscreen(), false);
    (void)window->destroy();
    // The check for a destroyed window comes before the one for the window manager, so this error
    // wins and the callback does not run.
    EXPECT_EQ(window->set_fullscreen(true, [&] { ++shown; }), std::unexpected(std::string("the window is gone")));
    EXPECT_EQ(shown, 1);
}

TEST_F(DesktopWindowTest, MovingAndResizingAShownWindowReportEvents)
{
    auto window = make("moves");
    // Set while hidden, so the first moved event, after show(), already carries this position.
    ASSERT_TRUE(window->set_position({100, 60}));
    ASSERT_TRUE(window->show());
    ASSERT_TRUE(run_until([&] { return saw(WindowEventKind::moved); }));
    EXPECT_EQ(window->outer_position(), (PhysicalPosition{100, 60}));

    ASSERT_TRUE(window->set_position({200, 120}));
    // A moved event was seen before, so saw() would be true at once; the wait has to compare the
    // position.
    ASSERT_TRUE(run_until([&] { return m_last[WindowEventKind::moved].position == PhysicalPosition{200, 120}; }));
    ASSERT_TRUE(window->set_size({800, 600}));
    ASSERT_TRUE(run_until([&] { return saw(WindowEventKind::resized) && m_last[WindowEventKind::resized].size == PhysicalSize{800, 600}; }));
    EXPECT_EQ(window->inner_size(), (PhysicalSize{800, 600}));

    // The minimum inner size holds against a smaller request.
    ASSERT_TRUE(window->set_size({100, 100}));
    // The call above succeeds although the size is held at the minimum, so the result shows only
    // in the size reached.
    ASSERT_TRUE(run_until([&] { return window->inner_size() == PhysicalSize{400, 300}; }));

    ASSERT_TRUE(window->center());
    auto size = window->outer_size();
    ASSERT_TRUE(size.has_value());
    // There are no panels, so the work area is the whole screen: 400 by 300 lands at 440, 362.
    PhysicalPosition centred{(1280 - size->width) / 2, (1024 - size->height) / 2};
    EXPECT_TRUE(run_until([&] { return window->outer_position() == centred; }));
    (void)window->destroy();
}

TEST_F(DesktopWindowTest, AClosePreventedKeepsTheWindowAndOneAllowedDestroysItWithItsViews)
{
    auto window = make("closes", true);
    auto view = system().create_webview(*window, {.label = "closes-view", .url = "about:blank"});
    ASSERT_TRUE(view.has_value());

    m_prevent_close = true;
    // Closing through GTK raises delete-event, as a user's close does; Window::destroy() would
    // pass it by and never ask the handler.
    GtkWindow* native = std::dynamic_pointer_cast<DesktopWindow>(window)->native();
    gtk_window_close(native);
    ASSERT_TRUE(run_until([&] { return saw(WindowEventKind::close_requested); }));
    EXPECT_TRUE(window->alive());
    EXPECT_FALSE(saw(WindowEventKind::destroyed));

    m_prevent_close = false;
    // Forgets the first close, so that what is recorded from here on belongs to the second.
    m_events.clear();
    gtk_window_close(native);
    ASSERT_TRUE(run_until([&] { return saw(WindowEventKind::destroyed); }));
    // The event is fired before m_alive is cleared, but within the same callback, which has
    // finished by the time the wait returns.
    EXPECT_FALSE(window->alive());
    EXPECT_EQ(system().window("closes"), nullptr);
    // The test still holds the view, so the handle stays usable and answers with an error.
    EXPECT_FALSE((*view)->alive());
    EXPECT_EQ(system().webview("closes-view"), nullptr);
    EXPECT_EQ(window->title().error(), "the window is gone");
    EXPECT_EQ((*view)->reload().error(), "the web view is gone");
}

TEST_F(DesktopWindowTest, AttentionIsTheUrgencyHintAndTaskbarPicturesAreNotAvailable)
{
    auto window = make("attention");
    GtkWindow* native = std::dynamic_pointer_cast<DesktopWindow>(window)->native();
    Taskbar* taskbar = system().taskbar();
    ASSERT_NE(taskbar, nullptr);
    // The taskbar finds the window by its label; an unknown label is an error, as checked below.
    ASSERT_TRUE(taskbar->request_attention("attention", AttentionKind::critical));
    EXPECT_TRUE(gtk_window_get_urgency_hint(native));
    ASSERT_TRUE(taskbar->request_attention("attention", AttentionKind::none));
    EXPECT_FALSE(gtk_window_get_urgency_hint(native));
    EXPECT_FALSE(taskbar->request_attention("no such window", AttentionKind::informational).has_value());
    // One pixel with its four bytes, so the refusal is not due to a malformed picture.
    EXPECT_FALSE(taskbar->set_overlay("attention", RgbaPicture{1, 1, {0, 0, 0, 255}}).has_value());
    EXPECT_EQ(taskbar->foreground_class_name(), std::nullopt);
    (void)window->destroy();
}

TEST_F(DesktopWindowTest, AnOwnThemeWinsOverTheSystemsUntilItIsCleared)
{
    auto window = make("themes");
    ASSERT_TRUE(window->set_theme(Theme::dark));
    EXPECT_EQ(window->theme(), Theme::dark);
    gboolean dark = FALSE;
    // This setting belongs to the whole application, so an own theme set on one window shows up
    // here.
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    EXPECT_TRUE(dark);

    ASSERT_TRUE(window->set_theme(std::nullopt));
    EXPECT_EQ(window->theme(), system().system_theme());
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    // Clearing the own theme must also put the setting back to the system's, not just change what
    // theme() answers.
    EXPECT_EQ(dark, system().system_theme() == Theme::dark);
    EXPECT_TRUE(window->set_background_color({22, 22, 25, 255}));
    (void)window->destroy();
}

} // namespace
} // namespace ombrix::platform::gtk
