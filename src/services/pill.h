#pragma once

// The page's floating navigation toolbar: the state the core owns and pushes to the page with
// `__ombrixPill`. The page draws what it is told; it never decides what the toolbar offers.

#include "base/json.h"
#include "services/service_runtime.h"

#include <optional>
#include <string>

namespace ombrix {

class App;

struct PillLabels {
    std::string back;
    std::string fwd;
    std::string reload;
    std::string home;
    std::string zoom;
    std::string downloads;
    std::string browser;
    std::string nav;
    bool operator==(const PillLabels&) const = default;
};

// What the page is told. `zoom` and `dx` are none when they are not finite numbers.
struct PillState {
    bool on = false;
    bool back = false;
    bool fwd = false;
    std::optional<double> zoom;
    std::optional<Away> away;
    std::optional<double> dx;
    bool flash = false;
    bool intro = false;
    bool nocalls = false;
    PillLabels t;
    std::string zoom_label;
};

// What the state is made of, as read under the state lock.
struct PillInputs {
    bool nav_bar = true;
    bool can_back = false;
    bool can_forward = false;
    bool no_calls = false;
    std::optional<Away> away;
    double zoom = 1.0;
    double stage_left = 0;
    double stage_right = 0;
};

// The labels come from the native string table; the zoom label says the zoom in whole per cent (0 for a
// zoom that is not a finite number).
PillState pill_state(const PillInputs& inputs, bool flash, bool intro);
json::Value pill_json(const PillState& state);

// Builds the service's toolbar state and hands it to its page. Nothing is sent when the view, the live
// record or the service is gone. Any thread but with the state lock not held.
void update_pill(App& app, const std::string& service_id, bool flash, bool intro);

} // namespace ombrix
