/*
 * Collects the user.css and user.js that a Ferdium installation keeps for the recipes named in an
 * export. The data folder is looked up below the system's settings folder, the distinct recipe ids
 * are taken from the export's services, and what is found is stored by id in the export itself.
 * Anything missing, unreadable or unfit is skipped without an error. An id comes from the export,
 * so it has to pass the usability check before it becomes part of a path.
 */
#include "backup/ferdium_user_files.h"

#include "base/utf8.h"
#include "platform/system.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrix {

namespace fs = std::filesystem;

namespace {

// A folder itself, not a link to one.
bool plain_folder(const fs::path& path)
{
    std::error_code ec;
    // symlink_status looks at the link itself, where status would follow it. With the error_code a
    // path that cannot be examined gives false instead of an exception.
    auto status = fs::symlink_status(path, ec);
    return !ec && status.type() == fs::file_type::directory;
}

bool id_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

std::optional<fs::path> taken_folder(const fs::path& recipes, std::string_view id)
{
    // "dev" comes first, so a recipe folder there hides one of the same id directly below recipes,
    // even if it holds neither file. The parent is checked too, because O_NOFOLLOW later refuses a
    // link only in the last part of a path.
    for (const fs::path& parent : {recipes / "dev", recipes}) {
        const fs::path candidate = parent / std::string(id);
        if (plain_folder(parent) && plain_folder(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace

std::optional<fs::path> ferdium_data_dir_in(const std::optional<fs::path>& settings_folder)
{
    if (!settings_folder)
        return std::nullopt;
    fs::path folder = *settings_folder / "Ferdium";
    std::error_code ec;
    // Follows links, unlike plain_folder, so the data folder itself may be a link.
    if (!fs::is_directory(folder, ec))
        return std::nullopt;
    return folder;
}

std::optional<fs::path> ferdium_data_dir(platform::System& system)
{
    return ferdium_data_dir_in(system.settings_home());
}

bool ferdium_found(platform::System& system) { return ferdium_data_dir(system).has_value(); }

// With '/' not among the allowed characters and no leading dot, an id stays a single folder name
// and cannot be "..". "dev" is refused because recipes/dev is the parent of other recipe folders,
// not a recipe.
bool ferdium_recipe_id_usable(std::string_view id)
{
    if (id.empty() || id.size() > FERDIUM_RECIPE_ID_MAX_BYTES || id.front() == '.' || id == "dev")
        return false;
    return std::all_of(id.begin(), id.end(), id_char);
}

std::optional<std::string> read_ferdium_user_file(const fs::path& path)
{
    // No link is followed, and a pipe in the file's place is neither waited on nor read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > FERDIUM_USER_FILE_MAX_BYTES) {
        ::close(fd);
        return std::nullopt;
    }
    // One byte past the limit tells a file that grew after the size was read.
    std::string text(FERDIUM_USER_FILE_MAX_BYTES + 1, '\0');
    std::size_t got = 0;
    // read may return less than asked for, so the loop goes on until the end of the file or a full
    // buffer, and repeats a call that a signal interrupted.
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    ::close(fd);
    text.resize(got);
    // A file of blanks counts as no file, but text that is kept is returned untrimmed.
    if (got > FERDIUM_USER_FILE_MAX_BYTES || !utf8::is_valid(text) || utf8::trim(text).empty())
        return std::nullopt;
    return text;
}

FerdiumExport::UserFileMap read_ferdium_user_files(const FerdiumExport& export_data, const fs::path& data_dir)
{
    FerdiumExport::UserFileMap files;
    std::vector<std::string> ids;
    for (const json::Value& service : export_data.services)
        if (auto id = exported_recipe_id(service))
            ids.emplace_back(*id);
    // unique drops only neighbouring repeats, hence the sort: "b", "a", "b" becomes "a", "b", and
    // several services of one recipe cause a single read.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    const fs::path recipes = data_dir / "recipes";
    if (ids.empty() || !plain_folder(recipes))
        return files;
    for (const std::string& id : ids) {
        if (!ferdium_recipe_id_usable(id))
            continue;
        auto folder = taken_folder(recipes, id);
        if (!folder)
            continue;
        FerdiumUserFiles found{read_ferdium_user_file(*folder / "user.css"), read_ferdium_user_file(*folder / "user.js")};
        // An entry therefore holds at least one of the two texts.
        if (found.css || found.script)
            files.emplace(id, std::move(found));
    }
    return files;
}

void collect_ferdium_user_files(FerdiumExport& export_data, platform::System& system)
{
    // Cleared first, so that files from an earlier call do not remain when no data folder is
    // found.
    export_data.user_files.clear();
    if (auto dir = ferdium_data_dir(system))
        export_data.user_files = read_ferdium_user_files(export_data, *dir);
}

} // namespace ombrix
