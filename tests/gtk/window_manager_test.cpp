// The desktop backend's windows under a window manager, which the bare virtual screen of the other tests
// lacks: full screen is made by it and reported back through the window's state.

#include "platform/gtk/desktop_test_support.h"

#include <gdk/gdk.h>
#include <glib.h>

#include <csignal>

namespace ombrix::platform::gtk {
namespace {

using testing::run_until;

// Whether a window manager has announced itself on the root window. Read as a property: GDK's own check
// would remember a first "none" for several seconds.
bool window_manager_running()
{
    GdkAtom type = GDK_NONE;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    gboolean found = gdk_property_get(gdk_get_default_root_window(), gdk_atom_intern_static_string("_NET_SUPPORTING_WM_CHECK"),
                                      gdk_atom_intern_static_string("WINDOW"), 0, 1, FALSE, &type, &format, &length, &data);
    g_free(data);
    return found && length > 0;
}

class WindowManagerTest : public testing::DesktopTest {
protected:
    static void SetUpTestSuite()
    {
        testing::DesktopTest::SetUpTestSuite();
        gchar* found = g_find_program_in_path("matchbox-window-manager");
        if (!found)
            return;
        const char* argv[] = {found, "-use_titlebar", "no", nullptr};
        GError* error = nullptr;
        g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                      GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
                      &s_manager, &error);
        g_clear_error(&error);
        g_free(found);
    }
    static void TearDownTestSuite()
    {
        if (s_manager > 0)
            ::kill(s_manager, SIGTERM);
        testing::DesktopTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        if (s_manager <= 0)
            GTEST_SKIP() << "matchbox-window-manager is not installed (scripts/install-deps installs it)";
        ASSERT_TRUE(run_until(window_manager_running)) << "the window manager did not start";
    }

    static inline GPid s_manager = 0;
};

TEST_F(WindowManagerTest, FullScreenIsAnsweredOnceTheWindowShowsIt)
{
    auto made = system().create_window({.label = "main", .title = "Fixture", .inner_size = {640, 480}});
    ASSERT_TRUE(made.has_value());
    auto window = *made;
    ASSERT_TRUE(run_until([&] { return window->is_visible().value_or(false); }));

    for (bool wanted : {true, false}) {
        bool shown = false;
        ASSERT_TRUE(window->set_fullscreen(wanted, [&] { shown = true; }));
        // The window manager answers later: nothing is claimed before the window shows it.
        EXPECT_FALSE(shown);
        EXPECT_EQ(window->is_fullscreen(), !wanted);
        ASSERT_TRUE(run_until([&] { return shown; })) << "full screen " << wanted << " was never shown";
        EXPECT_EQ(window->is_fullscreen(), wanted);
    }

    // A request the window is destroyed before showing is let go of: its answer is released unrun.
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    bool shown = false;
    ASSERT_TRUE(window->set_fullscreen(true, [&shown, token = std::move(token)] { shown = true; }));
    (void)window->destroy();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(shown);
}

} // namespace
} // namespace ombrix::platform::gtk
