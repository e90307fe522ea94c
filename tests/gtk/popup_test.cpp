// Windows a service page opens, through the core on real WebKitGTK views: a click the X server delivers opens a
// popup that shares the service's session; the same request from a timer opens nothing. A right click on a link
// gets the core's menu.

#include "core_desktop_fixture.h"

#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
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

// One link over the whole page.
constexpr std::string_view LINK_PAGE = R"html(<!doctype html><html><head><style>
html, body, a { display: block; margin: 0; width: 100%; height: 100%; }
</style><script>
addEventListener('contextmenu', () => { window.menus = (window.menus || 0) + 1; }, true);
</script></head><body><a id="l" href="https://example.org/elsewhere">elsewhere</a></body></html>)html";

// What a shown menu holds, one entry an item: the name of its action when it is one of the core's own, else
// the engine's stock action.
struct MenuEntry {
    std::string own;
    int stock = 0;
    std::string label;
    bool operator==(const MenuEntry&) const = default;
};

class Popups : public testing::CoreDesktopTest {
protected:
    void SetUp() override
    {
        m_server.pages["/svc"] = std::string(SERVICE_PAGE);
        m_server.pages["/popup"] = "<!doctype html><title>popup</title><body>popup</body>";
        m_server.pages["/links"] = std::string(LINK_PAGE);
        start_core({{"a", "/svc"}, {"m", "/links"}});
    }

    std::optional<std::string> evaluate(const std::string& label, const std::string& expression)
    {
        auto view = system().desktop_webview(label);
        if (!view)
            return std::nullopt;
        std::optional<std::string> value;
        platform::gtk::testing::evaluate_in_page_world(*view, expression, [&](platform::PlatformResult<std::string> v) {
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

    // A press and release of `button` in the middle of the main window, as the X server delivers input.
    void click_in_window(unsigned button = 1, const std::string& label = "svc-a")
    {
        auto view = system().desktop_webview(label);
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
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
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

// Runs after the backend's own handler, so it sees the menu as the core made it; it keeps the menu from showing,
// as nothing here would close it.
gboolean record_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer data)
{
    auto* seen = static_cast<std::optional<std::vector<MenuEntry>>*>(data);
    std::vector<MenuEntry> entries;
    for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
        MenuEntry entry;
        entry.stock = webkit_context_menu_item_get_stock_action(item);
        if (GAction* action = webkit_context_menu_item_get_gaction(item))
            entry.own = g_action_get_name(action);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (GtkAction* shown = webkit_context_menu_item_get_action(item))
            if (const char* label = gtk_action_get_label(shown))
                entry.label = label;
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (webkit_context_menu_item_is_separator(item))
            entry = MenuEntry{"separator", 0, ""};
        entries.push_back(std::move(entry));
    }
    *seen = std::move(entries);
    return TRUE;
}

TEST_F(Popups, ARightClickOnALinkGetsTheCoresMenuWithOneOpenInBrowser)
{
    open("m");
    ASSERT_TRUE(page_loaded("svc-m", "/links"));
    auto view = system().desktop_webview("svc-m");
    ASSERT_TRUE(view);
    std::optional<std::vector<MenuEntry>> seen;
    gulong id = g_signal_connect_after(view->native(), "context-menu", G_CALLBACK(record_menu), &seen);
    for (int attempt = 0; attempt < 5 && !seen; ++attempt) {
        click_in_window(3, "svc-m");
        (void)run_until([&] { return seen.has_value(); }, std::chrono::seconds(3));
    }
    g_signal_handler_disconnect(view->native(), id);
    ASSERT_TRUE(seen) << "no menu for a right click; the page saw "
                      << evaluate("svc-m", "String(window.menus)").value_or("?") << " of them";
    const auto& items = *seen;
    auto own = std::ranges::find_if(items, [](const MenuEntry& e) { return e.own == "ombrix-open-link"; });
    ASSERT_NE(own, items.end()) << "the core's item is missing";
    EXPECT_EQ(own->label, "Open link in browser");
    EXPECT_EQ(own->stock, WEBKIT_CONTEXT_MENU_ACTION_CUSTOM);
    EXPECT_EQ(std::ranges::count_if(items, [](const MenuEntry& e) { return e.own == "ombrix-open-link"; }), 1);
    // The engine's ways of opening the link inside the program are gone; copying it stays.
    const std::vector<int> gone = {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
                                   WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK};
    for (int stock : gone)
        EXPECT_FALSE(std::ranges::any_of(items, [&](const MenuEntry& e) { return e.stock == stock; })) << stock;
    EXPECT_TRUE(std::ranges::any_of(
        items, [](const MenuEntry& e) { return e.stock == WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD; }));
    EXPECT_NE(items.front().own, "separator");
    EXPECT_NE(items.back().own, "separator");
}

} // namespace
} // namespace ombrix
