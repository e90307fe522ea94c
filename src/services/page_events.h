#pragma once

// What a service view's page reports, turned into changes of its live record and into what the chrome
// sees: page loads (loading, ready, where the page is), titles (the unread count and marker read from
// them), the navigation filter with the links of the error page, and the handlers of the popup windows
// a service opens. Every handler runs on the main thread and holds the state lock only briefly.

#include "base/url.h"
#include "platform/webview.h"
#include "platform/window.h"

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

class App;

// The host of the error page that a failed load shows; its links are served by the core.
inline constexpr std::string_view ERROR_PAGE_HOST = "ombrix.invalid";
inline constexpr std::size_t MAX_TITLE_CHARS = 1024;
inline constexpr std::size_t MAX_SELECTION_CHARS = 200;
inline constexpr std::size_t MAX_SELECTION_SERVICES = 64;
inline constexpr std::size_t AWAY_HOST_CHARS = 32;

// What every handler of a view gets a copy of.
struct ViewContext {
    App* app = nullptr;
    std::string service_id;
    std::optional<Url> address;
    std::optional<std::string> user_agent;
    bool popup = false;
    // The label of the view whose handlers hold this copy (`svc-<id>` or `popup-<id>-<n>`).
    std::string view_label;
};

// The page-load and title handlers of one service view: the generation the view was built with and,
// for the page-load handler, the flag shared with the build while the view shows only its blank start.
struct PageHandlerContext {
    App* app = nullptr;
    std::string service_id;
    std::uint32_t generation = 0;
    std::shared_ptr<std::atomic<bool>> blank_start;
};

struct PopupContext {
    App* app = nullptr;
    std::string label; // popup-<id>-<n>
    std::string service_id;
    // The popup page's last title, shared by its two title handlers.
    std::shared_ptr<std::pair<std::mutex, std::string>> title;
};

void on_page_load(const PageHandlerContext& context, const platform::PageLoadEvent& event);
void on_title_changed(const PageHandlerContext& context, std::string_view title);
// True lets the navigation go.
bool on_view_navigation(const ViewContext& context, std::string_view url);

// The count in the first pair of `open`/`close` whose text, without "," and "." and trailing "+", is ASCII
// digits; capped at the largest 32-bit number. None when no pair holds one.
std::optional<std::uint32_t> title_count(std::string_view title, char open, char close);

void error_page_action(const ViewContext& context, std::string_view path);
std::expected<void, std::string> open_page_in_browser(App& app, const std::string& service_id);
// Ends the pending permission ask of one view (a popup by its label, the service's own view for none) and
// forgets the answers remembered for that view.
void end_view_asks(App& app, const std::string& service_id, const std::optional<std::string>& popup_label);

void on_popup_window_event(const PopupContext& context, const platform::WindowEvent& event);
void on_popup_page_load(const PopupContext& context, const platform::PageLoadEvent& event);
void on_popup_title_changed(const PopupContext& context, std::string_view title);
std::string popup_window_title(const std::optional<Url>& address, std::string_view title);

// The popups whose window is known not to have the focus, in arrival order.
std::vector<std::string> unfocused_popups();
void forget_unfocused_popup(std::string_view label);

// The text selected in each service's page: an empty text forgets it.
void set_page_selection(const std::string& service_id, std::string_view text);
std::optional<std::string> page_selection(const std::string& service_id);
// One service's entry, or every entry without an id.
void clear_page_selection(const std::optional<std::string>& service_id);

} // namespace ombrix
