#pragma once

#include "platform/main_loop.h"
#include "platform/popup_menu.h"

#include <optional>
#include <string>
#include <vector>

namespace ombrix::platform::sim {

// The pop-up menus of the simulated desktop: keeps the last menu shown, which a test then picks from or
// dismisses.
class SimPopupMenus final : public PopupMenus {
public:
    explicit SimPopupMenus(MainLoop& loop) : m_loop(loop) {}

    PlatformResult<void> popup(std::string_view webview_label, const std::vector<MenuItem>& items, MenuPoint at,
                               MenuDone done) override;

    // --- for tests (main thread)

    struct Shown {
        std::string webview_label;
        std::vector<MenuItem> items;
        MenuPoint at;
        bool open = false;
    };
    // The last menu shown; none before the first.
    const std::optional<Shown>& last() const { return m_last; }
    // The user picks the enabled item whose text, as the desktop shows it, is `text` (searched through the
    // submenus): a check item flips its mark first. False when the open menu has no such item.
    bool pick_text(std::string_view text);
    // The user closes the open menu without a pick. False when none is open.
    bool dismiss();

private:
    void close(std::optional<std::string> picked);

    MainLoop& m_loop;
    std::optional<Shown> m_last;
    MenuDone m_done;
};

// A menu text as the desktop shows it: access-key marks taken out ("&&" shows one "&").
std::string shown_menu_text(std::string_view text);

} // namespace ombrix::platform::sim
