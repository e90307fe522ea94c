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
#include <vector>

namespace ombrix::commands {

template <class T>
void reorder_by_ids(std::vector<T>& records, const std::vector<std::string>& ids)
{
    std::unordered_map<std::string_view, std::size_t> position;
    for (std::size_t i = 0; i < ids.size(); ++i)
        position.try_emplace(ids[i], i);
    auto key = [&](const T& record) {
        auto it = position.find(record.id);
        return it == position.end() ? std::numeric_limits<std::size_t>::max() : it->second;
    };
    std::ranges::stable_sort(records, {}, key);
}

} // namespace ombrix::commands
