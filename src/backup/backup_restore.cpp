/*
 * Lets the user pick a backup and answers its text once it has passed the checks. `restore_backup`
 * shows the dialog and hands the chosen path to `read_backup_file`, which reads a bounded amount,
 * then tests the encoding, the old lock marker and the content in that order. The first check that
 * fails supplies the sentence the user sees. The parsed form is used only as a test and dropped.
 */
#include "backup/backup_restore.h"

#include "backup/backups_folder.h"
#include "backup/locked_backup.h"
#include "base/time.h"
#include "base/utf8.h"
#include "downloads/download_names.h"
#include "shell/app.h"
#include "shell/file_dialog.h"
#include "shell/native_strings.h"
#include "state/parse_backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ombrix {

namespace {

constexpr std::string_view TOO_BIG = "That file is too big to be a Ombrix backup";
constexpr std::string_view NOT_A_BACKUP = "That isn\u2019t a Ombrix backup";

enum class ReadFailure { too_big, unreadable };

// At most one byte past the limit, so that a file that grows, or a device that never ends, costs no more.
// Only plain files: a pipe or a device is no backup, and opening one must not wait for a writer.
std::expected<std::string, ReadFailure> read_limited(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::unexpected(ReadFailure::unreadable);
    struct stat st{};
    // Tested on the open descriptor rather than the path, so the answer is about the very file
    // that gets read. A folder opens for reading without an error and is turned away here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(ReadFailure::unreadable);
    }
    if (static_cast<std::uint64_t>(st.st_size) > MAX_BACKUP_BYTES) {
        ::close(fd);
        return std::unexpected(ReadFailure::too_big);
    }
    // The spare byte lets a file of the stated size end without growing the buffer: for 100 bytes
    // the buffer is 101, the first full read fills 100 and the next returns 0.
    std::string out(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t filled = 0;
    while (true) {
        // A full buffer means the file is longer than it said. The buffer doubles up to one byte
        // past the limit, and once that is full the file is known to be too big and reading stops.
        if (filled == out.size()) {
            if (out.size() > MAX_BACKUP_BYTES)
                break;
            out.resize(std::min<std::size_t>(out.size() * 2, MAX_BACKUP_BYTES + 1));
        }
        ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::unexpected(ReadFailure::unreadable);
        }
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A file of exactly the limit leaves the spare byte unfilled and passes.
    if (filled > MAX_BACKUP_BYTES)
        return std::unexpected(ReadFailure::too_big);
    out.resize(filled);
    return out;
}

// The backups folder when it exists (it is not made here), else the downloads folder.
std::optional<std::filesystem::path> starting_folder(App& app)
{
    if (auto folder = backups_dir_or_error(app)) {
        std::error_code ec;
        // With an error code passed in, a folder that cannot be examined counts as absent instead
        // of throwing.
        if (std::filesystem::is_directory(*folder, ec))
            return *folder;
    }
    return downloads_dir(app);
}

} // namespace

std::expected<std::string, std::string> read_backup_file(const std::filesystem::path& path, std::uint64_t now_ms)
{
    auto text = read_limited(path);
    if (!text)
        return std::unexpected(std::string(text.error() == ReadFailure::too_big ? TOO_BIG : NOT_A_BACKUP));
    if (!utf8::is_valid(*text))
        return std::unexpected(std::string(NOT_A_BACKUP));
    // Asked before the parser, so that a locked backup gets its own sentence and not a general
    // refusal.
    if (auto refused = reject_locked_backup(*text); !refused)
        return std::unexpected(std::move(refused.error()));
    if (auto parsed = parse_backup(*text, now_ms); !parsed)
        return std::unexpected(std::move(parsed.error()));
    return std::move(*text);
}

std::expected<std::optional<std::string>, std::string> restore_backup(App& app)
{
    platform::DialogRequest request{.kind = platform::DialogKind::open,
                                    .title = tr("pickRestore"),
                                    .folder = starting_folder(app),
                                    .filters = {{"Backup", {"json"}}},
                                    .owner = std::string(MAIN_WINDOW_LABEL)};
    auto chosen = ask_file_dialog(app, std::move(request));
    if (!chosen)
        return std::unexpected(std::move(chosen.error()));
    // An empty optional inside a success means the user cancelled, which callers must tell apart
    // from an error.
    if (!*chosen)
        return std::optional<std::string>{};
    auto text = read_backup_file(**chosen, now_ms(app.clock()));
    if (!text)
        return std::unexpected(std::move(text.error()));
    return std::optional<std::string>(std::move(*text));
}

} // namespace ombrix
