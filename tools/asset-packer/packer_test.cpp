/*
 * Checks pack() by undoing it: each entry's slice of the shared stored bytes is decompressed and
 * compared with the input file of the same path. The round trip relies on the entry's offset,
 * stored size and original size all agreeing. Further cases cover incompressible input and the
 * exact error text of refused input.
 */
#include "packer.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace ombrix::asset_packer {
namespace {

// Here size is the output capacity, so content longer than the entry claims fails to decode, while
// shorter content is trimmed to its real length and then fails the caller's comparison.
std::string decompress(std::string_view stream, std::size_t size)
{
    std::string out(size, '\0');
    std::size_t out_size = size;
    auto result = BrotliDecoderDecompress(stream.size(), reinterpret_cast<const std::uint8_t*>(stream.data()),
                                          &out_size, reinterpret_cast<std::uint8_t*>(out.data()));
    EXPECT_EQ(result, BROTLI_DECODER_RESULT_SUCCESS);
    out.resize(out_size);
    return out;
}

// The view borrows from packed.stored, so packed must outlive it.
std::string_view stream_of(const Packed& packed, const PackedEntry& entry)
{
    return std::string_view(packed.stored).substr(entry.offset, entry.stored_size);
}

// The fixed seed yields the same bytes on every run.
std::string noise(std::size_t size)
{
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (auto& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

TEST(Pack, StoresIdenticalFilesOnceAndEveryPathReadsBack)
{
    std::string drawing = "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M0 0h24v24H0z\"/></svg>";
    std::vector<InputFile> files{
        {"/logos/b.svg", drawing},
        {"/index.html", "<!doctype html><title>x</title>"},
        {"/logos/a.svg", drawing},
        {"/brands/0.json", "[]"},
        {"/empty.css", ""},
    };
    // Passes a copy, since the originals are looked up in files again below.
    auto packed = pack(files, 5);
    ASSERT_TRUE(packed) << packed.error();

    std::vector<std::string> paths;
    for (const auto& entry : packed->entries)
        paths.push_back(entry.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/brands/0.json", "/empty.css", "/index.html", "/logos/a.svg",
                                                "/logos/b.svg"}));

    const auto& a = packed->entries[3];
    const auto& b = packed->entries[4];
    EXPECT_EQ(a.offset, b.offset);
    EXPECT_EQ(a.stored_size, b.stored_size);

    // Entry b is left out because it shares a's stream; the sum then matches only if the streams
    // have no gaps and no second copy.
    std::size_t kept = 0;
    for (const auto& entry : packed->entries) {
        auto original = std::ranges::find(files, entry.path, &InputFile::path)->bytes;
        EXPECT_EQ(decompress(stream_of(*packed, entry), entry.size), original) << entry.path;
        if (&entry != &b)
            kept += entry.stored_size;
    }
    EXPECT_EQ(packed->stored.size(), kept);
    EXPECT_EQ(packed->entries[2].mime_type, "text/html");
    EXPECT_EQ(packed->entries[0].mime_type, "application/json");
}

TEST(Pack, AFileThatDoesNotShrinkStaysAValidStreamOfAboutItsSize)
{
    auto bytes = noise(64 * 1024);
    auto packed = pack({{"/logos/photo.png", bytes}});
    ASSERT_TRUE(packed) << packed.error();
    const auto& entry = packed->entries.at(0);
    EXPECT_EQ(decompress(stream_of(*packed, entry), entry.size), bytes);
    // Allows 64 bytes of framing: at most 65,600 for 65,536 bytes of noise.
    EXPECT_LE(entry.stored_size, bytes.size() + 64);
}

TEST(Pack, RefusesUnknownTypesAndRepeatedPaths)
{
    struct Case {
        std::vector<InputFile> files;
        std::string error;
    };
    // The repeated path has differing contents, so the refusal can't depend on equal bytes.
    std::vector<Case> cases{
        {{{"/fonts/inter.woff2", "x"}}, "no MIME type for /fonts/inter.woff2"},
        {{{"/LICENSE", "x"}}, "no MIME type for /LICENSE"},
        {{{"/a.js", "1"}, {"/a.js", "2"}}, "the path /a.js is given twice"},
    };
    for (const auto& c : cases) {
        auto packed = pack(c.files, 1);
        ASSERT_FALSE(packed) << c.error;
        EXPECT_EQ(packed.error(), c.error);
    }
}

} // namespace
} // namespace ombrix::asset_packer
