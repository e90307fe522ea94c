#pragma once

// The files the desktop program brings besides itself, found from where the program runs: beside it in a
// build tree, and under the install layout once `cmake --install` or a package put it in `bin/`. No prefix is
// built in, so an installed tree can be moved whole.

#include <filesystem>
#include <string_view>

namespace ombrix::platform::gtk {

// The page channel's folder as the install lays it out, relative to the folder that holds the program
// ("../lib/<triplet>/ombrix" for the usual layout).
std::string_view installed_page_channel_path();

// The folder of the page channel's module for the program at `program`: the build tree's folder beside it
// when there is one, else the installed one when that exists. With neither, the folder beside it, where the
// engine then finds nothing to load.
std::filesystem::path page_channel_folder_of(const std::filesystem::path& program);

} // namespace ombrix::platform::gtk
