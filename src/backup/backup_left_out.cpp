/*
 * Walks the file's raw list beside the services that survived its reading and sorts the entries by
 * id into kept, repeated and left out. The left out ones are all counted, but only the first few
 * get a name and a reason.
 */
#include "backup/backup_left_out.h"

#include "backup/ferdium_mapping.h"
#include "base/service_address.h"
#include "base/visible_text.h"
#include "state/value_rules.h"

#include <set>
#include <string>

namespace ombrix {

namespace {

constexpr std::string_view FALLBACK_NAME = "Service";

std::string shown_name(const json::Value& entry)
{
    std::string name;
    if (entry.is_object())
        if (auto it = entry.find("name"); it != entry.end() && it->is_string())
            name = visible_text(it->get_ref<const std::string&>(), MAX_SERVICE_NAME_CHARS);
    return name.empty() ? std::string(FALLBACK_NAME) : name;
}

} // namespace

LeftOutServices left_out_services(const json::Value& listed, const std::vector<Service>& kept)
{
    LeftOutServices out;
    if (!listed.is_array())
        return out;
    std::set<std::string_view> kept_ids;
    for (const auto& s : kept)
        kept_ids.insert(s.id);
    // The repair keeps the first service of each id and drops the rest, so the first entry that reads with a
    // kept id is the one kept.
    std::set<std::string> seen;
    for (const auto& entry : listed) {
        auto read = service_from_value(entry);
        // An id enters `seen` only once it is known to be kept. With ids A, A, B and only A kept,
        // the first A passes, the second adds to `repeats` and B adds to `total`.
        if (read && kept_ids.contains(read->id) && seen.insert(read->id).second)
            continue;
        if (read && kept_ids.contains(read->id)) {
            ++out.repeats;
            continue;
        }
        ++out.total;
        if (out.listed.size() >= BACKUP_SKIPS_LISTED)
            continue;
        std::string_view reason = SKIP_UNREADABLE;
        // An entry that reads and has a good address, yet was dropped over its id, stays under the
        // unreadable reason.
        if (read && !check_service_url(read->url))
            reason = SKIP_NO_ADDRESS;
        out.listed.push_back({shown_name(entry), std::string(reason), std::nullopt});
    }
    return out;
}

} // namespace ombrix
