#include "state/partial_downloads.h"

#include "base/log.h"

#include <fmt/format.h>

namespace ombrix {

void delete_partial_downloads(std::span<const LiveDownload> downloads, FileOps& files)
{
    for (const auto& download : downloads) {
        if (download.state != DOWNLOAD_ACTIVE)
            continue;
        auto meta = files.entry_metadata(download.path);
        if (!meta || meta->is_directory || meta->is_symlink)
            continue;
        if (meta->size != 0 && meta->size >= download.total)
            continue;
        if (auto removed = files.remove(download.path); !removed)
            log_line(fmt::format("couldn't remove an unfinished download: {}", io_error_kind_name(removed.error())));
    }
}

} // namespace ombrix
