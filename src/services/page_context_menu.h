#pragma once

// The page's right-click menu: the engine's items that make sense in a workspace of web apps are kept,
// the ones that open a link in a new tab or window give way to one "Open link in browser", and a text
// selection gets a web search and a translation item. The chrome's own view keeps only the edit items of
// its text fields. Pure: the platform layer hands the engine's items in and shows what comes out.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

inline constexpr std::size_t MENU_SELECTION_CHARS = 200;
inline constexpr std::size_t MENU_LABEL_QUOTE_CHARS = 30;
// The names of the menu's own items.
inline constexpr std::string_view OWN_OPEN_LINK = "ombrix-open-link";
inline constexpr std::string_view OWN_SEARCH = "ombrix-search";
inline constexpr std::string_view OWN_TRANSLATE = "ombrix-translate";

enum class MenuItemCategory {
    back, forward, reload, open_link, copy_link, copy_image, save_image, undo, redo, cut, copy, paste,
    paste_plain, select_all, spelling, add_to_dictionary, emoji, inspect, search, translate, unknown,
};

struct PageMenuItem {
    // The engine's unlocalised name of the item, or one of the own names above.
    std::string name;
    std::string label;
    bool separator = false;
    // For own items: the link or the selection the item acts on.
    std::string payload;
    bool operator==(const PageMenuItem&) const = default;
};

struct PageMenuTarget {
    bool editable = false;
    // Any link under the pointer, as the page has it.
    std::optional<std::string> link;
    // The selected text, when there is a selection.
    std::optional<std::string> selection;
};

struct PageMenuFacts {
    bool has_service = false; // a service view or popup, not the chrome
    bool full_menu = false;
    bool own_items = false; // the engine can add items of ours
    bool devtools = false;  // the service may open developer tools
};

struct PageMenu {
    std::vector<PageMenuItem> items; // empty: no menu at all
    bool inspect_kept = false;
};

MenuItemCategory classify_menu_item(const PageMenuItem& item);

PageMenu build_page_menu(std::vector<PageMenuItem> engine_items, const PageMenuTarget& target,
                         const PageMenuFacts& facts);

// White space collapsed to single spaces, trimmed, cut to MENU_SELECTION_CHARS; none when nothing is left.
std::optional<std::string> selection_text(std::string_view text);
// `template “…”` with the selection cut to MENU_LABEL_QUOTE_CHARS and "…".
std::string quoted_menu_label(std::string_view label_template, std::string_view selection);

// The translation's target language for the UI language tag ("en" when empty).
std::string translate_target(std::string_view ui_language);
// The web search and translation addresses for a selection; none when the selection is empty.
std::optional<std::string> search_address(std::string_view selection);
std::optional<std::string> translate_address(std::string_view selection, std::string_view ui_language);
// application/x-www-form-urlencoded.
std::string form_encode(std::string_view text);

} // namespace ombrix
