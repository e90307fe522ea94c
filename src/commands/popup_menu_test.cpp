/*
 * Checks the reading of menu texts by itself first, then the whole command against simulated
 * desktop menus. The second part keeps each reply in a shared holder, because an answer arrives
 * only when the menu is picked from, dismissed or replaced. That lets the tests look at the time
 * before the answer as well as at the answer itself.
 */
#include "commands/popup_menu.h"

#include "commands/commands_test_fixture.h"
#include "commands/not_available.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ombrix::commands {
namespace {

using platform::MenuItemKind;
using testing::CommandsFixture;

TEST(MenuRequest, ReadsKindsChecksAndGreyedItems)
{
    auto read = read_menu_request(R"({"x":10.5,"y":-4,"items":[
        {"id":"reload","text":"Reload","enabled":false},
        "-",
        {"id":"awake","text":"Keep awake","checked":true},
        {"text":"Workspaces","items":[{"id":"ws:a","text":"Work","checked":false},{"id":"ws:new","text":"New workspace…"}]}
    ]})");
    ASSERT_TRUE(read.has_value()) << read.error();
    const auto& items = read->items;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].kind, MenuItemKind::plain);
    EXPECT_FALSE(items[0].enabled);
    EXPECT_EQ(items[1].kind, MenuItemKind::separator);
    EXPECT_EQ(items[2].kind, MenuItemKind::check);
    EXPECT_TRUE(items[2].checked);
    ASSERT_EQ(items[3].kind, MenuItemKind::submenu);
    ASSERT_EQ(items[3].children.size(), 2u);
    // Its \"checked\" is false and still makes it a check item; the neighbour without the key
    // stays plain.
    EXPECT_EQ(items[3].children[0].id, "ws:a");
    EXPECT_EQ(items[3].children[1].kind, MenuItemKind::plain);
    // A point left of or above the view opens at its edge.
    EXPECT_EQ(read->at, (platform::MenuPoint{10.5, 0}));
}

TEST(MenuRequest, RefusesWhatDoesNotRead)
{
    // Three wraps around the first submenu give four nested ones. With the top list at depth 1,
    // the third submenu's list is depth 4 and is refused there.
    std::string deep = R"({"text":"d","items":[{"id":"x","text":"x"}]})";
    for (int i = 0; i < 3; ++i)
        deep = R"({"text":"d","items":[)" + deep + "]}";
    std::string many = R"({"x":0,"y":0,"items":[)";
    // The loop includes the limit itself and so writes 401 items, one more than allowed; the comma
    // is left out before the first.
    for (std::size_t i = 0; i <= MENU_MAX_ITEMS; ++i)
        many += std::string(i ? "," : "") + R"({"id":"a","text":"a"})";
    many += "]}";
    struct Case {
        std::string args;
        const char* error;
    };
    // Each text has one fault, because reading stops at the first and would hide a second. The
    // items are read before the point, so the cases about the point carry a valid item.
    const Case cases[] = {
        {"not json", "The menu does not read."},
        {R"({"x":0,"y":0})", "The menu's items must be a list."},
        {R"({"x":0,"y":0,"items":[]})", "The menu has no items."},
        {R"({"x":0,"y":0,"items":[7]})", "A menu item must be an object or \"-\"."},
        {R"({"x":0,"y":0,"items":[{"id":"a"}]})", "A menu item needs a text."},
        {R"({"x":0,"y":0,"items":[{"text":"a"}]})", "A menu item needs an id."},
        {R"({"x":0,"y":0,"items":[{"id":"a","text":"a","checked":"yes"}]})",
         "A menu item's \"checked\" must be true or false."},
        {R"({"x":0,"y":0,"items":[{"id":"a","text":"a","enabled":1}]})",
         "A menu item's \"enabled\" must be true or false."},
        {R"({"x":0,"y":0,"items":[{"id":"a","text":")" + std::string(MENU_MAX_TEXT + 1, 'a') + R"("}]})",
         "A menu item's text is too long."},
        {R"({"x":0,"y":0,"items":[)" + deep + "]}", "The menu nests too deep."},
        {many, "The menu has too many items."},
        {R"({"y":0,"items":[{"id":"a","text":"a"}]})", "The menu needs a point to open at."},
        {R"({"x":"1","y":0,"items":[{"id":"a","text":"a"}]})", "The menu needs a point to open at."},
        {R"({"x":1e300,"y":0,"items":[{"id":"a","text":"a"}]})", "The menu's point is out of range."},
    };
    for (const auto& c : cases) {
        auto read = read_menu_request(c.args);
        // Cutting the text to 80 characters keeps a failure of the 401-item case readable.
        ASSERT_FALSE(read.has_value()) << c.args.substr(0, 80);
        EXPECT_EQ(read.error(), c.error) << c.args.substr(0, 80);
    }
}

// The chrome's call, answered only once the menu has closed.
struct Pending {
    std::optional<Answer> answer;
};

// Opens a menu and returns while it may still be open, so the answer can be empty. The callback
// holds its own share of the holder and can fill it later.
std::shared_ptr<Pending> popup(CommandsFixture& f, std::string args)
{
    auto pending = std::make_shared<Pending>();
    f.layer().invoke({"menu|popup", std::move(args), "chrome", "main", std::string(testing::CHROME_ORIGIN)},
                     [pending](Answer a) { pending->answer = std::move(a); });
    f.settle();
    return pending;
}

// The doubled ampersand is the menu notation for a single one, which is why the test below picks
// this item as R&D. The item lies in a submenu, so picking it also covers nested entries.
constexpr const char* SERVICE_MENU = R"({"x":12,"y":40,"items":[
    {"id":"reload","text":"Reload","enabled":false},{"id":"sleep","text":"Sleep"},
    {"id":"awake","text":"Keep awake","checked":false},"-",
    {"text":"Workspaces","items":[{"id":"ws:a","text":"R&&D"}]}]})";

TEST(PopupMenuCommand, AnswersThePickOrNullOnceTheMenuCloses)
{
    struct Case {
        const char* user; // what the user picks by text; empty: closes the menu
        std::optional<std::string> picked; // a pick the menu refuses leaves it open
        Answer answer;
    };
    // The picks go by the shown text while the answers carry the ids as JSON, so \"Keep awake\"
    // comes back as \"awake\" in quotes.
    const Case cases[] = {
        {"Sleep", "Sleep", std::string(R"("sleep")")},
        {"Keep awake", "Keep awake", std::string(R"("awake")")},
        {"R&D", "R&D", std::string(R"("ws:a")")},
        {"", std::nullopt, std::string("null")},
    };
    for (const auto& c : cases) {
        CommandsFixture f;
        auto pending = popup(f, SERVICE_MENU);
        EXPECT_FALSE(pending->answer.has_value()) << "answered before the menu closed";
        auto& menus = f.system.sim_popup_menus();
        ASSERT_TRUE(menus.last().has_value());
        EXPECT_EQ(menus.last()->webview_label, "chrome");
        EXPECT_EQ(menus.last()->at, (platform::MenuPoint{12, 40}));
        // A greyed item cannot be picked; the menu stays open.
        EXPECT_FALSE(menus.pick_text("Reload"));
        // A case without a pick dismisses the menu, which must answer null and not leave the call
        // waiting.
        EXPECT_TRUE(c.picked ? menus.pick_text(*c.picked) : menus.dismiss());
        f.settle();
        ASSERT_TRUE(pending->answer.has_value()) << c.user;
        EXPECT_EQ(*pending->answer, c.answer) << c.user;
        EXPECT_FALSE(menus.last()->open);
    }
}

// Opening the second menu must settle the first call with null, or the chrome would wait for a
// menu that is gone. The second stays unanswered until its own pick.
TEST(PopupMenuCommand, ANewMenuClosesTheOpenOneWithNull)
{
    CommandsFixture f;
    auto first = popup(f, SERVICE_MENU);
    auto second = popup(f, R"({"x":0,"y":0,"items":[{"id":"all","text":"All services","checked":true}]})");
    ASSERT_TRUE(first->answer.has_value());
    EXPECT_EQ(*first->answer, Answer(std::string("null")));
    EXPECT_FALSE(second->answer.has_value());
    ASSERT_TRUE(f.system.sim_popup_menus().pick_text("All services"));
    f.settle();
    EXPECT_EQ(*second->answer, Answer(std::string(R"("all")")));
}

TEST(PopupMenuCommand, BadMenusAndMenuBarSettersAreRefused)
{
    CommandsFixture f;
    EXPECT_EQ(f.call("menu|popup", R"({"x":0,"y":0,"items":[]})"), Answer(std::unexpected(std::string("The menu has no items."))));
    // No menu was recorded, so the refusal came before the desktop's menus were reached.
    EXPECT_FALSE(f.system.sim_popup_menus().last().has_value());
    // These names share the prefix but are not the pop-up, so each is answered with the sentence
    // that carries its own name.
    for (std::string name : {"menu|set_as_app_menu", "menu|set_as_window_menu", "menu|new"})
        EXPECT_EQ(f.call(name), Answer(std::unexpected(not_available_text(name)))) << name;
}

} // namespace
} // namespace ombrix::commands
