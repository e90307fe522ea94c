// A service page's media requests and script dialogs on real views: the ask the core makes of the chrome,
// the page's promise after the answer, the message box of an alert on screen and the confirm of a page off
// screen. The engine's mock capture devices stand in for a camera. (Capturing the screen is not here: under
// Xvfb the engine refuses getDisplayMedia with InvalidStateError before it asks, even from a typed key.)

#include "core_desktop_fixture.h"
#include "services/permissions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ombrix {
namespace {

using platform::gtk::testing::run_until;

constexpr std::string_view PAGE = "<!doctype html><html><head><title>ready</title></head><body>page</body></html>";

class PageAsks : public testing::CoreDesktopTest {
protected:
    void SetUp() override
    {
        m_server.pages["/page"] = std::string(PAGE);
        start_core({{"a", "/page"}});
        open("a");
        m_view = system().desktop_webview("svc-a");
        ASSERT_TRUE(m_view);
        WebKitSettings* settings = webkit_web_view_get_settings(m_view->native());
        webkit_settings_set_enable_media_stream(settings, TRUE);
        webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
        ASSERT_TRUE(run_until([&] { return title() == "ready"; }, std::chrono::seconds(30))) << title();
    }

    std::string title()
    {
        const char* t = webkit_web_view_get_title(m_view->native());
        return t ? t : "";
    }

    // Runs `script` in the page without waiting for what it starts.
    void run(const std::string& script)
    {
        bool done = false;
        platform::gtk::testing::evaluate_in_page_world(*m_view, script + ";1",
                                                       [&](platform::PlatformResult<std::string>) { done = true; });
        ASSERT_TRUE(run_until([&] { return done; }));
    }

    std::optional<MediaAsk> pending_ask()
    {
        std::optional<MediaAsk> ask;
        EXPECT_TRUE(run_until([&] {
            auto guard = m_app->shared().lock();
            ask = m_app->shared().media_asks.pending;
            return ask.has_value();
        }));
        return ask;
    }

    std::shared_ptr<platform::gtk::DesktopWebView> m_view;
};

TEST_F(PageAsks, ACameraAskSettlesThePagesPromiseByTheAnswer)
{
    for (auto [choice, outcome] : {std::pair{"once", "allowed"}, std::pair{"deny", "refused NotAllowedError"}}) {
        SCOPED_TRACE(choice);
        run("document.title='asking';navigator.mediaDevices.getUserMedia({video:true}).then("
            "()=>{document.title='allowed'},e=>{document.title='refused '+e.name})");
        auto ask = pending_ask();
        ASSERT_TRUE(ask);
        EXPECT_TRUE(ask->camera);
        EXPECT_FALSE(ask->mic);
        EXPECT_TRUE(answer_media(*m_app, ask->no, ask->ver, choice));
        EXPECT_TRUE(run_until([&] { return title() == outcome; })) << title();
        // A new page forgets the once answer, so the next round asks again.
        ASSERT_TRUE(m_view->reload());
        ASSERT_TRUE(run_until([&] { return title() == "ready"; })) << title();
    }
}

TEST_F(PageAsks, AnAlertOnScreenIsAMessageBoxTheTestAnswers)
{
    run("setTimeout(()=>{alert('Saved.');document.title='after alert'},0)");
    auto& dialogs = system().desktop_dialogs();
    ASSERT_TRUE(run_until([&] { return !dialogs.open_messages().empty(); }));
    GtkWidget* box = dialogs.message_widget(dialogs.open_messages().front());
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(box)), "127.0.0.1");
    EXPECT_NE(title(), "after alert");
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    EXPECT_TRUE(run_until([&] { return title() == "after alert"; })) << title();
}

TEST_F(PageAsks, AConfirmOffScreenIsFalseAtOnce)
{
    {
        auto guard = m_app->shared().lock();
        m_app->shared().overlay_covered = true;
    }
    run("document.title='confirm '+confirm('Leave?')");
    EXPECT_TRUE(run_until([&] { return title() == "confirm false"; })) << title();
    EXPECT_TRUE(system().desktop_dialogs().open_messages().empty());
}

} // namespace
} // namespace ombrix
