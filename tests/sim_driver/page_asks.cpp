/*
 * Turns driver events into page permission requests, script dialogs and message box answers on the
 * simulated system, and reports the outcomes as output lines. A request yields an answer line when
 * the view returns and a "_done" line if the view calls back with the decision. Bad names are
 * reported as error lines, and the event still counts as handled.
 */
#include "page_asks.h"

#include "output.h"

#include <array>
#include <string_view>

namespace ombrix::sim_driver {

namespace {

using json = nlohmann::json;

// kind_of casts an index to the enum, so the order must match platform::PermissionKind: "camera"
// becomes value 2. DIALOG_NAMES depends on ScriptDialogKind in the same way.
constexpr std::array<std::string_view, 14> PERMISSION_NAMES{
    "unknown",   "microphone", "camera",    "location",    "notifications", "sensors", "clipboard_read",
    "downloads", "file_access", "autoplay", "local_fonts", "midi",          "window_management", "screen"};

constexpr std::array<std::string_view, 4> DIALOG_NAMES{"alert", "confirm", "prompt", "beforeunload"};

template <typename Kind, std::size_t N>
std::optional<Kind> kind_of(const std::array<std::string_view, N>& names, std::string_view name)
{
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == name)
            return static_cast<Kind>(i);
    return std::nullopt;
}

bool permission(platform::sim::SimSystem& system, const json& p)
{
    std::string name = p.value("kind", std::string());
    auto kind = kind_of<platform::PermissionKind>(PERMISSION_NAMES, name);
    std::string label = p.value("view", std::string("chrome"));
    auto view = system.sim_webview(label);
    // Both lookups are done by now; if both failed, the unknown kind is the one reported.
    if (!kind || !view) {
        output().line({{"error", kind ? "no such view" : "unknown permission kind"}});
        return true;
    }
    platform::PermissionRequest request{*kind, p.value("url", std::string()), std::nullopt};
    // A negative number, a string or a missing frame leaves request.frame empty instead of
    // throwing.
    if (p.contains("frame") && p.at("frame").is_number_unsigned())
        request.frame = p.at("frame").get<std::uint32_t>();
    // Name and label are captured by copy, so the callback stays valid after this function has
    // returned.
    auto answer = view->page_permission(request, [name, label](bool allowed) {
        output().line({{"permission_done", name}, {"view", label}, {"allowed", allowed}});
    });
    output().line({{"permission", name}, {"view", label}, {"answer", answer}});
    return true;
}

bool dialog(platform::sim::SimSystem& system, const json& d)
{
    std::string name = d.value("kind", std::string());
    auto kind = kind_of<platform::ScriptDialogKind>(DIALOG_NAMES, name);
    std::string label = d.value("view", std::string("chrome"));
    auto view = system.sim_webview(label);
    if (!kind || !view) {
        output().line({{"error", kind ? "no such view" : "unknown dialog kind"}});
        return true;
    }
    // Without a "url" the dialog takes the view's current one, whereas a permission request falls
    // back to an empty string.
    platform::ScriptDialogRequest request{*kind, d.value("url", view->current_url()), d.value("message", std::string())};
    auto answer = view->page_dialog(request, [name, label](bool accepted) {
        output().line({{"dialog_done", name}, {"view", label}, {"accepted", accepted}});
    });
    output().line({{"dialog", name}, {"view", label}, {"answer", answer}});
    return true;
}

} // namespace

bool page_ask_event(platform::sim::SimSystem& system, const json& event)
{
    // The first matching key wins, so an event holding both "permission" and "dialog" asks only
    // for the permission.
    if (event.contains("permission"))
        return permission(system, event.at("permission"));
    if (event.contains("dialog"))
        return dialog(system, event.at("dialog"));
    if (event.contains("message_answer")) {
        // get<bool>() throws if the value is not a JSON boolean.
        if (!system.sim_dialogs().answer_message(event.at("message_answer").get<bool>()))
            output().line({{"error", "no message box is open"}});
        return true;
    }
    return false;
}

std::optional<json> inspect_page_asks(platform::sim::SimSystem& system, const std::string& what)
{
    if (what != "messages")
        return std::nullopt;
    json list = json::array();
    for (const auto& m : system.sim_dialogs().messages()) {
        json buttons = m.request.cancel ? json::array({"OK", "Cancel"}) : json::array({"OK"});
        // A box without an owner is listed with "owner": null, not an empty string.
        list.push_back({{"title", m.request.title},
                        {"message", m.request.message},
                        {"buttons", buttons},
                        {"owner", m.request.owner.empty() ? json() : json(m.request.owner)},
                        {"open", m.open}});
    }
    return json{{"messages", list}};
}

} // namespace ombrix::sim_driver
