/*
 * Checks which menu comes out for given engine items, view and target, and how a selection turns
 * into labels and addresses. Menus are compared by item name with separators shown as dashes, so
 * one list covers both order and content. The label checks expect the English UI texts.
 */
#include "services/page_context_menu.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

// An empty label becomes "x", which matches none of the own labels, so the item is classified by
// its name alone.
PageMenuItem item(std::string name, std::string label = {})
{
    return {std::move(name), label.empty() ? std::string("x") : std::move(label), false, {}};
}

PageMenuItem separator()
{
    return {"separator", "", true, {}};
}

std::vector<std::string> names(const PageMenu& menu)
{
    std::vector<std::string> out;
    for (const auto& i : menu.items)
        out.push_back(i.separator ? "-" : i.name);
    return out;
}

// Every fact is on, so a missing item points to the target or to the item itself.
const PageMenuFacts SERVICE{.has_service = true, .full_menu = true, .own_items = true, .devtools = true};

TEST(PageMenu, OneOwnLinkItemWhereTheLastOpenLinkItemWas)
{
    std::vector<PageMenuItem> engine{item("openLinkInNewTab"), item("openLinkInNewWindow"), item("copyLink"),
                                     separator(), item("downloadLink"), item("inspectElement")};
    // The walk from the end meets openLinkInNewWindow first and replaces it, then erases
    // openLinkInNewTab, which leaves the own item in front. downloadLink has no category and goes.
    auto menu = build_page_menu(engine, {.link = "https://x.example/a"}, SERVICE);
    EXPECT_EQ(names(menu), (std::vector<std::string>{"ombrix-open-link", "copyLink", "-", "inspectElement"}));
    EXPECT_EQ(menu.items[0].label, "Open link in browser");
    EXPECT_EQ(menu.items[0].payload, "https://x.example/a");
    EXPECT_TRUE(menu.inspect_kept);

    // A mailto link is no web link: both open items go and nothing replaces them, while copyLink
    // stays.
    auto mail = build_page_menu(engine, {.link = "mailto:a@x.example"}, SERVICE);
    EXPECT_EQ(names(mail), (std::vector<std::string>{"copyLink", "-", "inspectElement"}));
}

TEST(PageMenu, WhatEachKindOfViewKeeps)
{
    std::vector<PageMenuItem> engine{item("back"),     item("reload"), separator(), item("cut"),
                                     item("copy"),     item("paste"),  item("emoji"), separator(),
                                     item("inspect")};
    struct Case {
        const char* what;
        PageMenuFacts facts;
        PageMenuTarget target;
        std::vector<std::string> names;
    };
    // Emoji needs an editable target, so it shows in the chrome field but not on the page. Where
    // the chrome loses its page items, or devtools are off, the separator next to them goes too.
    const Case cases[] = {
        {"chrome text", {}, {}, {}},
        {"chrome field", {}, {.editable = true}, {"cut", "copy", "paste", "emoji"}},
        {"page text", SERVICE, {}, {"back", "reload", "-", "cut", "copy", "paste", "-", "inspect"}},
        {"devtools off", PageMenuFacts{.has_service = true, .full_menu = true, .own_items = true},
         {},
         {"back", "reload", "-", "cut", "copy", "paste"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(build_page_menu(engine, c.target, c.facts)), c.names) << c.what;
}

TEST(PageMenu, StraySeparatorsGoAndAnEmptyMenuIsNone)
{
    // Dropping the unknown item and the link item, for which there is no link, leaves three
    // separators before copy and two after it, and all five must go.
    std::vector<PageMenuItem> engine{separator(), item("unknownThing"), separator(), separator(), item("copy"),
                                     separator(), item("openLinkInNewTab"), separator()};
    EXPECT_EQ(names(build_page_menu(engine, {}, SERVICE)), (std::vector<std::string>{"copy"}));
    EXPECT_TRUE(build_page_menu({item("unknownThing"), separator()}, {}, SERVICE).items.empty());
}

TEST(PageMenu, SelectionItemsQuoteThirtyCharactersAndSearchTwoHundred)
{
    // Collapsed, this is 100 + 1 + 150 = 251 characters, so the cut at 200 leaves 99 of the b's.
    std::string selection = "  " + std::string(100, 'a') + " \n\t " + std::string(150, 'b');
    auto menu = build_page_menu({item("copy")}, {.selection = selection}, SERVICE);
    ASSERT_EQ(names(menu), (std::vector<std::string>{"copy", "ombrix-search", "ombrix-translate"}));
    EXPECT_EQ(menu.items[1].label, "Search the web for \u201C" + std::string(30, 'a') + "\u2026\u201D");
    EXPECT_EQ(menu.items[2].label, "Translate \u201C" + std::string(30, 'a') + "\u2026\u201D");
    std::string collapsed = std::string(100, 'a') + " " + std::string(99, 'b');
    EXPECT_EQ(menu.items[1].payload, collapsed);
    EXPECT_EQ(search_address(menu.items[1].payload),
              "https://duckduckgo.com/?q=" + std::string(100, 'a') + "+" + std::string(99, 'b'));

    // A misspelt word's menu has suggestions, not a search for the mistake.
    auto spelling = build_page_menu({item("spellcheck"), item("copy")}, {.selection = "teh"}, SERVICE);
    EXPECT_EQ(names(spelling), (std::vector<std::string>{"spellcheck", "copy"}));
    // Without own items, or with only white space selected, there is nothing to add.
    auto engine_only = SERVICE;
    engine_only.own_items = false;
    EXPECT_EQ(names(build_page_menu({item("copy")}, {.selection = "word"}, engine_only)),
              (std::vector<std::string>{"copy"}));
    EXPECT_EQ(names(build_page_menu({item("copy")}, {.selection = " \n "}, SERVICE)),
              (std::vector<std::string>{"copy"}));
}

TEST(PageMenu, TranslationTargets)
{
    // zh-SG names neither the traditional script nor one of the regions tw, hk and mo, so it falls
    // to zh-CN; DE shows that case is ignored.
    const std::pair<const char*, const char*> cases[] = {
        {"zh-Hant-TW", "zh-TW"}, {"zh-SG", "zh-CN"}, {"zh-HK", "zh-TW"}, {"zh", "zh-CN"}, {"nb-NO", "no"},
        {"nn", "no"},            {"fil-PH", "tl"},   {"pt-BR", "pt"},    {"", "en"},     {"DE", "de"},
    };
    for (const auto& [tag, target] : cases)
        EXPECT_EQ(translate_target(tag), target) << tag;
    // Left as it is, the & would end the text parameter after "Guten Tag".
    EXPECT_EQ(translate_address("Guten Tag & mehr", "fil-PH"),
              "https://translate.google.com/?sl=auto&tl=tl&text=Guten+Tag+%26+mehr");
    EXPECT_EQ(translate_address("  ", "en"), std::nullopt);
}

} // namespace
} // namespace ombrix
