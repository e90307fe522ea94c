#pragma once

// Pop-up menus over a web view as GtkMenus, placed at a point of the view with gtk_menu_popup_at_rect.

#include "platform/popup_menu.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>

namespace ombrix::platform::gtk {

// Main thread only. `find_view` gives the GTK widget of a web view by its label, or null; `find_trigger`
// the event that asked for a menu over it (its last recent press), or null.
class DesktopPopupMenus final : public PopupMenus {
public:
    DesktopPopupMenus(std::function<GtkWidget*(std::string_view label)> find_view,
                      std::function<GdkEvent*(std::string_view label)> find_trigger = {});
    ~DesktopPopupMenus() override;

    PlatformResult<void> popup(std::string_view webview_label, const std::vector<MenuItem>& items, MenuPoint at,
                               MenuDone done) override;

    struct Open;

private:
    std::function<GtkWidget*(std::string_view)> m_find_view;
    std::function<GdkEvent*(std::string_view)> m_find_trigger;
    std::shared_ptr<Open> m_open;
};

} // namespace ombrix::platform::gtk
