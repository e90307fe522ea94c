/*
 * Unpacks an extension package into a staging folder and returns the id the package carries. The
 * file is read whole, split into header and archive by open_crx, and its entries are then checked
 * and copied out one after another under a shared size limit. An error is the sentence to show. A
 * failure midway leaves in staging what was written until then, so the caller has to deal with
 * that folder.
 */
#include "extensions/copy_stream.h"
#include "extensions/crx_package.h"
#include "extensions/entry_name.h"
#include "extensions/install_extension.h"
#include "extensions/install_texts.h"
#include "extensions/zip_archive.h"

#include "base/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ombrix::extensions {

namespace {

// The file type of a symbolic link in a Unix mode. Both bits must be present: 0xA1FF & 0xA000
// gives 0xA000, a link, while a regular file's 0x81A4 gives 0x8000.
constexpr std::uint32_t LINK_BITS = 0xA000;

std::expected<std::string, std::string> fail(std::string_view sentence)
{
    return std::unexpected(std::string(sentence));
}

// Succeeds when the file holds exactly `size` bytes, the figure from an earlier stat; a file that
// shrank, grew or failed to read gives none.
std::optional<std::string> read_file_whole(const std::filesystem::path& path, std::uint64_t size)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    bool ok = true;
    // One more byte than the size is asked for, so that a file that grew since is noticed rather than cut.
    std::string extra(1, '\0');
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero here is the end of the file before the expected size, so it counts as a failure
        // just like an error.
        if (n <= 0) {
            ok = false;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (ok) {
        ssize_t n;
        do
            n = ::read(fd, extra.data(), 1);
        while (n < 0 && errno == EINTR);
        ok = n == 0;
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return bytes;
}

// The name with Windows' separator made ours, so that the folders come out as they would there.
std::string local_name(std::string_view name)
{
    std::string out(name);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

} // namespace

std::expected<std::string, std::string> unpack_package(const std::filesystem::path& source,
                                                       const std::filesystem::path& staging)
{
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0)
        return fail(CANT_READ_FILE);
    auto size = static_cast<std::uint64_t>(st.st_size);
    // Checked before reading, since the whole file is held in memory.
    if (size > MAX_PACKAGE_BYTES)
        return fail(OVER_100_MB);
    auto bytes = read_file_whole(source, size);
    if (!bytes)
        return fail(CANT_READ_FILE);
    auto crx = open_crx(*bytes);
    if (!crx)
        return std::unexpected(crx.error());
    auto archive = ZipArchive::open(crx->archive);
    if (!archive)
        return fail(CRX_DAMAGED);
    const std::uint64_t count = archive->entry_count();
    if (count > MAX_ENTRIES)
        return fail(TOO_MANY_FILES);
    // The unpacked files may take up a hundred times the package's size, capped at
    // MAX_PACKAGE_BYTES. A 1,000-byte package may grow to 100,000 bytes. Comparing with a
    // hundredth of the cap first avoids multiplying a large size.
    const std::uint64_t hundredfold = size > MAX_PACKAGE_BYTES / 100 ? MAX_PACKAGE_BYTES + 1 : size * 100;
    const std::uint64_t limit = std::min(hundredfold, MAX_PACKAGE_BYTES);
    // The sentence names the limit that applied: the ratio when it is the smaller, else the cap.
    const std::string_view over_limit = hundredfold < MAX_PACKAGE_BYTES ? UNPACKS_TOO_BIG : OVER_100_MB;
    // Nothing is created on disk until the size, header and entry count have passed.
    if (create_private_folders(staging))
        return fail(CANT_COPY);

    // Lives outside the loop because the limit is for the whole package, not for one file.
    std::uint64_t written = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        auto entry = archive->entry(i);
        if (!entry || entry->encrypted || !entry->readable_method)
            return fail(CRX_DAMAGED);
        auto stream = archive->open_entry(i);
        if (!stream)
            return fail(CRX_DAMAGED);
        if (entry->unix_mode && (*entry->unix_mode & LINK_BITS) == LINK_BITS)
            return fail(HAS_LINK);
        std::string name = entry_name_text(entry->raw_name);
        if (!entry_name_is_safe(name))
            return fail(OUTSIDE_FOLDER);
        std::string relative = local_name(name);
        auto destination = staging / relative;
        // Tested after the separators are replaced, so a name ending in a backslash is a folder as
        // well.
        if (relative.ends_with('/')) {
            if (create_private_folders(destination))
                return fail(CRX_DAMAGED);
            continue;
        }
        // An archive may hold js/a.js without an entry for js/, so the parents are made here.
        if (create_private_folders(destination.parent_path()))
            return fail(CRX_DAMAGED);
        // O_NOFOLLOW refuses a link in the last part of the path; O_TRUNC lets a later entry of
        // the same name replace an earlier one.
        int out = open_private_file(destination, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
        if (out < 0)
            return fail(CANT_COPY);
        auto end = copy_limited([&](std::span<char> buffer) { return stream->read(buffer); }, out, limit, written);
        // Closed before the result is judged, so that no way out leaks the descriptor.
        bool closed = ::close(out) == 0;
        if (end == CopyEnd::over_limit)
            return fail(over_limit);
        if (end != CopyEnd::done || !closed)
            return fail(CANT_COPY);
    }
    return std::move(crx->crx_id);
}

} // namespace ombrix::extensions
