#include "state/partial_downloads.h"

#include "base/log.h"

#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace ombrix {

namespace {

// Where the engines keep the bytes of a download until it completes: beside its path, under its name with
// one of these added (WebKit is given the path with ".wkdownload" added, and adds its own to that).
constexpr std::string_view PARTIAL_SUFFIXES[] = {".crdownload", ".wkdownload", ".wkdownload.wkdownload"};

void remove_unfinished(const std::filesystem::path& path, FileOps& files)
{
    if (auto removed = files.remove(path); !removed)
        log_line(fmt::format("couldn't remove an unfinished download: {}", io_error_kind_name(removed.error())));
}

} // namespace

void delete_partial_downloads(std::span<const LiveDownload> downloads, FileOps& files)
{
    for (const auto& download : downloads) {
        if (download.state != DOWNLOAD_ACTIVE)
            continue;
        for (std::string_view suffix : PARTIAL_SUFFIXES) {
            std::filesystem::path partial = download.path.native() + std::string(suffix);
            auto meta = files.entry_metadata(partial);
            if (meta && !meta->is_directory && !meta->is_symlink)
                remove_unfinished(partial, files);
        }
        auto meta = files.entry_metadata(download.path);
        if (!meta || meta->is_directory || meta->is_symlink)
            continue;
        if (meta->size != 0 && meta->size >= download.total)
            continue;
        remove_unfinished(download.path, files);
    }
}

} // namespace ombrix
