/*
 * Lists a WebKit menu's items under plain names, then fills the same menu again from a list that
 * may drop, reorder or add items. The two steps are tied together by the payload: reading writes
 * "#" and the item's position, and rebuilding looks that position up in the menu as it stands
 * then. The engine's items must therefore stay unchanged between the two calls. An entry with any
 * other payload becomes a new separator or an action that hands a copy of itself to the callback.
 */
#include "platform/gtk/context_menus.h"

#include <charconv>
#include <string>
#include <utility>
#include <vector>

namespace ombrix::platform::gtk {

namespace {

// A payload that begins with this is taken for a position, so an added item must not use it:
// "#tag" holds no number and would be dropped.
constexpr std::string_view ENGINE_PREFIX = "#";

// The name does not identify an item: three spelling actions share "spellcheck", and an action not
// listed gives "". Such items can still be put back, because the payload alone finds them.
const char* action_name(WebKitContextMenuAction action)
{
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK: return "back";
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD: return "forward";
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD: return "reload";
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK: return "openLinkInNewTab";
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW: return "openLinkInNewWindow";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD: return "copyLink";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD: return "copyImage";
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK: return "saveImageAs";
    case WEBKIT_CONTEXT_MENU_ACTION_CUT: return "cut";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY: return "copy";
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE: return "paste";
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT: return "pasteAsPlainText";
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return "selectAll";
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
        return "spellcheck";
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING: return "addToDictionary";
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI: return "emoji";
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: return "inspectElement";
    default: return "";
    }
}

// Holds copies, since the click comes after the caller's item list may be gone. The signal
// connection owns it.
struct PickData {
    ContextMenuItem item;
    std::function<void(const ContextMenuItem&)> on_pick;
};

void on_activate(GSimpleAction*, GVariant*, gpointer data)
{
    auto* pick = static_cast<PickData*>(data);
    if (pick->on_pick)
        pick->on_pick(pick->item);
}

} // namespace

ContextMenuRequest read_context_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit)
{
    ContextMenuRequest request;
    request.editable = webkit_hit_test_result_context_is_editable(hit);
    if (webkit_hit_test_result_context_is_link(hit))
        if (const char* uri = webkit_hit_test_result_get_link_uri(hit))
            request.link = uri;
    request.has_selection = webkit_hit_test_result_context_is_selection(hit);
    // Separators are counted too, so the number matches the place in the list: Back, separator,
    // Reload become "#0", "#1", "#2".
    guint i = 0;
    for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next, ++i) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
        ContextMenuItem entry;
        entry.separator = webkit_context_menu_item_is_separator(item);
        entry.name = entry.separator ? "separator" : action_name(webkit_context_menu_item_get_stock_action(item));
        entry.payload = std::string(ENGINE_PREFIX) + std::to_string(i);
        request.items.push_back(std::move(entry));
    }
    return request;
}

void rebuild_context_menu(WebKitContextMenu* menu, const std::vector<ContextMenuItem>& items,
                          std::function<void(const ContextMenuItem&)> on_pick)
{
    // The menu drops its references when it is emptied, so each item is held here first and
    // released at the end.
    std::vector<WebKitContextMenuItem*> originals;
    for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next)
        originals.push_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(l->data)));
    webkit_context_menu_remove_all(menu);
    for (const auto& item : items) {
        std::string_view payload = item.payload;
        // Tested before the separator flag, so an engine separator comes back as the original
        // item.
        if (payload.starts_with(ENGINE_PREFIX)) {
            std::size_t at = 0;
            auto digits = payload.substr(ENGINE_PREFIX.size());
            // With three originals "#2" finds the last one; "#3", "#" and a number too large for
            // the type add nothing.
            if (std::from_chars(digits.data(), digits.data() + digits.size(), at).ec == std::errc() &&
                at < originals.size())
                webkit_context_menu_append(menu, WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(originals[at])));
            continue;
        }
        if (item.separator) {
            webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
            continue;
        }
        GSimpleAction* action = g_simple_action_new(item.name.c_str(), nullptr);
        // The data is deleted together with the closure, so it lasts as long as the action can be
        // activated.
        g_signal_connect_data(action, "activate", G_CALLBACK(on_activate), new PickData{item, on_pick},
                              [](gpointer data, GClosure*) { delete static_cast<PickData*>(data); },
                              GConnectFlags(0));
        webkit_context_menu_append(menu,
                                   webkit_context_menu_item_new_from_gaction(G_ACTION(action), item.label.c_str(), nullptr));
        // The menu item holds its own reference to the action.
        g_object_unref(action);
    }
    for (auto* item : originals)
        g_object_unref(item);
}

} // namespace ombrix::platform::gtk
