#include "shell/tray_model.h"

#include "shell/native_strings.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using platform::MenuItem;
using platform::MenuItemKind;

constexpr std::uint64_t NOW = 1'800'000'000'000;

struct ModelCase {
    AppState state;
    std::map<std::string, ServiceRuntime, std::less<>> runtimes;
    bool locked = false;
    std::string morning;

    Service& add(std::string id, std::uint32_t unread, bool attention = false)
    {
        Service s;
        s.id = id;
        s.name = "Name " + id;
        {
            ServiceRuntime r(id, {});
            r.unread = unread;
            r.attention = attention;
            runtimes[id] = r;
        }
        return state.services.emplace_back(std::move(s));
    }
    TrayMenuModel model() const { return tray_menu_model({state, runtimes, locked, NOW, morning}); }
};

std::vector<std::string> ids(const std::vector<TrayNewItem>& items)
{
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.id);
    return out;
}

// "[x] text" for checks, "> text {...}" for submenus, "-" for separators, "id: text" otherwise.
std::vector<std::string> outline(const std::vector<MenuItem>& items)
{
    std::vector<std::string> out;
    for (const auto& item : items) {
        switch (item.kind) {
        case MenuItemKind::separator:
            out.push_back("-");
            break;
        case MenuItemKind::check:
            out.push_back(std::string(item.checked ? "[x] " : "[ ] ") + item.id + ": " + item.text);
            break;
        case MenuItemKind::submenu: {
            std::string line = "> " + item.text + " {";
            for (const auto& child : item.children)
                line += " " + child.id + ": " + child.text + ";";
            out.push_back(line + " }");
            break;
        }
        case MenuItemKind::plain:
            out.push_back(item.id + ": " + item.text);
            break;
        }
    }
    return out;
}

TEST(TrayModel, ListsTheFirstEightCountingServicesInServiceOrder)
{
    ModelCase c;
    for (int i = 1; i <= 9; ++i)
        c.add("s" + std::to_string(i), static_cast<std::uint32_t>(i));
    c.add("quiet", 0);
    auto model = c.model();
    EXPECT_EQ(ids(model.new_items), (std::vector<std::string>{"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"}));
    EXPECT_EQ(model.new_items[2], (TrayNewItem{"s3", "Name s3", 3}));
}

TEST(TrayModel, LeavesOutServicesThatShowNoBadge)
{
    ModelCase c;
    c.add("off", 2).enabled = false;
    c.add("nobadge", 2).badge = false;
    c.add("private", 2).is_private = true;
    c.add("attention", 0, true);
    c.add("counted", 4);
    Service without_runtime;
    without_runtime.id = "asleep";
    c.state.services.push_back(without_runtime);
    auto model = c.model();
    EXPECT_EQ(ids(model.new_items), (std::vector<std::string>{"attention", "counted"}));
    // Leaving out the private service is the menu's own rule; the totals count it (badge tests).
}

TEST(TrayModel, PauseLockAndLockedApp)
{
    struct Case {
        const char* what;
        bool dnd;
        std::optional<std::uint64_t> until;
        bool lock_set;
        bool locked;
        bool paused;
        bool lock_available;
        std::size_t new_items;
    };
    const Case cases[] = {
        {"pause running", false, NOW + 1, false, false, true, false, 1},
        {"pause over", false, NOW, false, false, false, false, 1},
        {"dnd on beats a pause", true, NOW + 1, false, false, false, false, 1},
        {"lock password set", false, std::nullopt, true, false, false, true, 1},
        {"locked: nothing but dnd and the label", false, NOW + 1, true, true, false, false, 0},
    };
    for (const auto& k : cases) {
        ModelCase c;
        c.add("a", 1);
        c.state.settings.dnd = k.dnd;
        c.state.settings.dnd_until = k.until;
        if (k.lock_set)
            c.state.settings.lock = "verifier";
        c.locked = k.locked;
        c.morning = "Bis 8 Uhr";
        auto model = c.model();
        EXPECT_EQ(model.paused, k.paused) << k.what;
        EXPECT_EQ(model.lock_available, k.lock_available) << k.what;
        EXPECT_EQ(model.new_items.size(), k.new_items) << k.what;
        EXPECT_EQ(model.dnd, k.dnd) << k.what;
        EXPECT_EQ(model.morning_label, "Bis 8 Uhr") << k.what;
    }
}

TEST(TrayModel, PauseEndsCountOnlyWhenBothArePaused)
{
    TrayMenuModel a{.paused = true, .pause_end = 10};
    TrayMenuModel b = a;
    b.pause_end = 20;
    EXPECT_FALSE(a == b);
    a.paused = b.paused = false;
    EXPECT_TRUE(a == b);
    b.new_items.push_back({"x", "X", 0});
    EXPECT_FALSE(a == b);
    a.new_items.push_back({"x", "X", 1});
    EXPECT_FALSE(a == b);
}

TEST(TrayMenu, AmpersandsInNamesAreDoubled)
{
    EXPECT_EQ(menu_literal("Tom & Jerry && Co&"), "Tom && Jerry &&&& Co&&");
    EXPECT_EQ(menu_literal("plain"), "plain");

    TrayMenuModel model;
    model.new_items = {{"m", "Mail & Chat", 12}, {"n", "News", 0}};
    auto lines = outline(tray_menu_items(model, false, false));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "svc:m: Mail && Chat (12)");
    EXPECT_EQ(lines[1], "svc:n: News (" + tr("trayNew") + ")");
    EXPECT_EQ(lines[2], "-");
}

TEST(TrayMenu, TheWholeMenuForEachState)
{
    const std::vector<std::string> head = {"open: " + tr("trayOpen"), "settings: " + tr("traySettings"), "-"};
    const std::string pause_menu = "> " + tr("trayPause") + " { pause:hour: " + tr("pauseHour") +
                                   "; pause:hours3: " + tr("pauseHours3") + "; pause:morning: " +
                                   tr("pauseMorning") + "; pause:tomorrow: " + tr("pauseTomorrow") + "; }";
    auto tail = [](bool lock) {
        std::vector<std::string> t = {"hibernate: " + tr("trayHibernate"), "reload_all: " + tr("trayReload")};
        if (lock)
            t.push_back("lock: " + tr("trayLock"));
        t.push_back("-");
        t.push_back("quit: " + tr("trayQuit"));
        return t;
    };
    auto expect = [&](std::vector<std::string> middle, bool lock) {
        std::vector<std::string> all = head;
        all.insert(all.end(), middle.begin(), middle.end());
        auto t = tail(lock);
        all.insert(all.end(), t.begin(), t.end());
        return all;
    };

    // dnd off, no pause: the submenu.
    EXPECT_EQ(outline(tray_menu_items({}, false, true)),
              expect({"[ ] dnd: " + tr("trayDnd"), pause_menu, "[x] mute: " + tr("trayMute")}, false));
    // dnd off, pause running: only the resume item.
    EXPECT_EQ(outline(tray_menu_items({.paused = true, .lock_available = true}, false, false)),
              expect({"[ ] dnd: " + tr("trayDnd"), "resume: " + tr("trayResume"), "[ ] mute: " + tr("trayMute")},
                     true));
    // dnd on: neither.
    EXPECT_EQ(outline(tray_menu_items({.paused = true, .dnd = true}, true, false)),
              expect({"[x] dnd: " + tr("trayDnd"), "[ ] mute: " + tr("trayMute")}, false));
}

TEST(TrayMenu, TheChromesMorningLabelNamesThePause)
{
    auto morning = [](std::string label) {
        auto items = tray_menu_items({.morning_label = std::move(label)}, false, false);
        for (const auto& item : items)
            if (item.kind == MenuItemKind::submenu)
                return item.children.at(2).text;
        return std::string("no submenu");
    };
    EXPECT_EQ(morning("Bis 8 Uhr"), "Bis 8 Uhr");
    EXPECT_EQ(morning(""), tr("pauseMorning"));
}

} // namespace
} // namespace ombrix
