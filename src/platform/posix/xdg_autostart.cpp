/*
 * Turns launch at login on and off through entry files in the user's autostart folder. `enable`
 * writes an entry that starts the program; `disable` writes a mask if a system folder has an entry
 * of that name, and otherwise removes the user's file. Both kinds of text go through
 * `write_entry`, which fills a temporary file and renames it over the target, so that a reader
 * finds either the old entry or the new one, whole. `check_name` has to pass before a name becomes
 * part of a path that is written or removed.
 */
#include "platform/posix/xdg_autostart.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrix::platform::posix {

namespace fs = std::filesystem;

namespace {

// A value of type string: backslashes and control characters escaped, so that the file reads back as one
// line per key.
std::string escape_string_value(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// The program as one quoted argument of Exec: inside the quotes `"`, `` ` ``, `$` and `\` take a backslash;
// the string escaping then doubles every backslash, and `%` (a field code) is written `%%`.
std::string exec_value(std::string_view program_path)
{
    // Quoting comes before string escaping because a reader undoes them in the opposite order. A
    // `\` in the path becomes `\\` inside the quotes and four backslashes in the file; a `$`
    // becomes `\$` and then `\\$`.
    std::string quoted = "\"";
    for (char c : program_path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    // Doubling `%` can come last, since neither earlier pass adds or removes one.
    for (char c : escape_string_value(quoted)) {
        if (c == '%')
            out += "%%";
        else
            out += c;
    }
    return out;
}

// The name becomes a file name: a slash could lead out of the autostart folder, and a zero byte
// would end the path early in the system calls.
std::expected<void, std::string> check_name(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return std::unexpected("\"" + std::string(name) + "\" cannot name a launch-at-login entry");
    return {};
}

// Takes the error number as a value, so callers can save errno before cleanup calls change it.
std::string system_error(std::string_view what, const fs::path& path, int error)
{
    return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

// Creates missing parents from the top down. If only /home/u exists, asking for
// /home/u/.config/autostart makes .config first and then autostart. Folders already there keep
// their mode.
std::expected<void, std::string> make_folder(const fs::path& folder)
{
    std::error_code ec;
    // Follows links, so a link to a folder serves as the folder.
    auto status = fs::status(folder, ec);
    if (fs::exists(status)) {
        if (!fs::is_directory(status))
            return std::unexpected(folder.string() + " is a file, not a folder");
        return {};
    }
    // The root is its own parent, so the comparison ends the recursion there.
    if (folder.has_parent_path() && folder.parent_path() != folder)
        if (auto made = make_folder(folder.parent_path()); !made)
            return made;
    // EEXIST is no failure: another process may have made the folder since the check.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(system_error("could not create", folder, errno));
    return {};
}

} // namespace

// Both values are escaped, so a line break in a name or path cannot start a key of its own.
std::string autostart_entry_text(std::string_view name, std::string_view program_path)
{
    return "[Desktop Entry]\nType=Application\nName=" + escape_string_value(name) + "\nExec=" +
           exec_value(program_path) + "\n";
}

std::string autostart_mask_text(std::string_view name)
{
    return "[Desktop Entry]\nType=Application\nName=" + escape_string_value(name) + "\nHidden=true\n";
}

XdgAutostart::XdgAutostart(fs::path config_home, std::vector<fs::path> config_dirs)
    : m_config_home(std::move(config_home)), m_config_dirs(std::move(config_dirs))
{
}

// An empty variable counts as unset, and a relative XDG_CONFIG_HOME falls back to HOME. If neither
// helps, `home` stays empty and `write_entry` answers with an error.
XdgAutostart XdgAutostart::from_environment()
{
    fs::path home;
    if (const char* v = std::getenv("XDG_CONFIG_HOME"); v && *v == '/')
        home = v;
    else if (const char* h = std::getenv("HOME"); h && *h)
        home = fs::path(h) / ".config";
    std::vector<fs::path> dirs;
    std::string list;
    if (const char* v = std::getenv("XDG_CONFIG_DIRS"); v && *v)
        list = v;
    else
        list = "/etc/xdg";
    std::size_t start = 0;
    // `<=` lets the last piece end at the end of the list. For "/a:/b" (size 5) start goes 0, 3, 6
    // and the loop stops; a trailing colon only yields an empty piece, which is skipped.
    while (start <= list.size()) {
        auto end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string one = list.substr(start, end - start);
        // Relative entries are ignored, as the rules say.
        if (!one.empty() && one.front() == '/')
            dirs.emplace_back(one);
        start = end + 1;
    }
    return XdgAutostart(std::move(home), std::move(dirs));
}

// Only builds the path: the name is not checked here and the file need not exist.
fs::path XdgAutostart::user_entry(std::string_view name) const
{
    return m_config_home / "autostart" / (std::string(name) + ".desktop");
}

std::expected<void, std::string> XdgAutostart::write_entry(std::string_view name, const std::string& text)
{
    if (m_config_home.empty())
        return std::unexpected(std::string("the user's configuration folder is not known (HOME is not set)"));
    fs::path folder = m_config_home / "autostart";
    if (auto made = make_folder(folder); !made)
        return made;
    fs::path target = user_entry(name);
    std::error_code ec;
    // symlink_status looks at the link itself, so a link to a folder can still be replaced, while
    // a real folder is refused before a temporary file is made.
    if (fs::is_directory(fs::symlink_status(target, ec)))
        return std::unexpected(target.string() + " is a folder, not a launch-at-login entry");
    // Placed in the same folder because rename works only within one file system. The random
    // ending keeps a half-written file from carrying the .desktop suffix of an entry.
    std::string temp = (folder / ("." + std::string(name) + ".desktop.XXXXXX")).string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return std::unexpected(system_error("could not write in", folder, errno));
    std::size_t written = 0;
    // write may take only part of the text, so each round goes on from the bytes already written.
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Saved before close and unlink, which may change errno; a write of 0 bytes sets none,
            // so EIO stands in.
            int error = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(temp.c_str());
            return std::unexpected(system_error("could not write", target, error));
        }
        written += static_cast<std::size_t>(n);
    }
    // The data has to reach the disk before the rename, or a crash could leave an empty file under
    // the entry's name.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return std::unexpected(system_error("could not write", target, error));
    }
    // The rename replaces a link itself, never the file it points to.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return std::unexpected(system_error("could not write", target, error));
    }
    // Syncing the folder makes the rename itself last through a crash. The entry is already in
    // place, so a failure here is not reported.
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return {};
}

std::expected<void, std::string> XdgAutostart::enable(std::string_view name, std::string_view command)
{
    // Only the program's path is taken from the command, and both checks come before anything on
    // disk is touched.
    auto path = program_path_of(command);
    if (!path)
        return std::unexpected(path.error());
    if (auto ok = check_name(name); !ok)
        return ok;
    return write_entry(name, autostart_entry_text(name, *path));
}

std::expected<void, std::string> XdgAutostart::disable(std::string_view name)
{
    if (auto ok = check_name(name); !ok)
        return ok;
    // The system's entry is for every user and stays; this user's own entry hides it.
    for (const auto& dir : m_config_dirs) {
        std::error_code ec;
        auto status = fs::status(dir / "autostart" / (std::string(name) + ".desktop"), ec);
        // One match is enough, since a single user entry masks that name for all the system
        // folders.
        if (fs::is_regular_file(status))
            return write_entry(name, autostart_mask_text(name));
    }
    fs::path target = user_entry(name);
    std::error_code ec;
    // Looks at the link itself, so a link whose target is gone is still found and removed. Nothing
    // there at all counts as success.
    auto status = fs::symlink_status(target, ec);
    if (!fs::exists(status) && !fs::is_symlink(status))
        return {};
    if (fs::is_directory(status))
        return std::unexpected(target.string() + " is a folder, not a launch-at-login entry");
    // unlink removes a link and not its target; ENOENT means the entry went away since the check,
    // which is the wanted result.
    if (::unlink(target.c_str()) != 0 && errno != ENOENT)
        return std::unexpected(system_error("could not remove", target, errno));
    return {};
}

} // namespace ombrix::platform::posix
