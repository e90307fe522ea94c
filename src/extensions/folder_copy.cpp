/*
 * Copies a picked folder into the staging folder, walking the tree with an explicit stack instead
 * of recursion. Each folder is reached from one open root descriptor, and its entries are examined
 * and opened relative to their folder's descriptor, so a path changed during the copy can't lead
 * elsewhere. The first link, special file, exceeded limit or error ends the copy with a sentence.
 * What was copied by then stays in staging for the caller to remove.
 */
#include "extensions/copy_stream.h"
#include "extensions/install_extension.h"
#include "extensions/install_texts.h"

#include "base/private_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

namespace ombrix::extensions {

namespace {

// Owns one descriptor and closes it on every way out. Not copyable, as two owners would close the
// same number twice.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct DirClose {
    void operator()(DIR* d) const { ::closedir(d); }
};

std::expected<void, std::string> fail(std::string_view sentence)
{
    return std::unexpected(std::string(sentence));
}

// The folder `relative` below the open root, every step refusing to follow a link, so that a folder
// swapped for a link while the copy runs is not walked into.
int open_below(int root, const std::vector<std::string>& relative)
{
    // A duplicate, so that the loop can close each descriptor it leaves while the caller's root
    // stays open. With an empty `relative` the duplicate itself is returned; it shares its read
    // position with the root, which works because the root is listed only once.
    int fd = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
    for (const auto& part : relative) {
        if (fd < 0)
            return -1;
        int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

ssize_t read_retrying(int fd, char* data, std::size_t size)
{
    ssize_t n;
    do
        n = ::read(fd, data, size);
    while (n < 0 && errno == EINTR);
    return n;
}

// A folder still to be copied. The source side is kept as single names because O_NOFOLLOW guards
// only the last part of a path, so each part needs its own openat.
struct Pending {
    std::vector<std::string> from; // below the source
    std::filesystem::path to;
};

} // namespace

std::expected<void, std::string> copy_folder(const std::filesystem::path& source, const std::filesystem::path& staging)
{
    // No O_NOFOLLOW here: the picked folder may itself be a link, only what lies below it may not.
    Fd root(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0) {
        // Staging is tried even without a readable source, so when both fail the sentence is the
        // one about copying.
        if (create_private_folders(staging))
            return fail(CANT_COPY);
        return fail(CANT_READ_FOLDER);
    }
    std::vector<Pending> stack;
    stack.push_back({{}, staging});
    std::uint64_t entries = 0;
    std::uint64_t copied = 0;
    while (!stack.empty()) {
        Pending pair = std::move(stack.back());
        stack.pop_back();
        // A subfolder is pushed while its parent is being listed, so its parent in staging exists
        // by now.
        if (create_private_folders(pair.to))
            return fail(CANT_COPY);
        int dir_fd = open_below(root.fd, pair.from);
        if (dir_fd < 0)
            return fail(CANT_READ_FOLDER);
        // On success the stream owns dir_fd and closedir closes it; on failure it is still ours to
        // close. The number stays usable for the calls below as long as `dir` lives.
        std::unique_ptr<DIR, DirClose> dir(::fdopendir(dir_fd));
        if (!dir) {
            ::close(dir_fd);
            return fail(CANT_READ_FOLDER);
        }
        for (;;) {
            // readdir returns null both at the end and on an error, and only errno tells them
            // apart, so it is cleared before each call.
            errno = 0;
            dirent* e = ::readdir(dir.get());
            if (e == nullptr) {
                if (errno != 0)
                    return fail(CANT_READ_FOLDER);
                break;
            }
            std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat st {};
            if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return fail(CANT_READ_FOLDER);
            if (S_ISLNK(st.st_mode))
                return fail(HAS_LINK);
            // Files and folders count alike over the whole tree. Counting before comparing lets
            // exactly MAX_ENTRIES through.
            if (++entries > MAX_ENTRIES)
                return fail(TOO_MANY_FILES);
            if (S_ISDIR(st.st_mode)) {
                auto from = pair.from;
                from.push_back(name);
                stack.push_back({std::move(from), pair.to / name});
                continue;
            }
            // A pipe, socket or device would never end or would block the copy: nothing an extension holds.
            if (!S_ISREG(st.st_mode))
                return fail(CANT_READ_FOLDER);
            // Turns away a single oversized file before anything of it is written; the total is
            // watched during the copy.
            if (static_cast<std::uint64_t>(st.st_size) > MAX_FOLDER_BYTES)
                return fail(OVER_100_MB);
            // The entry may have been swapped since fstatat. O_NONBLOCK keeps the open from
            // hanging on a pipe, and fstat on the open descriptor checks the type again.
            Fd in(::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat opened {};
            if (in.fd < 0 || ::fstat(in.fd, &opened) != 0 || !S_ISREG(opened.st_mode))
                return fail(CANT_READ_FOLDER);
            Fd out(open_private_file(pair.to / name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW));
            if (out.fd < 0)
                return fail(CANT_COPY);
            // `copied` lives outside both loops, so the limit applies to the folder as a whole.
            // The reader gives 0 at the end of the file and nullopt on an error.
            auto end = copy_limited(
                [&](std::span<char> buffer) -> std::optional<std::size_t> {
                    ssize_t n = read_retrying(in.fd, buffer.data(), buffer.size());
                    if (n < 0)
                        return std::nullopt;
                    return static_cast<std::size_t>(n);
                },
                out.fd, MAX_FOLDER_BYTES, copied);
            if (end == CopyEnd::over_limit)
                return fail(OVER_100_MB);
            if (end != CopyEnd::done)
                return fail(CANT_COPY);
        }
    }
    return {};
}

} // namespace ombrix::extensions
