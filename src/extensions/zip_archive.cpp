/*
 * Reads an archive held in memory through libzip: opening gives an owner of the libzip handle,
 * entries are described by index, and contents come through a stream. A stream reads through the
 * archive's handle, so the archive must stay alive while it is read. Contents count as complete
 * only once `read` has answered 0.
 */
#include "extensions/zip_archive.h"

#include <zip.h>

namespace ombrix::extensions {

ZipEntryStream::~ZipEntryStream()
{
    zip_fclose(m_file);
}

std::optional<std::size_t> ZipEntryStream::read(std::span<char> buffer)
{
    if (!m_declared)
        return std::nullopt;
    zip_int64_t n = zip_fread(m_file, buffer.data(), buffer.size());
    if (n < 0)
        return std::nullopt;
    // The count runs across calls: with 5 declared, a sixth byte fails as soon as it arrives, and
    // an end after three fails on the empty read. An empty `buffer` before the end also reads 0
    // and so fails as too short.
    m_read += static_cast<std::uint64_t>(n);
    // The checksum covers only the bytes that come: a header promising gigabytes for a few bytes would pass it.
    if (m_read > *m_declared || (n == 0 && m_read != *m_declared))
        return std::nullopt;
    return static_cast<std::size_t>(n);
}

std::unique_ptr<ZipArchive> ZipArchive::open(std::string_view bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the bytes: they stay the caller's.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        return nullptr;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (archive == nullptr) {
        // A failed open leaves the source with the caller; a successful one hands it to the
        // archive.
        zip_source_free(source);
        return nullptr;
    }
    return std::unique_ptr<ZipArchive>(new ZipArchive(archive));
}

ZipArchive::~ZipArchive()
{
    // Frees the handle without writing anything back.
    zip_discard(m_archive);
}

std::uint64_t ZipArchive::entry_count() const
{
    zip_int64_t n = zip_get_num_entries(m_archive, 0);
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::optional<ZipEntry> ZipArchive::entry(std::uint64_t index) const
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_archive, index, ZIP_FL_ENC_RAW, &st) != 0)
        return std::nullopt;
    const char* name = zip_get_name(m_archive, index, ZIP_FL_ENC_RAW);
    if (name == nullptr)
        return std::nullopt;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(m_archive, index, 0, &opsys, &attributes) != 0)
        return std::nullopt;
    ZipEntry e;
    e.raw_name = name;
    // Attributes 0xA1FF0000 give mode 0xA1FF, octal 120777, a symbolic link.
    if (opsys != ZIP_OPSYS_DOS)
        e.unix_mode = attributes >> 16;
    e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    // A method libzip does not report counts as unreadable.
    e.readable_method = (st.valid & ZIP_STAT_COMP_METHOD) &&
                        (st.comp_method == ZIP_CM_STORE || st.comp_method == ZIP_CM_DEFLATE);
    return e;
}

std::unique_ptr<ZipEntryStream> ZipArchive::open_entry(std::uint64_t index)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_archive, index, 0, &st) != 0)
        return nullptr;
    zip_file_t* file = zip_fopen_index(m_archive, index, 0);
    if (file == nullptr)
        return nullptr;
    std::optional<std::uint64_t> declared;
    if (st.valid & ZIP_STAT_SIZE)
        declared = st.size;
    // A missing size does not fail here; the first `read` does.
    return std::make_unique<ZipEntryStream>(file, declared);
}

} // namespace ombrix::extensions
