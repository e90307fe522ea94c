/*
 * Lets a test line make the simulated extension store fail in a named way, and reports the
 * extensions held for each service view. Both functions work on the extensions object of the
 * SimSystem, so a failure set by one line stays until a later line replaces or ends it. Their
 * return value tells the caller whether the request was theirs, which lets it try one handler
 * after another.
 */
#include "extension_events.h"

#include "output.h"

namespace ombrix::sim_driver {

namespace {

using json = nlohmann::json;

} // namespace

bool extension_event(platform::sim::SimSystem& system, const json& event)
{
    if (!event.contains("profile_extensions"))
        return false;
    const auto& p = event.at("profile_extensions");
    // A value that is no object, an object without "fail" and an explicit null all end up as null
    // here, and null ends the failure.
    const json fail = p.is_object() && p.contains("fail") ? p.at("fail") : json();
    if (fail.is_null()) {
        system.sim_extensions().set_failure(std::nullopt);
        return true;
    }
    auto failure = fail.is_string() ? platform::sim::sim_extension_failure_from_name(fail.get<std::string>())
                                    : std::nullopt;
    // The event still counts as handled, so the caller does not add an "unknown event" line to
    // this error.
    if (!failure)
        output().line({{"error", "unknown extension failure"}});
    else
        system.sim_extensions().set_failure(failure);
    return true;
}

std::optional<json> inspect_extensions(platform::sim::SimSystem& system, const std::string& what)
{
    if (what != "profiles")
        return std::nullopt;
    constexpr std::string_view VIEW_PREFIX = "svc-";
    json profiles = json::object();
    for (const auto& [store, profile] : system.sim_extensions().profiles()) {
        // Profiles of other owners are left out, and the prefix is cut from the key: owner
        // "svc-mail" is listed as "mail".
        if (!profile.owner.starts_with(VIEW_PREFIX))
            continue;
        json list = json::array();
        for (const auto& e : profile.entries)
            list.push_back({{"id", e.id}, {"enabled", e.enabled}, {"folder", e.folder.filename().string()}});
        profiles[profile.owner.substr(VIEW_PREFIX.size())] = list;
    }
    return json{{"profiles", profiles}};
}

} // namespace ombrix::sim_driver
