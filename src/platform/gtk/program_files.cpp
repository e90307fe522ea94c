/*
 * Finds the page channel's folder from the program's path and accepts it only after checking owner
 * and mode of that folder and of those above it. page_channel_folder_of picks the candidate,
 * taken() resolves its links, and only_owner_can_fill climbs to the root, asking closed_to_others
 * at each step. A refusal or a failed lookup gives an empty path.
 */
#include "platform/gtk/program_files.h"

#include "platform/gtk/page_channel_protocol.h"

#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#if !defined(OMBRIX_INSTALLED_PAGE_CHANNEL)
#error "the build must define OMBRIX_INSTALLED_PAGE_CHANNEL"
#endif

namespace ombrix::platform::gtk {

namespace {

namespace fs = std::filesystem;

enum class Place { the_folder, above_it };

bool closed_to_others(const struct stat& st, Place place, uid_t also)
{
    if (!S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid != 0 && st.st_uid != ::geteuid() && st.st_uid != also)
        return false;
    // A sticky folder still lets others add entries: that excuses the folders above, never the folder itself.
    if (place == Place::above_it && (st.st_mode & S_ISVTX))
        return true;
    if (st.st_mode & S_IWOTH)
        return false;
    return !(st.st_mode & S_IWGRP) || st.st_gid == ::getegid();
}

fs::path taken(const fs::path& folder, uid_t also)
{
    std::error_code ec;
    auto real = fs::canonical(folder, ec);
    if (ec || !only_owner_can_fill(real, also))
        return {};
    return real;
}

} // namespace

std::string_view installed_page_channel_path()
{
    return OMBRIX_INSTALLED_PAGE_CHANNEL;
}

bool only_owner_can_fill(const fs::path& folder, uid_t also)
{
    std::error_code ec;
    auto real = fs::canonical(folder, ec);
    if (ec)
        return false;
    Place place = Place::the_folder;
    // The root is its own parent, so the climb ends there, after the root has been checked too.
    for (auto at = real;; at = at.parent_path()) {
        struct stat st {};
        if (::stat(at.c_str(), &st) != 0 || !closed_to_others(st, place, also))
            return false;
        if (at == at.parent_path())
            return true;
        place = Place::above_it;
    }
}

fs::path page_channel_folder_of(const fs::path& program)
{
    // Whoever may replace the program may as well replace its module.
    struct stat st {};
    // If the program cannot be examined, this user stands in as its owner, which admits nobody
    // new.
    uid_t owner = ::stat(program.c_str(), &st) == 0 ? st.st_uid : ::geteuid();
    auto folder = program.parent_path();
    std::error_code ec;
    // A folder beside the program that is refused ends the search: the installed one is not tried
    // instead.
    if (auto beside = folder / PAGE_CHANNEL_FOLDER; fs::is_directory(beside, ec))
        return taken(beside, owner);
    // For /opt/app/bin and "../lib/x/ombrix" this gives /opt/app/lib/x/ombrix.
    auto installed = (folder / installed_page_channel_path()).lexically_normal();
    if (fs::is_directory(installed, ec))
        return taken(installed, owner);
    return {};
}

} // namespace ombrix::platform::gtk
