/*
 * A page's message passes through here on its way to the handler of its kind. The dispatcher
 * derives the service from the view's label, reads the addresses kept in the shared state, asks
 * for the view's current address and uses all of them to class the sending frame. Only then does
 * it pick a handler from a table indexed by the message's variant index.
 */
#include "commands/bridge_dispatch.h"

#include "base/log.h"
#include "bridge/intake_rules.h"
#include "bridge/notify_handlers.h"
#include "bridge/page_activity.h"
#include "bridge/page_shortcuts.h"
#include "shell/app.h"

#include <fmt/format.h>

#include <algorithm>

namespace ombrix::commands {

namespace {

constexpr std::string_view SERVICE_LABEL_PREFIX = "svc-";

// Under the state lock: the service's address and the page's recorded one; false when the service is gone.
bool read_page_of(App& app, BridgeSender& sender)
{
    auto& shared = app.shared();
    auto lock = shared.lock();
    const Service* service = find_service(shared.state.services, sender.service_id);
    if (!service)
        return false;
    // The address is copied while the lock is held, because the service pointer refers into the
    // shared state. A view without a recorded address still counts as found and leaves
    // recorded_url as it was.
    sender.service_url = service->url;
    if (auto at = shared.page_addresses.find(sender.label); at != shared.page_addresses.end())
        sender.recorded_url = at->second;
    return true;
}

// The slot is the variant index of a default-constructed Kind. The std::get inside relies on the
// dispatcher calling a handler only from slot msg.index(); any other pairing would throw.
template <class Kind, class F>
void set_handler(BridgeHandlers& handlers, F handle)
{
    const auto index = bridge::BridgeMsg(Kind{}).index();
    handlers[index] = [handle](App& app, const BridgeSender& sender, const bridge::BridgeMsg& msg) {
        handle(app, sender, std::get<Kind>(msg));
    };
}

void do_nothing(App&, const BridgeSender&, const bridge::BridgeMsg&) {}

} // namespace

// Capture and draft pass only with `on` set, so a foreign frame can report a start but not an end.
// Unlisted kinds fall through to false, which keeps a newly added kind closed to foreign frames.
bool foreign_frame_may_send(const bridge::BridgeMsg& msg)
{
    if (std::holds_alternative<bridge::Notify>(msg))
        return true;
    if (auto* capture = std::get_if<bridge::Capture>(&msg))
        return capture->on;
    if (auto* draft = std::get_if<bridge::Draft>(&msg))
        return draft->on;
    return false;
}

// Unlisted kinds yield false. The dispatcher below does not consult this, so the caller has to
// choose the thread.
bool handled_on_main(const bridge::BridgeMsg& msg)
{
    return std::holds_alternative<bridge::Unread>(msg) || std::holds_alternative<bridge::Favicon>(msg) ||
           std::holds_alternative<bridge::Draft>(msg) || std::holds_alternative<bridge::Selection>(msg) ||
           std::holds_alternative<bridge::OwnDark>(msg) || std::holds_alternative<bridge::Nav>(msg);
}

// A kind without an entry leaves an empty function in its slot, which the dispatcher skips
// silently.
BridgeHandlers bridge_handlers()
{
    BridgeHandlers handlers;
    set_handler<bridge::Notify>(handlers, bridge::handle_notify);
    set_handler<bridge::CloseNotify>(handlers, bridge::handle_close_notify);
    set_handler<bridge::Shortcut>(handlers, [](App& app, const BridgeSender& s, const bridge::Shortcut& m) {
        accept_page_shortcut(app, s.service_id, m.combo);
    });
    handlers[bridge::BridgeMsg(bridge::Nav{}).index()] = do_nothing;
    set_handler<bridge::Favicon>(handlers, bridge::handle_favicon);
    set_handler<bridge::Picked>(handlers, bridge::handle_picked);
    set_handler<bridge::Unread>(handlers, bridge::handle_unread);
    set_handler<bridge::Capture>(handlers, [](App& app, const BridgeSender& s, const bridge::Capture& m) {
        handle_capture(app, s.service_id, s.foreign.has_value(), m.on, m.screen, m.sub);
    });
    set_handler<bridge::Draft>(handlers, [](App& app, const BridgeSender& s, const bridge::Draft& m) {
        handle_draft(app, s.service_id, s.foreign.has_value(), m.on, m.sub);
    });
    set_handler<bridge::Pill>(handlers, bridge::handle_pill);
    set_handler<bridge::Caps>(handlers, bridge::handle_caps);
    set_handler<bridge::OwnDark>(handlers, bridge::handle_own_dark);
    set_handler<bridge::Selection>(handlers, bridge::handle_selection);
    set_handler<bridge::ScriptError>(handlers, bridge::handle_script_error);
    return handlers;
}

void dispatch_bridge_msg(App& app, const BridgeHandlers& handlers, const std::string& label,
                         const bridge::BridgeMsg& msg, const std::optional<std::string>& origin)
{
    // The bare prefix is dropped as well, as it would give an empty service id; "svc-mail" gives
    // "mail".
    if (!label.starts_with(SERVICE_LABEL_PREFIX) || label.size() == SERVICE_LABEL_PREFIX.size())
        return;
    BridgeSender sender{label, label.substr(SERVICE_LABEL_PREFIX.size()), origin, std::nullopt, {}, {}, {}};
    if (!read_page_of(app, sender))
        return;
    // The state lock was released when read_page_of returned. This call may wait for the main
    // thread, and waiting with the lock held could deadlock if that thread wanted it.
    sender.current_url = bridge::current_page_address(app, label);
    sender.foreign = bridge::frame_label(sender.service_url, sender.recorded_url, sender.current_url, origin);
    if (sender.foreign && !foreign_frame_may_send(msg))
        return;
    const auto& handler = handlers[msg.index()];
    if (handler)
        handler(app, sender, msg);
}

void dispatch_bridge_msg(App& app, const std::string& label, const bridge::BridgeMsg& msg,
                         const std::optional<std::string>& origin)
{
    // Built once on the first call and then shared by later calls from whichever thread; the
    // language makes that initialization thread-safe.
    static const BridgeHandlers handlers = bridge_handlers();
    dispatch_bridge_msg(app, handlers, label, msg, origin);
}

} // namespace ombrix::commands
