/*
 * Decides which items a page's right-click menu shows and builds the addresses for searching and
 * translating a selection. Each engine item gets a category and is kept, dropped or replaced
 * according to the view and the target; then the selection items are added and the separators
 * tidied. Selected text is collapsed and cut the same way for payloads, labels and addresses.
 * Nothing here holds state between calls.
 */
#include "services/page_context_menu.h"

#include "base/utf8.h"
#include "base/visible_text.h"
#include "shell/native_strings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace ombrix {

namespace {

struct NamedCategory {
    std::string_view name;
    MenuItemCategory category;
};

// Names are compared exactly, so each spelling needs its own row. The size must equal the number
// of rows: a spare slot would hold an empty name with back, the first category, and match any
// unnamed item.
constexpr std::array<NamedCategory, 28> ENGINE_NAMES{{
    {"back", MenuItemCategory::back},
    {"forward", MenuItemCategory::forward},
    {"reload", MenuItemCategory::reload},
    {"refresh", MenuItemCategory::reload},
    {"openLinkInNewTab", MenuItemCategory::open_link},
    {"openLinkInNewWindow", MenuItemCategory::open_link},
    {"custom", MenuItemCategory::open_link},
    {"copyLink", MenuItemCategory::copy_link},
    {"copyLinkLocation", MenuItemCategory::copy_link},
    {"copyLinkAddress", MenuItemCategory::copy_link},
    {"copyImage", MenuItemCategory::copy_image},
    {"saveImageAs", MenuItemCategory::save_image},
    {"undo", MenuItemCategory::undo},
    {"redo", MenuItemCategory::redo},
    {"cut", MenuItemCategory::cut},
    {"copy", MenuItemCategory::copy},
    {"paste", MenuItemCategory::paste},
    {"pasteAsPlainText", MenuItemCategory::paste_plain},
    {"pasteAndMatchStyle", MenuItemCategory::paste_plain},
    {"selectAll", MenuItemCategory::select_all},
    {"spellcheck", MenuItemCategory::spelling},
    {"spellCheck", MenuItemCategory::spelling},
    {"addToDictionary", MenuItemCategory::add_to_dictionary},
    {"emoji", MenuItemCategory::emoji},
    {"inspect", MenuItemCategory::inspect},
    {"inspectElement", MenuItemCategory::inspect},
    {"ombrix-search", MenuItemCategory::search},
    {"ombrix-translate", MenuItemCategory::translate},
}};

// Edit commands stay in every menu that is built; the rest depend on an editable target, devtools
// or the full menu. open_link and unknown end in false, but the caller deals with both before
// asking.
bool keeps(MenuItemCategory c, bool editable, const PageMenuFacts& facts)
{
    using C = MenuItemCategory;
    switch (c) {
    case C::undo: case C::redo: case C::cut: case C::copy: case C::paste: case C::paste_plain:
    case C::select_all: case C::spelling:
        return true;
    case C::add_to_dictionary: case C::emoji:
        return editable;
    case C::inspect:
        return facts.devtools;
    case C::back: case C::forward: case C::reload: case C::copy_link: case C::copy_image: case C::save_image:
    case C::search: case C::translate:
        return facts.full_menu;
    default:
        return false;
    }
}

bool is_web_link(std::string_view link)
{
    auto lower = [](std::string_view s, std::string_view prefix) {
        if (s.size() < prefix.size())
            return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
                return false;
        return true;
    };
    return lower(link, "http://") || lower(link, "https://");
}

// Takes out one separator per pass and starts over, since each removal can leave another one
// first, last or doubled. Separator, separator, copy, separator becomes copy after three removals.
void drop_stray_separators(std::vector<PageMenuItem>& items)
{
    bool removed = true;
    while (removed) {
        removed = false;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!items[i].separator)
                continue;
            if (i == 0 || i + 1 == items.size() || items[i - 1].separator) {
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
                removed = true;
                break;
            }
        }
    }
}

} // namespace

MenuItemCategory classify_menu_item(const PageMenuItem& item)
{
    for (const auto& entry : ENGINE_NAMES)
        if (entry.name == item.name)
            return entry.category;
    if (item.name == OWN_OPEN_LINK || item.label == tr("ctxOpenLink"))
        return MenuItemCategory::open_link;
    // The opening quote is part of the test, in the form quoted_menu_label writes it, so a label
    // that merely begins with the same words is not taken for a search.
    if (item.label.starts_with(tr("ctxSearch") + " \u201C"))
        return MenuItemCategory::search;
    if (item.label.starts_with(tr("ctxTranslate") + " \u201C"))
        return MenuItemCategory::translate;
    return MenuItemCategory::unknown;
}

PageMenu build_page_menu(std::vector<PageMenuItem> items, const PageMenuTarget& target, const PageMenuFacts& facts)
{
    PageMenu menu;
    // Chrome outside a text field: the empty result means no menu.
    if (!facts.full_menu && !target.editable)
        return menu;
    std::optional<std::string> link;
    if (target.link && is_web_link(*target.link))
        link = target.link;
    // The own link item only ever replaces an engine item; where the engine offers none to open
    // the link, none is added.
    bool own_link = facts.own_items && facts.has_service && link;
    bool own_inserted = false;
    bool spelling_kept = false;
    // From the end, so that erasing moves only items already visited, and the last open-link item
    // is the one replaced; earlier ones are erased.
    for (std::size_t i = items.size(); i-- > 0;) {
        if (items[i].separator)
            continue;
        auto category = classify_menu_item(items[i]);
        if (category == MenuItemCategory::open_link) {
            if (own_link && !own_inserted) {
                items[i] = {std::string(OWN_OPEN_LINK), tr("ctxOpenLink"), false, *link};
                own_inserted = true;
            } else {
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
            }
            continue;
        }
        if (category == MenuItemCategory::unknown || !keeps(category, target.editable, facts)) {
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        spelling_kept = spelling_kept || category == MenuItemCategory::spelling;
        menu.inspect_kept = menu.inspect_kept || category == MenuItemCategory::inspect;
    }
    if (facts.has_service && facts.own_items && facts.full_menu && target.selection && !spelling_kept) {
        if (auto text = selection_text(*target.selection)) {
            items.push_back({std::string(OWN_SEARCH), quoted_menu_label(tr("ctxSearch"), *text), false, *text});
            items.push_back({std::string(OWN_TRANSLATE), quoted_menu_label(tr("ctxTranslate"), *text), false, *text});
        }
    }
    // Must follow both the removals and the additions: a separator after copy would go if it came
    // last, but stays with a search item behind it.
    drop_stray_separators(items);
    menu.items = std::move(items);
    return menu;
}

std::optional<std::string> selection_text(std::string_view text)
{
    std::string joined;
    bool gap = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t from = at;
        char32_t c = utf8::next(text, at);
        if (utf8::is_white_space(c)) {
            // The gap is only remembered here and written before the next visible character, so
            // white space at either end leaves no trace: " a   b " becomes "a b".
            gap = !joined.empty();
            continue;
        }
        if (gap)
            joined += ' ';
        gap = false;
        joined.append(text.substr(from, at - from));
    }
    std::string cut = cut_chars(joined, MENU_SELECTION_CHARS);
    // The cut can fall right after a space. Removing it keeps the result trimmed, so a second
    // pass, as quoted_menu_label makes on text from build_page_menu, changes nothing.
    while (!cut.empty() && cut.back() == ' ')
        cut.pop_back();
    if (cut.empty())
        return std::nullopt;
    return cut;
}

std::string quoted_menu_label(std::string_view label_template, std::string_view selection)
{
    std::string q = selection_text(selection).value_or(std::string());
    // Exactly 30 characters stay whole; 31 become 30 and the ellipsis. Blank text gives empty
    // quotes.
    if (utf8::length(q) > MENU_LABEL_QUOTE_CHARS)
        q = cut_chars(q, MENU_LABEL_QUOTE_CHARS) + "\u2026";
    return std::string(label_template) + " \u201C" + q + "\u201D";
}

// The first part of the tag picks the language, and later parts matter for Chinese alone: "pt-BR"
// gives "pt", while "zh-Hant-TW" finds "hant" and gives "zh-TW". The tag is lower-cased first, so
// the comparisons hold for any spelling.
std::string translate_target(std::string_view ui_language)
{
    std::string tag(ui_language.empty() ? std::string_view("en") : ui_language);
    std::ranges::transform(tag, tag.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        auto dash = tag.find('-', from);
        parts.push_back(tag.substr(from, dash == std::string::npos ? std::string::npos : dash - from));
        if (dash == std::string::npos)
            break;
        from = dash + 1;
    }
    const std::string& first = parts.front();
    if (first == "fil")
        return "tl";
    if (first == "nb" || first == "nn")
        return "no";
    if (first == "zh") {
        bool traditional = std::any_of(parts.begin() + 1, parts.end(), [](const std::string& p) {
            return p == "tw" || p == "hk" || p == "mo" || (p.size() >= 4 && p.starts_with("hant"));
        });
        return traditional ? "zh-TW" : "zh-CN";
    }
    return first;
}

// Works byte by byte, so a character of several UTF-8 bytes becomes several escapes: "é" is C3 A9
// and gives %C3%A9.
std::string form_encode(std::string_view text)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because c >> 4 picks a digit from HEX: & is 0x26 and gives 2 and 6, while a
    // negative value would index before the table.
    for (unsigned char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '*' || c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

std::optional<std::string> search_address(std::string_view selection)
{
    auto q = selection_text(selection);
    if (!q)
        return std::nullopt;
    return "https://duckduckgo.com/?q=" + form_encode(*q);
}

std::optional<std::string> translate_address(std::string_view selection, std::string_view ui_language)
{
    auto text = selection_text(selection);
    if (!text)
        return std::nullopt;
    return "https://translate.google.com/?sl=auto&tl=" + form_encode(translate_target(ui_language)) +
           "&text=" + form_encode(*text);
}

} // namespace ombrix
