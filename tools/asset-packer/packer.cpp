#include "packer.h"

#include "chrome/mime_type.h"

#include <brotli/encode.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

namespace ombrix::asset_packer {

namespace {

bool is_text_type(std::string_view mime_type)
{
    return mime_type.starts_with("text/") || mime_type == "application/json" || mime_type == "image/svg+xml";
}

std::expected<std::string, std::string> compress(std::string_view bytes, std::string_view mime_type, int quality)
{
    // The encoder falls back to uncompressed meta-blocks by itself when a file (a PNG, say) does not shrink.
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    std::size_t out_size = out.size();
    auto mode = is_text_type(mime_type) ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC;
    if (!BrotliEncoderCompress(quality, BROTLI_MAX_WINDOW_BITS, mode, bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), &out_size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        return std::unexpected("brotli could not compress");
    out.resize(out_size);
    return out;
}

// Printable ASCII stays as it is; everything else becomes a three-digit octal escape, which can never run
// into the character after it. '?' is escaped too, so no trigraph warning can fire.
void append_literal_bytes(std::string& out, std::string_view bytes)
{
    static constexpr std::size_t LINE = 100;
    std::size_t column = 0;
    out += "    \"";
    for (unsigned char c : bytes) {
        if (column >= LINE) {
            out += "\"\n    \"";
            column = 0;
        }
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"' && c != '?') {
            out += static_cast<char>(c);
            column += 1;
        } else {
            out += '\\';
            out += static_cast<char>('0' + ((c >> 6) & 7));
            out += static_cast<char>('0' + ((c >> 3) & 7));
            out += static_cast<char>('0' + (c & 7));
            column += 4;
        }
    }
    out += "\"";
}

void append_quoted(std::string& out, std::string_view text)
{
    out += '"';
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"' && c != '?') {
            out += static_cast<char>(c);
        } else {
            out += '\\';
            out += static_cast<char>('0' + ((c >> 6) & 7));
            out += static_cast<char>('0' + ((c >> 3) & 7));
            out += static_cast<char>('0' + (c & 7));
        }
    }
    out += '"';
}

} // namespace

std::expected<std::vector<InputFile>, std::string> read_folder(const std::filesystem::path& root)
{
    std::error_code error;
    std::vector<InputFile> files;
    std::filesystem::recursive_directory_iterator walk(root, error);
    if (error)
        return std::unexpected("cannot read " + root.string() + ": " + error.message());
    for (auto end = std::filesystem::recursive_directory_iterator(); walk != end; walk.increment(error)) {
        if (error)
            return std::unexpected("cannot read " + root.string() + ": " + error.message());
        if (!walk->is_regular_file(error))
            continue;
        std::ifstream in(walk->path(), std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.good() && !in.eof())
            return std::unexpected("cannot read " + walk->path().string());
        auto relative = walk->path().lexically_relative(root).generic_string();
        files.push_back({"/" + relative, std::move(bytes)});
    }
    return files;
}

std::expected<Packed, std::string> pack(std::vector<InputFile> files, int quality)
{
    std::ranges::sort(files, {}, &InputFile::path);
    Packed packed;
    // Content to (offset, stored size) of the one copy kept.
    std::map<std::string_view, std::pair<std::size_t, std::size_t>> seen;
    for (const auto& file : files) {
        if (!packed.entries.empty() && packed.entries.back().path == file.path)
            return std::unexpected("the path " + file.path + " is given twice");
        auto mime_type = chrome::mime_type_for(file.path);
        if (!mime_type)
            return std::unexpected("no MIME type for " + file.path);
        auto known = seen.find(file.bytes);
        if (known == seen.end()) {
            auto stream = compress(file.bytes, *mime_type, quality);
            if (!stream)
                return std::unexpected(stream.error() + " " + file.path);
            known = seen.emplace(file.bytes, std::pair{packed.stored.size(), stream->size()}).first;
            packed.stored += *stream;
        }
        packed.entries.push_back({file.path, *mime_type, known->second.first, known->second.second, file.bytes.size()});
    }
    return packed;
}

std::string emit_source(const Packed& packed, std::string_view function_name)
{
    std::string out;
    out.reserve(packed.stored.size() * 2 + packed.entries.size() * 128 + 1024);
    out += "// Generated by the asset packer from the chrome's build output. Do not edit.\n\n";
    out += "#include \"chrome/asset_table.h\"\n\n";
    out += "namespace ombrix::chrome {\n\nnamespace {\n\n";
    out += "constexpr char STORED[] =\n";
    append_literal_bytes(out, packed.stored);
    out += ";\n\nconstexpr AssetEntry ENTRIES[] = {\n";
    for (const auto& entry : packed.entries) {
        out += "    {";
        append_quoted(out, entry.path);
        out += ", ";
        append_quoted(out, entry.mime_type);
        out += ", {STORED + " + std::to_string(entry.offset) + ", " + std::to_string(entry.stored_size) + "}, ";
        out += std::to_string(entry.size) + "},\n";
    }
    if (packed.entries.empty())
        out += "    {\"\", \"\", {}, 0},\n";
    out += "};\n\n} // namespace\n\n";
    out += "std::span<const AssetEntry> ";
    out += function_name;
    out += "()\n{\n";
    out += packed.entries.empty() ? "    return {};\n" : "    return ENTRIES;\n";
    out += "}\n\n} // namespace ombrix::chrome\n";
    return out;
}

} // namespace ombrix::asset_packer
