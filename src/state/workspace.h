#pragma once

// A named group of services, an entry of `workspaces`.

#include "base/json.h"
#include "state/value_read.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

struct Workspace {
    std::string id;
    std::string name;
    std::string color;
    std::optional<std::string> label;
    // true, false and absent are three different choices for the sleep rules.
    std::optional<bool> sleep_on_leave;
    std::vector<std::string> order; // member service ids in the workspace's order
    ExtraKeys extra;

    bool operator==(const Workspace&) const = default;
};

enum class WorkspaceField { id, name, color, label, sleep_on_leave, order };

// None for a key the record does not know (it goes to the extra keys).
std::optional<WorkspaceField> workspace_field_id(std::string_view key);

// Reads one workspace from an object. `id`, `name` and `color` are required strings; a `label` that is
// neither null nor a string fails the workspace; a `sleepOnLeave` that is not a boolean reads as absent;
// an `order` element that is not a string is left out with a skip note.
ReadResult<Workspace> read_workspace_map(const json::Value& v);

// The whole workspace as an object; absent `label` and `sleepOnLeave` and an empty `order` are left out.
void ser_workspace(json::Writer& w, const Workspace& ws);

} // namespace ombrix
