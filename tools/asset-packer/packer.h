#pragma once

// Turns the chrome's build folder into the C++ source of its asset table (see chrome/asset_table.h).

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::asset_packer {

struct InputFile {
    std::string path; // "/" followed by the path inside the folder, with "/" separators
    std::string bytes;
};

struct PackedEntry {
    std::string path;
    std::string_view mime_type;
    std::size_t offset;      // into Packed::stored
    std::size_t stored_size; // of its Brotli stream
    std::size_t size;        // of the original file
};

struct Packed {
    std::string stored; // every distinct file's Brotli stream, one after another
    std::vector<PackedEntry> entries; // ordered by path
};

inline constexpr int BROTLI_QUALITY = 11;

// Every regular file under `root`, at any depth.
std::expected<std::vector<InputFile>, std::string> read_folder(const std::filesystem::path& root);

// Compresses each distinct content once and points every path with that content at it. Refuses a file
// whose extension has no MIME type, and a path given twice.
std::expected<Packed, std::string> pack(std::vector<InputFile> files, int quality = BROTLI_QUALITY);

// The source defining `std::span<const AssetEntry> ombrix::chrome::<function_name>()`.
std::string emit_source(const Packed& packed, std::string_view function_name);

} // namespace ombrix::asset_packer
