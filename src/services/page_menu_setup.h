#pragma once

// Hands a view's right-click menus to the page menu rules and acts on the items of ours the user picks.
// Main thread.

#include "platform/webview.h"

#include <memory>
#include <string>
#include <string_view>

namespace ombrix {

class App;

// A service's view, or one of its popups.
void install_page_context_menu(App& app, const std::shared_ptr<platform::WebView>& view, const std::string& service_id,
                               bool popup);
// The chrome's view gets install_context_menu: the edit items of its text fields only.

// The chrome's language, which picks the translation's target. Any thread.
void set_page_menu_language(std::string_view tag);

void install_context_menu(platform::WebView& view);

} // namespace ombrix
