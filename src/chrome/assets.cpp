/*
 * Looks up a path in the ordered asset table, decompresses the entry's stream and returns the body
 * with its type. A failed lookup and a broken stream give different failures, and the latter is
 * logged.
 */
#include "chrome/assets.h"

#include "base/log.h"

#include <brotli/decode.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>

namespace ombrix::chrome {

namespace {

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

} // namespace

// Binary search gives the first path not less than the one asked for, which may be a different
// path, hence the comparison. On an unordered table existing files could be missed.
const AssetEntry* find_asset(std::span<const AssetEntry> table, std::string_view path)
{
    auto it = std::ranges::lower_bound(table, path, {}, &AssetEntry::path);
    if (it == table.end() || it->path != path)
        return nullptr;
    return &*it;
}

std::optional<std::string> decompress_asset(const AssetEntry& entry)
{
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder)
        return std::nullopt;
    // The output has exactly the recorded size and never grows, so a stream cannot make it take
    // more memory than the entry states.
    std::string out(entry.size, '\0');
    std::size_t available_in = entry.stored.size();
    auto next_in = reinterpret_cast<const std::uint8_t*>(entry.stored.data());
    std::size_t available_out = out.size();
    auto next_out = reinterpret_cast<std::uint8_t*>(out.data());
    // One call suffices because the whole input and output room are given at once; a request for
    // more of either counts as failure.
    auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out,
                                                nullptr);
    // A stream that wants more room than the recorded size is as broken as one that gives less.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_out != 0 || available_in != 0)
        return std::nullopt;
    return out;
}

std::expected<ServedAsset, ServeFailure> serve(std::span<const AssetEntry> table, std::string_view path)
{
    // Only the bare "/" is rewritten, before the lookup; an empty path stays unknown.
    if (path == "/")
        path = ENTRY_PAGE_PATH;
    const auto* entry = find_asset(table, path);
    if (!entry)
        return std::unexpected(ServeFailure::not_found);
    auto body = decompress_asset(*entry);
    if (!body) {
        log_line(fmt::format("assets: {} does not decompress", entry->path));
        return std::unexpected(ServeFailure::damaged);
    }
    return ServedAsset{entry->mime_type, std::move(*body), entry->mime_type == "text/html"};
}

std::expected<ServedAsset, ServeFailure> serve(std::string_view path)
{
    return serve(embedded_assets(), path);
}

} // namespace ombrix::chrome
