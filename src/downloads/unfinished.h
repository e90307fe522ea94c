#pragma once

// The downloads the last run left unfinished: what they left on disk is cleaned up, and each is shown as
// failed.

#include "state/saved_download.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ombrix {

class App;

struct FailedUnfinished {
    SavedDownload entry;
    // The newest last-write time seen among its files, Unix milliseconds; 0 when none was seen.
    std::uint64_t latest = 0;
};

// The file work for one entry, without any lock. Deletes only what is plainly an engine's leftover from
// an earlier run: a partial file (the path with ".wkdownload", ".wkdownload.wkdownload" or ".crdownload") last written before
// `start_ms`, and an empty file at the path itself written before it. None: the file is complete and no
// partial was found.
std::optional<FailedUnfinished> examine_unfinished(const SavedDownload& entry, std::uint64_t start_ms);

// Deletes a file; a failure is logged with the kind of error, never returned.
void remove_unfinished_file(const std::filesystem::path& path);

void fail_unfinished_downloads(App& app, std::vector<SavedDownload> unfinished);

} // namespace ombrix
