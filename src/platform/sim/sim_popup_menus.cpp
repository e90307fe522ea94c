/*
 * Keeps a copy of one menu at a time and plays the user's part on it. Showing a menu stores its
 * items and callback; a pick or a dismissal ends in close(), which hands that callback the chosen
 * id or nothing. The open flag gates both, so a closed menu can still be read through last() but
 * no longer answers.
 */
#include "platform/sim/sim_popup_menus.h"

#include <cstdio>
#include <cstdlib>

namespace ombrix::platform::sim {

namespace {

MenuItem* find_text(std::vector<MenuItem>& items, std::string_view text)
{
    for (auto& item : items) {
        if (item.kind == MenuItemKind::separator)
            continue;
        if (item.kind == MenuItemKind::submenu) {
            // A disabled submenu hides its whole subtree, even the enabled items inside it.
            if (!item.enabled)
                continue;
            if (auto* found = find_text(item.children, text))
                return found;
        } else if (item.enabled && shown_menu_text(item.text) == text) {
            return &item;
        }
    }
    return nullptr;
}

} // namespace

std::string shown_menu_text(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "&Save" gives "Save", "A&&B" gives "A&B", and a lone mark at the end is dropped.
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

PlatformResult<void> SimPopupMenus::popup(std::string_view webview_label, const std::vector<MenuItem>& items,
                                          MenuPoint at, MenuDone done)
{
    if (!m_loop.on_main_thread()) {
        std::fprintf(stderr, "SimPopupMenus::popup called off the main thread\n");
        std::abort();
    }
    if (items.empty())
        return std::unexpected(std::string("an empty menu cannot be shown"));
    // The desktop closes an open menu before it opens the next one.
    if (m_last && m_last->open)
        close(std::nullopt);
    m_last = Shown{std::string(webview_label), items, at, true};
    m_done = std::move(done);
    return {};
}

bool SimPopupMenus::pick_text(std::string_view text)
{
    if (!m_last || !m_last->open)
        return false;
    auto* item = find_text(m_last->items, text);
    if (!item)
        return false;
    // The flip changes the stored copy, not the caller's items. It comes before close() because
    // the callback may show another menu, which replaces m_last and leaves `item` dangling.
    if (item->kind == MenuItemKind::check)
        item->checked = !item->checked;
    close(item->id);
    return true;
}

bool SimPopupMenus::dismiss()
{
    if (!m_last || !m_last->open)
        return false;
    close(std::nullopt);
    return true;
}

void SimPopupMenus::close(std::optional<std::string> picked)
{
    m_last->open = false;
    // The member is emptied before the call, so a callback that shows a new menu can store its own
    // without losing it here.
    auto done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(std::move(picked));
}

} // namespace ombrix::platform::sim
