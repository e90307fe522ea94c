#pragma once

// What the quit preparation does with the files of downloads still running: the engine's partial file
// beside the path goes, a partial file at the path is deleted, a file that already has its expected size
// stays.

#include "state/file_ops.h"
#include "state/live_download.h"

#include <span>

namespace ombrix {

// For each download whose state is "active" (copied out of the live list under the state lock; this runs
// without it): deletes the engine's partial file, the path with ".crdownload", ".wkdownload" or ".wkdownload.wkdownload" added,
// whatever its size (a folder or a link of that name stays); then skips a path whose entry cannot be read,
// a folder and a link, and deletes a file at the path that is empty or smaller than the expected total. A failed delete logs "couldn't remove an unfinished download: " and
// the error's kind; the next download is handled all the same.
void delete_partial_downloads(std::span<const LiveDownload> downloads, FileOps& files);

} // namespace ombrix
