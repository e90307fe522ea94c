#include "commands/runtime_status.h"

#include "base/json.h"

namespace ombrix::commands {

std::string runtime_status_json(std::string_view service_id, const ServiceRuntime& runtime, bool include_favicon)
{
    // TODO: the service views complete the live record (title, address, history, away, failures, warming);
    // until then those keys carry what a service without a view has.
    std::string out;
    json::Writer w(out, json::Style::compact);
    w.begin_object();
    w.field("id", service_id);
    w.field("status", runtime.loaded ? "ready" : "hibernated");
    w.field("unread", std::uint64_t{runtime.unread});
    w.field("attention", runtime.attention);
    w.field("title", "");
    if (include_favicon) {
        w.key("favicon");
        if (runtime.favicon)
            w.string(*runtime.favicon);
        else
            w.null();
    }
    w.field("audio", runtime.audio);
    w.field("capturing", runtime.capturing);
    w.field("sharing", false);
    w.field("url", "");
    w.field("canBack", false);
    w.field("canForward", false);
    w.key("away");
    w.null();
    w.field("crashed", false);
    w.field("unresponsive", false);
    w.field("warming", false);
    w.field("failed", false);
    w.end_object();
    return out;
}

} // namespace ombrix::commands
