#pragma once

// Replacing a whole file so that a reader, or the next start after a crash, finds either the complete old
// content or the complete new one: a temporary sibling is written, optionally forced to disk, and renamed
// over the target.

#include "platform/clock.h"
#include "state/file_ops.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string_view>

namespace ombrix {

inline constexpr std::chrono::milliseconds RENAME_RETRY_WAIT{150};
// Tries after the first failed rename.
inline constexpr int RENAME_RETRIES = 3;

// The target with the extension of its file name replaced by "json.tmp" (state.json → state.json.tmp,
// update.bin → update.json.tmp), in the target's folder so that the rename never crosses volumes.
std::filesystem::path temp_path_for(const std::filesystem::path& target);

// Writes `bytes` to the temporary, flushes it when `flush` is set, and renames it over `target`, trying
// the rename again after 150 ms up to three times; with `flush` the folder is then synced too, so that the
// new name survives a power cut. Every failure before the rename leaves the target as it was and removes
// the temporary it made; the error is that of the step that failed (of the last rename try). A failed
// folder sync is returned although the target already holds the new content. The new file is readable by
// this user only, and missing folders are made the same way. Two writes of the same target must not
// overlap: they share the temporary.
IoResult<void> write_atomic(const std::filesystem::path& target, std::string_view bytes, bool flush,
                            FileOps& files, platform::Clock& clock);
// On the real file system and the real clock.
IoResult<void> write_atomic(const std::filesystem::path& target, std::string_view bytes, bool flush);

// Held while state.json is written; taken after the state lock is released, never before it.
std::mutex& state_write_lock();

// Writes `text` to the file `path` resolves to (a linked state.json keeps its link), flushed, under
// state_write_lock.
IoResult<void> write_file_locked(const std::filesystem::path& path, std::string_view text, FileOps& files,
                                 platform::Clock& clock);

} // namespace ombrix
