// Opening a service through the core on real views: in the dark theme its view is built dark, so that the
// load shows no white flash, and once its page has settled a page that paints no background shows white; a
// service opened with the focus in a window that has it holds the keyboard once its page shows.

#include "core_desktop_fixture.h"
#include "services/runtime_records.h"

#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace ombrix {
namespace {

using platform::gtk::testing::run_until;

// Paints nothing of its own.
constexpr std::string_view BARE_PAGE = "<!doctype html><html><head></head><body></body></html>";

class Wake : public testing::CoreDesktopTest {
protected:
    void SetUp() override
    {
        m_server.pages["/bare"] = std::string(BARE_PAGE);
        start_core({{"a", "/bare"}, {"b", "/bare"}});
        ASSERT_TRUE(m_window->show());
    }

    // The mean colour of what the service's view shows; none without a picture.
    std::optional<platform::Rgba> shown_colour(const std::string& id)
    {
        auto view = service_webview(*m_app, id);
        if (!view)
            return std::nullopt;
        std::optional<platform::PlatformResult<platform::RgbaPicture>> shot;
        view->snapshot([&](platform::PlatformResult<platform::RgbaPicture> p) { shot = std::move(p); });
        if (!run_until([&] { return shot.has_value(); }) || !*shot || (*shot)->rgba.empty())
            return std::nullopt;
        const auto& rgba = (*shot)->rgba;
        double sum[3] = {0, 0, 0};
        for (std::size_t i = 0; i < rgba.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                sum[c] += rgba[i + c];
        double n = double(rgba.size() / 4);
        return platform::Rgba{std::uint8_t(sum[0] / n + 0.5), std::uint8_t(sum[1] / n + 0.5),
                              std::uint8_t(sum[2] / n + 0.5), 255};
    }
    // No window manager runs on the virtual screen: the fixture's window is given the focus directly.
    static bool focus_window()
    {
        GList* all = gtk_window_list_toplevels();
        GtkWindow* found = nullptr;
        for (GList* at = all; at; at = at->next) {
            const char* title = gtk_window_get_title(GTK_WINDOW(at->data));
            if (title && std::strcmp(title, "Fixture") == 0)
                found = GTK_WINDOW(at->data);
        }
        g_list_free(all);
        if (!found)
            return false;
        gtk_window_present(found);
        GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(found));
        if (!window)
            return false;
        XSetInputFocus(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), RevertToParent, CurrentTime);
        return run_until([found] { return gtk_window_is_active(found) == TRUE; });
    }
    // What a script says in the service's page, as JSON text; the error text when it could not be run.
    std::string page_says(const std::string& id, std::string_view script)
    {
        auto view = service_webview(*m_app, id);
        if (!view)
            return "no view";
        std::optional<platform::PlatformResult<std::string>> answer;
        view->evaluate_in_page(script, [&](platform::PlatformResult<std::string> a) { answer = std::move(a); });
        if (!run_until([&] { return answer.has_value(); }))
            return "no answer";
        return *answer ? **answer : answer->error();
    }
    static bool near(std::optional<platform::Rgba> seen, platform::Rgba wanted)
    {
        return seen && std::abs(seen->red - wanted.red) + std::abs(seen->green - wanted.green) +
                               std::abs(seen->blue - wanted.blue) <=
                           6;
    }
};

TEST_F(Wake, APageWithoutABackgroundIsRevealedWhiteInTheDarkTheme)
{
    ASSERT_TRUE(m_window->set_theme(platform::Theme::dark));
    open("a");
    ASSERT_TRUE(record_becomes("a", [](const ServiceRuntime& r) { return r.status == ViewState::ready; }));
    std::optional<platform::Rgba> seen;
    EXPECT_TRUE(run_until([&] {
        seen = shown_colour("a");
        return near(seen, {255, 255, 255, 255});
    })) << (seen ? std::to_string(seen->red) + "," + std::to_string(seen->green) + "," + std::to_string(seen->blue)
                 : std::string("no picture"));
}

TEST_F(Wake, AServiceOpenedWithTheFocusTakesTheKeyboardFromTheOneBefore)
{
    ASSERT_TRUE(focus_window());
    for (const char* id : {"b", "a"}) {
        open(id);
        ASSERT_TRUE(record_becomes(id, [](const ServiceRuntime& r) { return r.status == ViewState::ready; }));
        std::string said;
        EXPECT_TRUE(run_until([&] {
            said = page_says(id, "document.hasFocus()");
            return said == "true";
        })) << id << ": " << said;
    }
    EXPECT_EQ(page_says("b", "document.hasFocus()"), "false");
}

} // namespace
} // namespace ombrix
