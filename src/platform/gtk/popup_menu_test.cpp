#include "desktop_test_support.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::platform::gtk {
namespace {

using testing::run_until;

// A service's menu as the chrome sends it: plain items, a greyed one, a separator and a check item.
std::vector<MenuItem> service_menu()
{
    return {
        {.id = "sleep", .text = "&Sleep"},
        {.id = "reload", .text = "Reload", .enabled = false},
        {.kind = MenuItemKind::separator},
        {.kind = MenuItemKind::check, .id = "mute", .text = "Mute", .checked = true},
    };
}

// The menu GTK has on screen, none when it shows none.
GtkMenu* shown_menu()
{
    GtkMenu* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l && !found; l = l->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
        if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child))
            found = GTK_MENU(child);
    }
    g_list_free(all);
    return found;
}

std::vector<std::string> labels(GtkMenu* menu)
{
    std::vector<std::string> out;
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* l = items; l; l = l->next) {
        if (GTK_IS_SEPARATOR_MENU_ITEM(l->data)) {
            out.emplace_back("-");
            continue;
        }
        const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(l->data));
        std::string label = text ? text : "";
        if (!gtk_widget_is_sensitive(GTK_WIDGET(l->data)))
            label += " (greyed)";
        out.push_back(label);
    }
    g_list_free(items);
    return out;
}

class PopupMenuTest : public testing::DesktopTest {
protected:
    void SetUp() override
    {
        auto window = system().create_window({.label = "menus", .title = "Menus", .inner_size = {400, 300}});
        ASSERT_TRUE(window.has_value());
        m_window = *window;
        auto view = system().create_webview(*m_window, {.label = "chrome-like",
                                                         .url = "about:blank",
                                                         .hardware_acceleration = false,
                                                         .bounds = {0, 0, 400, 300}});
        ASSERT_TRUE(view.has_value()) << view.error();
        m_view = *view;
        ASSERT_NE(system().popup_menus(), nullptr);
    }
    void TearDown() override
    {
        if (m_window)
            (void)m_window->destroy();
    }

    // Opens the menu and waits for it on screen; the answer lands in m_answers.
    GtkMenu* open_menu()
    {
        auto opened = system().popup_menus()->popup("chrome-like", service_menu(), {40, 30},
                                                    [this](std::optional<std::string> picked) {
                                                        m_answers.push_back(std::move(picked));
                                                    });
        EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error());
        EXPECT_TRUE(run_until([] { return shown_menu() != nullptr; })) << "no menu came on screen";
        return shown_menu();
    }

    // Keys typed through the X server, as a person types them; the open menu holds the keyboard.
    static void type(KeySym key)
    {
        Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, key), True, CurrentTime);
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, key), False, CurrentTime);
        XFlush(x);
    }

    std::shared_ptr<Window> m_window;
    std::shared_ptr<WebView> m_view;
    std::vector<std::optional<std::string>> m_answers;

public:
    // Opens the menu without waiting for it.
    void ask_menu()
    {
        (void)system().popup_menus()->popup("chrome-like", service_menu(), {40, 30},
                                            [this](std::optional<std::string> picked) {
                                                m_answers.push_back(std::move(picked));
                                            });
    }
};

TEST_F(PopupMenuTest, TheMenuShowsItsItemsAtThePointAndEscapeClosesItWithoutAPick)
{
    GtkMenu* menu = open_menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(labels(menu), (std::vector<std::string>{"_Sleep", "Reload (greyed)", "-", "Mute"}));
    // Placed at the asked point of the view: its top-left corner is there (no window manager moves it).
    GdkWindow* view_window = gtk_widget_get_window(GTK_WIDGET(system().desktop_webview("chrome-like")->native()));
    int vx = 0;
    int vy = 0;
    gdk_window_get_origin(view_window, &vx, &vy);
    int mx = 0;
    int my = 0;
    gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(GTK_WIDGET(menu))), &mx, &my);
    EXPECT_NEAR(mx, vx + 40, 2);
    EXPECT_NEAR(my, vy + 30, 2);

    type(XK_Escape);
    ASSERT_TRUE(run_until([&] { return !m_answers.empty(); })) << "Escape did not close the menu";
    EXPECT_EQ(m_answers, (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_EQ(shown_menu(), nullptr);
}

TEST_F(PopupMenuTest, KeysPickTheItemAndSkipTheGreyedOne)
{
    struct Case {
        const char* what;
        std::vector<KeySym> keys;
        std::optional<std::string> picked;
    };
    const std::vector<Case> cases = {
        {"the first item", {XK_Down, XK_Return}, "sleep"},
        {"past the greyed item and the separator", {XK_Down, XK_Down, XK_Return}, "mute"},
        {"by its access key", {XK_s}, "sleep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_answers.clear();
        ASSERT_NE(open_menu(), nullptr);
        for (KeySym key : c.keys)
            type(key);
        ASSERT_TRUE(run_until([&] { return !m_answers.empty(); }));
        EXPECT_EQ(m_answers, (std::vector<std::optional<std::string>>{c.picked}));
        ASSERT_TRUE(run_until([] { return shown_menu() == nullptr; }));
    }
}

TEST_F(PopupMenuTest, OpeningASecondMenuClosesTheFirstWithoutAPick)
{
    ASSERT_NE(open_menu(), nullptr);
    ASSERT_NE(open_menu(), nullptr);
    ASSERT_TRUE(run_until([&] { return !m_answers.empty(); }));
    EXPECT_EQ(m_answers.front(), std::nullopt);
    type(XK_Escape);
    ASSERT_TRUE(run_until([&] { return m_answers.size() == 2; }));
    EXPECT_EQ(m_answers, (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
}

// The menu a page asks for comes after the press that made the page ask, as the chrome's does: the view's own
// menu is held back and ours is asked for on the loop's next turn. The menu must outlive the press's release,
// however long the press was held and wherever the pointer went meanwhile, and still take its keys.
TEST_F(PopupMenuTest, AMenuAskedForAfterItsPressOutlivesTheReleaseOfAHeldOrDraggedPressAndTheMenuKey)
{
    WebKitWebView* native = system().desktop_webview("chrome-like")->native();
    gulong asked = g_signal_connect(native, "context-menu",
                                    G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                                   gpointer self) -> gboolean {
                                        g_idle_add(+[](gpointer self) -> gboolean {
                                            static_cast<PopupMenuTest*>(self)->ask_menu();
                                            return G_SOURCE_REMOVE;
                                        }, self);
                                        return TRUE;
                                    }),
                                    this);
    ASSERT_TRUE(m_window->show());
    ASSERT_TRUE(m_window->set_focus());
    ASSERT_TRUE(m_view->focus());
    ASSERT_TRUE(run_until([&] {
        GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(native));
        return gtk_widget_has_focus(GTK_WIDGET(native)) && shown && gdk_window_is_viewable(shown);
    }));
    Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    int vx = 0;
    int vy = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(native)), &vx, &vy);
    // The input itself, not a wait for its effect: a person's hand on the button. The loop runs meanwhile,
    // so that the menu comes while the button is held.
    auto hold = [](std::chrono::milliseconds how_long) {
        auto until = std::chrono::steady_clock::now() + how_long;
        (void)run_until([&] { return std::chrono::steady_clock::now() >= until; });
    };
    struct Case {
        const char* what;
        std::function<void()> ask;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"a right press held 150 ms",
         [&] { XTestFakeButtonEvent(x, 3, True, CurrentTime); },
         [&] {
             hold(std::chrono::milliseconds(150));
             XTestFakeButtonEvent(x, 3, False, CurrentTime);
         }},
        {"a right press dragged 30 px away from the menu and released",
         [&] { XTestFakeButtonEvent(x, 3, True, CurrentTime); },
         [&] {
             for (int step = 1; step <= 6; ++step) {
                 XTestFakeMotionEvent(x, -1, vx + 200 - 5 * step, vy + 150 - 5 * step, CurrentTime);
                 XFlush(x);
                 hold(std::chrono::milliseconds(10));
             }
             XTestFakeButtonEvent(x, 3, False, CurrentTime);
         }},
        {"the menu key",
         [&] {
             XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Menu), True, CurrentTime);
             XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Menu), False, CurrentTime);
         },
         [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_answers.clear();
        XTestFakeMotionEvent(x, -1, vx + 200, vy + 150, CurrentTime);
        c.ask();
        XFlush(x);
        c.end();
        XFlush(x);
        ASSERT_TRUE(run_until([] { return shown_menu() != nullptr; })) << "no menu came on screen";
        // Keys typed after the release reach the menu only if the release left it open.
        type(XK_Down);
        type(XK_Return);
        ASSERT_TRUE(run_until([&] { return !m_answers.empty(); }));
        EXPECT_EQ(m_answers, (std::vector<std::optional<std::string>>{"sleep"}));
        ASSERT_TRUE(run_until([] { return shown_menu() == nullptr; }));
    }
    g_signal_handler_disconnect(native, asked);
}

} // namespace
} // namespace ombrix::platform::gtk
