// asset-packer <build folder> <output .cpp> [function name]
//
// Writes the output only when its text changes, so that an unchanged chrome build does not recompile the
// table.

#include "packer.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Returns the exit code, so that a caller can report and leave in one statement.
int fail(const std::string& message)
{
    std::fprintf(stderr, "asset-packer: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4)
        return fail("usage: asset-packer <build folder> <output .cpp> [function name]");
    std::filesystem::path root = argv[1];
    std::filesystem::path output = argv[2];
    std::string function_name = argc == 4 ? argv[3] : "embedded_assets";

    auto files = ombrix::asset_packer::read_folder(root);
    if (!files)
        return fail(files.error());
    // An empty folder is an error here, although the packer could write an empty table.
    if (files->empty())
        return fail("no files in " + root.string());
    auto packed = ombrix::asset_packer::pack(std::move(*files));
    if (!packed)
        return fail(packed.error());
    auto source = ombrix::asset_packer::emit_source(*packed, function_name);

    {
        // The block closes the file before the rename below, since Windows does not replace a file
        // that is held open this way.
        std::ifstream existing(output, std::ios::binary);
        if (existing && std::string(std::istreambuf_iterator<char>(existing), {}) == source)
            return 0;
    }
    auto temporary = output;
    // The temporary file lies beside the output, so the rename stays on one volume and a
    // half-written table never bears the final name.
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(source.data(), static_cast<std::streamsize>(source.size()));
        // Closed before the check, because buffered bytes may fail to reach the disk only at this
        // point.
        out.close();
        if (!out)
            return fail("cannot write " + temporary.string());
    }
    std::error_code error;
    std::filesystem::rename(temporary, output, error);
    if (error)
        return fail("cannot write " + output.string() + ": " + error.message());
    std::printf("asset-packer: %zu files, %zu bytes stored\n", packed->entries.size(), packed->stored.size());
    return 0;
}
