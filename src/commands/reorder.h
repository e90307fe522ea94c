#pragma once

// The drag-and-drop order of services and workspaces: the records named in `ids` first, in the order of
// each id's first occurrence; the others after them in their present order. Unknown ids are ignored, and
// an empty list moves nothing.

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ombrix::commands {

template <class T>
void reorder_by_ids(std::vector<T>& records, const std::vector<std::string>& ids)
{
    std::unordered_map<std::string_view, std::size_t> position;
    for (std::size_t i = 0; i < ids.size(); ++i)
        position.try_emplace(ids[i], i);
    // (place, present index): sorting the pairs keeps records of equal place in their present order.
    std::vector<std::pair<std::size_t, std::size_t>> keys;
    keys.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto it = position.find(records[i].id);
        keys.emplace_back(it == position.end() ? std::numeric_limits<std::size_t>::max() : it->second, i);
    }
    std::ranges::sort(keys);
    std::vector<T> sorted;
    sorted.reserve(records.size());
    for (const auto& [place, index] : keys)
        sorted.push_back(std::move(records[index]));
    records = std::move(sorted);
}

} // namespace ombrix::commands
