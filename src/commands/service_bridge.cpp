/*
 * Messages of service pages come in as text, are measured first and read second, and what passes
 * both goes to the dispatcher with the view's label and the sender's origin. What fails goes to
 * refuse, which logs at a limited rate and counts oversized messages from a service's own page
 * until that service is put to sleep. The main-thread entry makes the same checks but hands
 * refusals back untouched. Two small helpers take the state lock and copy out what is needed, so
 * it is free again before the areas, the log or the chrome are called.
 */
#include "commands/service_bridge.h"

#include "base/log.h"
#include "bridge/bridge_handlers.h"
#include "bridge/bridge_msg.h"
#include "bridge/intake_rules.h"
#include "commands/bridge_dispatch.h"
#include "commands/command_layer.h"
#include "shell/app.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>

namespace ombrix::commands {

namespace {

constexpr std::string_view SERVICE_LABEL_PREFIX = "svc-";

// Only what could be an origin is kept: visible ASCII and tabs.
std::optional<std::string> sender_origin(std::string_view origin)
{
    if (origin.empty())
        return std::nullopt;
    bool visible = std::ranges::all_of(origin, [](char c) { return (c >= 0x20 && c <= 0x7E) || c == '\t'; });
    if (!visible)
        return std::nullopt;
    return std::string(origin);
}

// "svc-mail" gives "mail". The bare prefix and labels without it give none, so their oversized
// messages are logged but not counted.
std::optional<std::string> service_id_of_label(std::string_view label)
{
    if (!label.starts_with(SERVICE_LABEL_PREFIX) || label.size() == SERVICE_LABEL_PREFIX.size())
        return std::nullopt;
    return std::string(label.substr(SERVICE_LABEL_PREFIX.size()));
}

// Copies, because the records they come from may change once the lock is released.
struct FloodInputs {
    std::string service_url;
    std::optional<std::string> recorded_url;
};

// Under the state lock: none when the service has no live record or is asleep.
std::optional<FloodInputs> awake_service(App& app, const std::string& id, std::string_view label)
{
    auto& shared = app.shared();
    auto lock = shared.lock();
    auto runtime = shared.runtimes.find(id);
    if (runtime == shared.runtimes.end() || runtime->second.status == ViewState::hibernated)
        return std::nullopt;
    FloodInputs inputs;
    // A live record whose service is not in the list still gives inputs, with service_url left
    // empty.
    auto service = std::ranges::find(shared.state.services, id, &Service::id);
    if (service != shared.state.services.end())
        inputs.service_url = service->url;
    if (auto page = shared.page_addresses.find(label); page != shared.page_addresses.end())
        inputs.recorded_url = page->second;
    return inputs;
}

std::string service_name(App& app, const std::string& id)
{
    auto& shared = app.shared();
    auto lock = shared.lock();
    auto service = std::ranges::find(shared.state.services, id, &Service::id);
    return service == shared.state.services.end() ? std::string() : bridge::notice_name(service->name);
}

void refuse(CommandContext& context, const std::string& label, bool oversized,
            const std::optional<std::string>& origin)
{
    App& app = context.app;
    auto now = app.clock().monotonic();
    // The key holds the label, so one noisy view does not use up the log line of another.
    if (bridge::refusal_log_keys().allow("refused " + label, now))
        log_line(fmt::format("bridge: refused a message over {} KiB or unreadable from {}",
                             bridge::MAX_MESSAGE_BYTES / 1024, label));
    auto id = service_id_of_label(label);
    if (!id || !oversized)
        return;
    auto inputs = awake_service(app, *id, label);
    if (!inputs)
        return;
    auto current = bridge::current_page_address(app, label);
    if (bridge::frame_label(inputs->service_url, inputs->recorded_url, current, origin))
        return;
    // Counted after the checks above, so a sleeping service or a foreign frame adds nothing.
    // Messages at 0, 30 and 59 s make this true at the third; at 0, 30 and 60 s they do not.
    if (!bridge::bridge_flood_counts().count(label, now))
        return;
    std::string name = service_name(app, *id);
    auto& areas = context.layer.areas();
    // The holds are cleared first and stay cleared even when sleep_service then refuses; in that
    // case neither the log line nor the notice follows.
    areas.clear_memory_holds(app, *id);
    if (!areas.sleep_service(app, *id))
        return;
    log_line(fmt::format("bridge: {} sent {} messages over {} KiB within {} s; put to sleep", label,
                         bridge::FLOOD_COUNT, bridge::MAX_MESSAGE_BYTES / 1024, bridge::FLOOD_WINDOW.count()));
    emit_notice_key(app, "flood", json::Value{{"name", name}});
}

} // namespace

Answer service_bridge(CommandContext& context)
{
    const std::string label(context.webview_label);
    // The engine gives the calling document's origin; the page cannot set it.
    auto origin = sender_origin(context.origin);
    // The channel carries text, so the limit is on its bytes, checked before anything is parsed.
    if (context.args_json.size() > bridge::MAX_MESSAGE_BYTES) {
        // A text of 65536 bytes still passes the limit; 65537 ends here.
        refuse(context, label, true, origin);
        return "null";
    }
    auto msg = bridge::read_bridge_args(context.args_json);
    if (!msg) {
        refuse(context, label, false, origin);
        return "null";
    }
    context.layer.areas().dispatch_bridge_msg(context.app, label, *msg, origin);
    return "null";
}

std::optional<Answer> service_bridge_on_main(CommandContext& context)
{
    // None without a log line, so that service_bridge can refuse the message in full.
    if (context.args_json.size() > bridge::MAX_MESSAGE_BYTES)
        return std::nullopt;
    auto msg = bridge::read_bridge_args(context.args_json);
    if (!msg || !handled_on_main(*msg))
        return std::nullopt;
    context.layer.areas().dispatch_bridge_msg(context.app, std::string(context.webview_label), *msg,
                                                   sender_origin(context.origin));
    return "null";
}

void emit_notice_key(App& app, std::string_view key, const json::Value& vars)
{
    app.emit_to_chrome(ChromeEvent::notice_key, json::to_text(json::Value{{"key", key}, {"vars", vars}}));
}

} // namespace ombrix::commands
