#pragma once

// WebKit's right-click menus in the terms of the layer: the engine's items by the names the core knows,
// and the menu rebuilt from the core's answer, its own items as GActions.

#include "platform/webview.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

namespace ombrix::platform::gtk {

// The request of one right click; each engine item carries its place in `menu` as its payload.
ContextMenuRequest read_context_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit);

// Replaces the menu's items by `items`: engine items by their place in the original menu, the core's own
// as actions that call `on_pick`, which must not outlive the view (it is called through `alive`).
void rebuild_context_menu(WebKitContextMenu* menu, const std::vector<ContextMenuItem>& items,
                          std::function<void(const ContextMenuItem&)> on_pick);

} // namespace ombrix::platform::gtk
