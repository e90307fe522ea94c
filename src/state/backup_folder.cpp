#include "state/backup_folder.h"

#include "base/json.h"
#include "state/local_date.h"
#include "state/resolve_path.h"

#include <algorithm>

namespace ombrix {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view DAILY_PREFIX = "state-";
constexpr std::string_view DAILY_SUFFIX = ".json";

} // namespace

fs::path backups_dir(const fs::path& state_path)
{
    return resolve_path(state_path).parent_path() / "backups";
}

fs::path daily_backup_path(const fs::path& folder, std::string_view date)
{
    std::string name(DAILY_PREFIX);
    name += date;
    name += DAILY_SUFFIX;
    return folder / name;
}

std::vector<std::string> list_backup_dates(const fs::path& folder, FileOps& files)
{
    std::vector<std::string> dates;
    auto names = files.list(folder);
    if (!names)
        return dates;
    for (std::string_view name : *names) {
        if (!name.starts_with(DAILY_PREFIX) || !name.ends_with(DAILY_SUFFIX))
            continue;
        std::string_view date = name.substr(DAILY_PREFIX.size(), name.size() - DAILY_PREFIX.size() - DAILY_SUFFIX.size());
        if (!read_date(date))
            continue;
        // A folder or a link named like a backup is not one: counted, it would push a real backup out of
        // the kept seven, and a link could make the recovery read a file from anywhere.
        auto entry = files.entry_metadata(folder / name);
        if (!entry || entry->is_directory || entry->is_symlink)
            continue;
        dates.emplace_back(date);
    }
    std::sort(dates.begin(), dates.end());
    return dates;
}

std::vector<std::string> drop_future_backup_dates(std::vector<std::string> dates, std::string_view today)
{
    auto tomorrow = next_date_text(today);
    if (!tomorrow)
        return dates;
    std::erase_if(dates, [&](const std::string& date) { return date > *tomorrow; });
    return dates;
}

bool has_locked_backup_marker(std::string_view text)
{
    if (text.find(LOCKED_BACKUP_KEY) == std::string_view::npos)
        return false;
    auto value = json::parse(text);
    return value && value->is_object() && value->contains(LOCKED_BACKUP_KEY);
}

} // namespace ombrix
