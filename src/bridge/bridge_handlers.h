#pragma once

// What each kind of page message does once the dispatcher has found its service and classed its frame:
// the page's icon, its own unread count, a pick's answer, the toolbar's actions, the page's capabilities,
// its own dark theme, its selection and the errors of the service's own script. Messages about the page
// itself act only while the page is on its service's own site.

#include "bridge/bridge_msg.h"
#include "platform/clock.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {
class App;
class Shared;
struct ServiceRuntime;
}

namespace ombrix::bridge {

inline constexpr std::size_t MAX_FAVICON_BYTES = 16'384;
inline constexpr std::string_view PNG_DATA_PREFIX = "data:image/png;base64,";
inline constexpr std::chrono::seconds FAVICON_SPACING{1};
inline constexpr std::uint32_t MAX_PAGE_UNREAD = 99'999;
inline constexpr std::string_view NO_ADDRESS_LABEL = "a page with no address";
inline constexpr std::chrono::milliseconds PILL_HELLO_SPACING{200};
inline constexpr std::chrono::milliseconds PILL_MOVE_SPACING{300};
inline constexpr std::chrono::milliseconds PILL_BROWSER_SPACING{2000};
inline constexpr std::size_t MAX_SCRIPT_ERROR_NAME = 40;

// Where the sending page is, as the dispatcher read it for every message.
struct PageSender {
    std::string label; // "svc-<id>"
    std::string service_id;
    std::optional<std::string> origin;
    // None for the page's own frames; else the short name of the foreign frame.
    std::optional<std::string> foreign;
    std::string service_url; // empty when the service is gone
    std::optional<std::string> recorded_url;
    std::optional<std::string> current_url;
};

// The address the view shows now, asked on the main thread; none when it cannot be read.
std::optional<std::string> current_page_address(App& app, const std::string& label);

// None while the page is on its service's site; else its host, or "a page with no address". The recorded
// address decides before the current one.
std::optional<std::string> away_label(std::string_view service_url, const std::optional<std::string>& recorded_url,
                                      const std::optional<std::string>& current_url);
// away_label of the addresses read afresh (the state lock, then the view on the main thread).
std::optional<std::string> page_away_label(App& app, const PageSender& sender);

// A PNG data address of at most MAX_FAVICON_BYTES with something after its prefix, in base64 characters.
bool is_png_data_url(std::string_view text);
// Under the caller's hold of the state lock: stores a new icon of an awake service at most once a second;
// true when stored.
bool store_favicon(Shared& shared, std::string_view service_id, const std::string& url, platform::Clock::Instant now);
// Under the caller's hold of the state lock: the page's own count (none clears it), cut to MAX_PAGE_UNREAD;
// true when the shown count changed.
bool store_page_unread(Shared& shared, std::string_view service_id, std::optional<std::uint32_t> n);

// Under the caller's hold of the state lock: true when the answer belongs to a pick still under way for this
// service. An answer ends this service's pick in every case, and a lapsed pick of another service.
bool take_pick_answer(Shared& shared, std::string_view service_id, platform::Clock::Instant now);

enum class PillAction { hello, home, downloads, browser };
std::optional<PillAction> pill_action(std::string_view text);
struct PillAccepted {
    bool accepted = false;
    bool intro = false; // the hello asks for the toolbar's one introduction
};
// Under the caller's hold of the state lock: the pace of the action's slot in the awake record.
PillAccepted accept_pill_action(ServiceRuntime& record, PillAction action, bool on_screen, platform::Clock::Instant now);

// A name of 1 to 40 ASCII letters, else "Error".
std::string script_error_name(std::string_view name);

// Whether service pages offer passkeys, as a top frame last said; none until one has.
std::optional<bool> passkey_support();
void set_passkey_support(std::optional<bool> present);

// The handlers, one per kind; each runs where the page's call is handled: the main thread for the kinds
// that never block (commands/bridge_dispatch.h), else the call's task.
void handle_favicon(App& app, const PageSender& sender, const Favicon& msg);
void handle_picked(App& app, const PageSender& sender, const Picked& msg);
void handle_unread(App& app, const PageSender& sender, const Unread& msg);
void handle_pill(App& app, const PageSender& sender, const Pill& msg);
void handle_caps(App& app, const PageSender& sender, const Caps& msg);
void handle_own_dark(App& app, const PageSender& sender, const OwnDark& msg);
void handle_selection(App& app, const PageSender& sender, const Selection& msg);
void handle_script_error(App& app, const PageSender& sender, const ScriptError& msg);

} // namespace ombrix::bridge
