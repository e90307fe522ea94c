#pragma once

// A ZIP archive read from memory by libzip: per entry its raw name, what its external attributes say of
// links, whether it is encrypted and how it is compressed, and a stream of its contents whose checksum and
// size are checked against what the archive declares.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct zip;
struct zip_file;

namespace ombrix::extensions {

struct ZipEntry {
    std::string raw_name;
    // The Unix mode in the high half of the external attributes; none for entries made on MS-DOS hosts,
    // whose attributes never mark links.
    std::optional<std::uint32_t> unix_mode;
    bool encrypted = false;
    // Stored or deflated: the only methods read.
    bool readable_method = false;
};

class ZipEntryStream {
public:
    ZipEntryStream(zip_file* file, std::optional<std::uint64_t> declared) : m_file(file), m_declared(declared) {}
    ZipEntryStream(const ZipEntryStream&) = delete;
    ZipEntryStream& operator=(const ZipEntryStream&) = delete;
    ~ZipEntryStream();
    // Bytes read into `buffer`, 0 at the end; none on a read error, a checksum that does not match, or contents
    // longer or shorter than the size the archive declares for them.
    std::optional<std::size_t> read(std::span<char> buffer);

private:
    zip_file* m_file;
    // None when the archive's record gives no size: such an entry cannot be read soundly.
    std::optional<std::uint64_t> m_declared;
    std::uint64_t m_read = 0;
};

class ZipArchive {
public:
    // None when the bytes are no readable archive. The bytes must outlive the archive.
    static std::unique_ptr<ZipArchive> open(std::string_view bytes);
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

    std::uint64_t entry_count() const;
    // None when the central directory's record of the entry cannot be read.
    std::optional<ZipEntry> entry(std::uint64_t index) const;
    // None when the local header is bad or the entry cannot be decompressed.
    std::unique_ptr<ZipEntryStream> open_entry(std::uint64_t index);

private:
    explicit ZipArchive(zip* archive) : m_archive(archive) {}
    zip* m_archive;
};

} // namespace ombrix::extensions
