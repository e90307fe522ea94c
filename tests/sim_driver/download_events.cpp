#include "download_events.h"

namespace ombrix::sim_driver {

namespace {

using json = nlohmann::json;

std::string kind_name(platform::DialogKind kind)
{
    switch (kind) {
    case platform::DialogKind::save: return "save";
    case platform::DialogKind::open: return "open";
    case platform::DialogKind::folder: return "folder";
    }
    return "open";
}

std::string progress_name(platform::ProgressKind kind)
{
    switch (kind) {
    case platform::ProgressKind::none: return "none";
    case platform::ProgressKind::indeterminate: return "indeterminate";
    case platform::ProgressKind::normal: return "normal";
    }
    return "none";
}

} // namespace

bool download_event(platform::sim::SimSystem& system, const json& event)
{
    if (event.contains("dialog_answer")) {
        const auto& a = event.at("dialog_answer");
        system.sim_dialogs().answer(a.is_null() ? std::nullopt
                                                : std::optional<std::filesystem::path>(a.get<std::string>()));
    } else if (event.contains("fail_dialogs")) {
        system.sim_dialogs().fail_dialogs(event.at("fail_dialogs").get<std::string>());
    } else if (event.contains("fail_opener")) {
        system.sim_opener().fail_with(event.at("fail_opener").get<std::string>());
    } else {
        return false;
    }
    return true;
}

std::optional<json> inspect_downloads(platform::sim::SimSystem& system, const std::string& what)
{
    if (what == "dialogs") {
        json list = json::array();
        for (const auto& d : system.sim_dialogs().shown()) {
            json filters = json::array();
            for (const auto& f : d.filters)
                filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
            list.push_back({{"kind", kind_name(d.kind)},
                            {"title", d.title},
                            {"folder", d.folder ? json(d.folder->string()) : json()},
                            {"name", d.name},
                            {"filters", filters},
                            {"owner", d.owner.empty() ? json() : json(d.owner)}});
        }
        return json{{"dialogs", list}};
    }
    if (what == "opened") {
        json list = json::array();
        for (const auto& c : system.sim_opener().calls())
            list.push_back(c.address.empty() ? json{{c.reveal ? "reveal" : "open", c.path.string()}}
                                             : json{{"address", c.address}});
        return json{{"opened", list}};
    }
    if (what == "progress") {
        json list = json::array();
        for (const auto& p : system.sim_taskbar().progress_calls())
            list.push_back({{"window", p.window}, {"kind", progress_name(p.kind)}, {"percent", p.percent}});
        return json{{"progress", list}};
    }
    return std::nullopt;
}

} // namespace ombrix::sim_driver
