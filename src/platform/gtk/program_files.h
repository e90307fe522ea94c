#pragma once

// The files the desktop program brings besides itself, found from where the program runs: beside it in a
// build tree, and under the install layout once `cmake --install` or a package put it in `bin/`. No prefix is
// built in, so an installed tree can be moved whole.

#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace ombrix::platform::gtk {

// The page channel's folder as the install lays it out, relative to the folder that holds the program
// ("../lib/<triplet>/ombrix" for the usual layout).
std::string_view installed_page_channel_path();

// The folder of the page channel's module for the program at `program`, with its links resolved: the build
// tree's folder beside it when there is one, else the installed one. Every module in it is loaded into the
// service pages' web processes, so a folder is taken only when no one but root, this user and the program's
// owner can have put it or anything in it there (`only_owner_can_fill`). Empty when neither is such a folder.
std::filesystem::path page_channel_folder_of(const std::filesystem::path& program);

// True when `folder` is a folder that only root, this user or `also` can write in, and every folder above it
// belongs to one of them and is closed to others' writes, or sticky (as /tmp is) so that others cannot
// replace what is not theirs. A group's write counts as others' unless the group is this user's own.
bool only_owner_can_fill(const std::filesystem::path& folder, uid_t also);

} // namespace ombrix::platform::gtk
