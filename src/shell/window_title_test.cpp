#include "shell/window_title.h"

#include "shell/tray_test_support.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

TEST(WindowTitle, Texts)
{
    EXPECT_EQ(window_title_text(std::nullopt, 5), "Ombrix");
    EXPECT_EQ(window_title_text("Mail", 0), "Mail \u00b7 Ombrix");
    EXPECT_EQ(window_title_text("Mail", 12), "(12) Mail \u00b7 Ombrix");
    EXPECT_EQ(window_title_text("Mail", 4'294'967'295u), "(4294967295) Mail \u00b7 Ombrix");
}

class WindowTitleTest : public testing::DesktopTest {
protected:
    WindowTitleTest() : main(open_main_window())
    {
        add_service("a", "Alpha");
        add_service("b", "Beta");
        with_state([](Shared& s) { s.state.active_service = "a"; });
        set_unread("a", 3);
        set_unread("b", 4);
    }

    std::string title()
    {
        update_window_title(app);
        loop().run_pending();
        return *main.title();
    }

    platform::sim::SimWindow& main;
};

TEST_F(WindowTitleTest, FollowsTheServiceOnShowAndTheTotal)
{
    EXPECT_EQ(title(), "(7) Alpha \u00b7 Ombrix");
    with_state([](Shared& s) { s.state.active_service = "b"; });
    EXPECT_EQ(title(), "(7) Beta \u00b7 Ombrix");
    set_unread("b", 0);
    EXPECT_EQ(title(), "(3) Beta \u00b7 Ombrix");
    with_state([](Shared& s) { s.state.settings.dock_badge = false; });
    EXPECT_EQ(title(), "Beta \u00b7 Ombrix");
}

TEST_F(WindowTitleTest, NoServiceNoCount)
{
    struct Case {
        const char* what;
        void (*change)(Shared&, TrayValues&);
    };
    const Case cases[] = {
        {"no active service", [](Shared& s, TrayValues&) { s.state.active_service.reset(); }},
        {"unknown active service", [](Shared& s, TrayValues&) { s.state.active_service = "gone"; }},
        {"disabled", [](Shared& s, TrayValues&) { s.state.services[0].enabled = false; }},
        {"locked", [](Shared& s, TrayValues&) { s.locked = true; }},
        {"stage covered", [](Shared& s, TrayValues&) { s.overlay_covered = true; }},
        {"put away", [](Shared&, TrayValues& v) { v.put_away = true; }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(title(), "(7) Alpha \u00b7 Ombrix");
        with_state([&](Shared& s) { c.change(s, values()); });
        EXPECT_EQ(title(), "Ombrix") << c.what;
        with_state([&](Shared& s) {
            s.state.active_service = "a";
            s.state.services[0].enabled = true;
            s.locked = false;
            s.overlay_covered = false;
            values().put_away = false;
        });
    }
}

TEST_F(WindowTitleTest, SetsTheTitleOnlyWhenItChanged)
{
    auto set_titles = [&] {
        int n = 0;
        for (const auto& call : main.calls())
            n += call == "set_title";
        return n;
    };
    title();
    int after_first = set_titles();
    title();
    set_unread("b", 4);
    title();
    EXPECT_EQ(set_titles(), after_first);
    set_unread("b", 5);
    title();
    EXPECT_EQ(set_titles(), after_first + 1);
}

} // namespace
} // namespace ombrix
