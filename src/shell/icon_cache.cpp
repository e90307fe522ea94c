/*
 * Loads saved icons in two stages. The file is first read, parsed and copied into a map without
 * the lock, and a fault in it returns 0 before any favicon changes. The entries are then matched
 * to services and stored under one hold of the state lock.
 */
#include "shell/icon_cache.h"

#include "base/json.h"
#include "shell/shared.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

namespace ombrix {

bool is_png_data_address(std::string_view text)
{
    // The prefix takes 22 bytes, which leaves room for at most 16,362 characters after it.
    if (text.size() > FAVICON_LIMIT_BYTES || !text.starts_with(PNG_DATA_PREFIX) || text.size() == PNG_DATA_PREFIX.size())
        return false;
    return std::ranges::all_of(text.substr(PNG_DATA_PREFIX.size()), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
               c == '=';
    });
}

std::size_t load_icon_cache(Shared& shared, const std::filesystem::path& icons_path)
{
    std::error_code ec;
    auto size = std::filesystem::file_size(icons_path, ec);
    if (ec || size > ICONS_FILE_LIMIT_BYTES)
        return 0;
    std::ifstream in(icons_path, std::ios::binary);
    if (!in)
        return 0;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return 0;
    auto value = json::parse(text);
    if (!value || !value->is_object())
        return 0;
    std::map<std::string, std::string> icons;
    for (const auto& [key, entry] : value->items()) {
        // One value that is not a text rejects the whole file, even if earlier entries were good.
        if (!entry.is_string())
            return 0;
        icons.emplace(key, entry.get<std::string>());
    }

    std::size_t taken = 0;
    auto guard = shared.lock();
    for (const auto& [id, icon] : icons) {
        if (!is_png_data_address(icon))
            continue;
        auto service = std::ranges::find_if(shared.state.services, [&](const Service& s) { return s.id == id; });
        // Checked before runtime(id), so an unknown or private id never reaches it.
        if (service == shared.state.services.end() || service->is_private)
            continue;
        shared.runtime(id).favicon = icon;
        ++taken;
    }
    return taken;
}

} // namespace ombrix
