/*
 * Builds the state of a service page's toolbar and sends it to the page as JSON. update_pill
 * copies what it needs under the state lock, pill_state turns that copy into values and translated
 * labels, and pill_json gives them the shape the page receives. The two middle steps touch no
 * application state, so they run after the lock is released.
 */
#include "services/pill.h"

#include "bridge/page_call.h"
#include "services/runtime_records.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/native_strings.h"

#include <fmt/format.h>

#include <cmath>

namespace ombrix {

namespace {

// JSON has no NaN or infinity, so such a value becomes empty here and null in pill_json.
std::optional<double> finite(double value)
{
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

std::string zoom_percent(double zoom)
{
    // Rounding comes before the zero test: 1.1 gives "110", while 0.004 gives 0.4, rounds to 0 and
    // returns "0". The test also catches negative zero, which would print as "-0".
    double pct = std::round(zoom * 100);
    if (!std::isfinite(pct) || pct == 0)
        return "0";
    return fmt::format("{:.0f}", pct);
}

} // namespace

PillState pill_state(const PillInputs& inputs, bool flash, bool intro)
{
    PillState state;
    state.on = inputs.nav_bar;
    state.back = inputs.can_back;
    state.fwd = inputs.can_forward;
    state.zoom = finite(inputs.zoom);
    state.away = inputs.away;
    // Half the difference of the two sides: left 80 and right 20 give -30, and equal sides give 0.
    state.dx = finite((inputs.stage_right - inputs.stage_left) * 0.5);
    state.flash = flash;
    state.intro = intro;
    state.nocalls = inputs.no_calls;
    state.t = PillLabels{tr("pill.back"),     tr("pill.fwd"),       tr("pill.reload"),  tr("pill.home"),
                         tr("pill.zoomReset"), tr("pill.downloads"), tr("pill.browser"), tr("pill.nav")};
    std::string pct = zoom_percent(inputs.zoom);
    state.zoom_label = tr("pill.zoom", NamedValue{"pct", pct});
    return state;
}

json::Value pill_json(const PillState& state)
{
    auto number = [](const std::optional<double>& v) { return v ? json::Value(*v) : json::Value(nullptr); };
    // Stays null, not an empty object, when there is no away entry.
    json::Value away = nullptr;
    if (state.away)
        away = json::Value{{"host", state.away->host}, {"full", state.away->full}, {"http", state.away->http}};
    return json::Value{
        {"on", state.on},
        {"back", state.back},
        {"fwd", state.fwd},
        {"zoom", number(state.zoom)},
        {"away", std::move(away)},
        {"dx", number(state.dx)},
        {"flash", state.flash},
        {"intro", state.intro},
        {"nocalls", state.nocalls},
        {"t",
         {{"back", state.t.back},
          {"fwd", state.t.fwd},
          {"reload", state.t.reload},
          {"home", state.t.home},
          {"zoom", state.t.zoom},
          {"downloads", state.t.downloads},
          {"browser", state.t.browser},
          {"nav", state.t.nav}}},
        {"zoomLabel", state.zoom_label},
    };
}

void update_pill(App& app, const std::string& service_id, bool flash, bool intro)
{
    // Without a view there is nobody to send to, so the state is not even read.
    if (!service_webview(app, service_id))
        return;
    PillInputs inputs;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        const auto* record = runtime_entry(shared.runtimes, service_id);
        const Service* service = find_service(shared.state.services, service_id);
        // Either may have gone while the view still exists; then nothing is sent.
        if (!record || !service)
            return;
        inputs.nav_bar = shared.state.settings.nav_bar;
        inputs.can_back = record->can_back;
        inputs.can_forward = record->can_forward;
        inputs.no_calls = record->no_calls;
        inputs.away = record->away;
        inputs.zoom = service->zoom;
        inputs.stage_left = shared.stage.left;
        inputs.stage_right = shared.stage.right;
    }
    page_call(app, "svc-" + service_id, PageFunction::pill, json::Value::array({pill_json(pill_state(inputs, flash, intro))}));
}

} // namespace ombrix
