#include "services/runtime_status.h"

#include "base/json.h"
#include "services/siphash.h"

namespace ombrix {

std::string_view view_state_text(ViewState state)
{
    auto i = static_cast<std::size_t>(state);
    return i < std::size(VIEW_STATE_TEXTS) ? VIEW_STATE_TEXTS[i] : VIEW_STATE_TEXTS[0];
}

std::string runtime_status_json(const ServiceRuntime& r, bool include_favicon)
{
    std::string out;
    json::Writer w(out, json::Style::compact);
    w.begin_object();
    w.field("id", r.id);
    w.field("status", view_state_text(r.status));
    w.field("unread", std::uint64_t{r.unread});
    w.field("attention", r.attention);
    w.field("title", r.title);
    if (include_favicon) {
        w.key("favicon");
        if (r.favicon)
            w.string(*r.favicon);
        else
            w.null();
    }
    w.field("audio", r.audio);
    w.field("capturing", r.capturing);
    w.field("sharing", r.sharing);
    w.field("url", r.url);
    w.field("canBack", r.can_back);
    w.field("canForward", r.can_forward);
    w.key("away");
    if (r.away) {
        w.begin_object();
        w.field("host", r.away->host);
        w.field("full", r.away->full);
        w.field("http", r.away->http);
        w.end_object();
    } else {
        w.null();
    }
    w.field("crashed", r.crashed);
    w.field("unresponsive", r.unresponsive);
    w.field("warming", r.warming);
    w.field("failed", r.failed_loads > 0);
    if (r.failed_cert)
        w.field("failedCert", true);
    w.end_object();
    return out;
}

std::uint64_t favicon_hash(const std::optional<std::string>& favicon)
{
    std::string fed(8, '\0');
    fed[0] = favicon ? 1 : 0;
    if (favicon) {
        fed += *favicon;
        fed += '\xff';
    }
    return siphash13(0, 0, fed);
}

bool favicon_changed(const std::optional<std::string>& favicon, std::optional<std::uint64_t>& favicon_hash_sent)
{
    auto hash = favicon_hash(favicon);
    bool changed = !favicon_hash_sent || *favicon_hash_sent != hash;
    favicon_hash_sent = hash;
    return changed;
}

} // namespace ombrix
