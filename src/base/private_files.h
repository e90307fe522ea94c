#pragma once

// The program's folders and files are the user's alone: folders 0700, files 0600, whatever the umask. The
// modes are set when an entry is made, and folders made by older versions with wider modes are narrowed at
// start-up.

#include <filesystem>
#include <system_error>

#include <sys/types.h>

namespace ombrix {

inline constexpr mode_t PRIVATE_FOLDER_MODE = 0700;
inline constexpr mode_t PRIVATE_FILE_MODE = 0600;

// Creates the folder and every missing ancestor with PRIVATE_FOLDER_MODE; ancestors that exist are left as
// they are, and an existing folder is fine. The error is that of the step that failed.
std::error_code create_private_folders(const std::filesystem::path& folder);

// open(2) with O_CLOEXEC, creating the file with PRIVATE_FILE_MODE when `flags` holds O_CREAT. A file that
// was opened for writing and is the user's own is narrowed to that mode as well, so that a file made by an
// older version (or under a wide umask) does not stay readable to others. -1 with errno on failure.
int open_private_file(const std::filesystem::path& path, int flags);

// Narrows an existing folder of the program to PRIVATE_FOLDER_MODE. Anything that is not a folder owned by
// this user is left alone. False when the folder exists but could not be narrowed.
bool make_folder_private(const std::filesystem::path& folder);

} // namespace ombrix
