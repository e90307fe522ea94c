// The package reader on any bytes: the CRX3 header and its proofs, and the ZIP behind it read entry by
// entry as an install reads it. Nothing throws or crashes, an entry's name always comes out as valid
// UTF-8, a name called safe has no ".." part and no leading separator, and no entry yields more bytes
// than the unpack limit lets through plus one.

#include "fuzz_support.h"

#include "base/utf8.h"
#include "extensions/copy_stream.h"
#include "extensions/crx_package.h"
#include "extensions/entry_name.h"
#include "extensions/proto_fields.h"
#include "extensions/zip_archive.h"

#include <array>
#include <string>

namespace {

using namespace ombrix;
using namespace ombrix::extensions;
using fuzz::require;

constexpr std::uint64_t LIMIT = 1 << 20;

void read_archive(std::string_view bytes)
{
    auto archive = ZipArchive::open(bytes);
    if (!archive)
        return;
    std::uint64_t count = archive->entry_count();
    for (std::uint64_t i = 0; i < count && i < 64; ++i) {
        auto entry = archive->entry(i);
        if (!entry)
            continue;
        std::string name = entry_name_text(entry->raw_name);
        require(utf8::is_valid(name), "entry names come out as UTF-8");
        if (entry_name_is_safe(name)) {
            require(!name.starts_with('/') && !name.starts_with('\\'), "a safe name has no leading separator");
            require(name != ".." && !name.starts_with("../") && name.find("/../") == std::string::npos &&
                        !name.ends_with("/.."),
                    "a safe name has no .. part");
        }
        if (entry->encrypted || !entry->readable_method)
            continue;
        auto stream = archive->open_entry(i);
        if (!stream)
            continue;
        std::uint64_t total = 0;
        std::array<char, 8192> buffer{};
        for (;;) {
            std::uint64_t allowed = total > LIMIT ? 0 : LIMIT - total + 1;
            auto got = stream->read(std::span<char>(buffer.data(), std::min<std::uint64_t>(allowed, buffer.size())));
            if (!got || *got == 0 || allowed == 0)
                break;
            total += *got;
            require(total <= LIMIT + 1, "at most one byte past the limit is read");
            if (total > LIMIT)
                break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes = fuzz::as_text(data, size);
    (void)find_proto_field(bytes, 10000);
    auto crx = open_crx(bytes);
    if (crx) {
        require(crx->crx_id.size() == 32, "a verified id is 32 hexadecimal digits");
        read_archive(crx->archive);
    }
    // Proofs are never forged by a fuzzer, so the archive behind a header is also read on its own.
    read_archive(bytes);
    return 0;
}
