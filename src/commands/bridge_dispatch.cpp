#include "commands/bridge_dispatch.h"

#include "base/log.h"
#include "bridge/intake_rules.h"
#include "shell/app.h"

#include <fmt/format.h>

#include <algorithm>

namespace ombrix::commands {

namespace {

constexpr std::string_view SERVICE_LABEL_PREFIX = "svc-";

struct PageOf {
    std::string service_url;
    std::optional<std::string> recorded_url;
};

std::optional<PageOf> service_page(App& app, const std::string& id, const std::string& label)
{
    auto& shared = app.shared();
    auto lock = shared.lock();
    auto service = std::ranges::find(shared.state.services, id, &Service::id);
    if (service == shared.state.services.end())
        return std::nullopt;
    PageOf page{service->url, std::nullopt};
    if (auto at = shared.page_addresses.find(label); at != shared.page_addresses.end())
        page.recorded_url = at->second;
    return page;
}

std::optional<std::string> current_address(App& app, const std::string& label)
{
    auto answer = on_main(app, [&app, label]() -> std::optional<std::string> {
        auto view = app.system().webview(label);
        if (!view)
            return std::nullopt;
        auto url = view->url();
        return url ? std::optional<std::string>(*url) : std::nullopt;
    });
    return answer ? *answer : std::nullopt;
}

} // namespace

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

BridgeHandlers default_bridge_handlers()
{
    BridgeHandlers handlers;
    for (auto& handler : handlers)
        handler = [](App& app, const BridgeSender& sender, const bridge::BridgeMsg& msg) {
            std::string kind(bridge::kind_name(msg));
            if (bridge::refusal_log_keys().allow("unhandled " + kind + " " + sender.label, app.clock().monotonic()))
                log_line(fmt::format("bridge: {} from {} is not acted on in this build", kind, sender.label));
        };
    return handlers;
}

void dispatch_bridge_msg(App& app, const BridgeHandlers& handlers, const std::string& label,
                         const bridge::BridgeMsg& msg, const std::optional<std::string>& origin)
{
    if (!label.starts_with(SERVICE_LABEL_PREFIX) || label.size() == SERVICE_LABEL_PREFIX.size())
        return;
    BridgeSender sender{label, label.substr(SERVICE_LABEL_PREFIX.size()), origin, std::nullopt};
    auto page = service_page(app, sender.service_id, label);
    if (!page)
        return;
    sender.foreign = bridge::frame_label(page->service_url, page->recorded_url, current_address(app, label), origin);
    if (sender.foreign && !foreign_frame_may_send(msg))
        return;
    const auto& handler = handlers[msg.index()];
    if (handler)
        handler(app, sender, msg);
}

} // namespace ombrix::commands
