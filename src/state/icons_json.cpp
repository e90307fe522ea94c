/*
 * Collects favicons as views into the caller's records, then writes them as one JSON object
 * without copying the texts in between.
 */
#include "state/icons_json.h"

#include "base/json.h"

namespace ombrix {

IconsMap service_icons_map(const std::vector<Service>& services, const FaviconLookup& favicon_of)
{
    IconsMap icons;
    // Iterates by reference because the map keeps views of the ids; a copied service would leave
    // them dangling.
    for (const auto& s : services) {
        if (s.is_private) {
            continue;
        }
        if (const std::string* favicon = favicon_of(s.id)) {
            icons[s.id] = *favicon;
        }
    }
    return icons;
}

std::string icons_to_json(const IconsMap& icons)
{
    std::string out;
    out.reserve(128);
    json::Writer w(out, json::Style::compact);
    w.begin_object();
    for (const auto& [id, favicon] : icons) {
        w.field(id, favicon);
    }
    w.end_object();
    return out;
}

} // namespace ombrix
