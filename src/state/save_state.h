#pragma once

// Saving now, on the calling thread: the quit path and the chrome's rebuild write state.json and icons.json
// directly instead of asking the saver.

#include "platform/clock.h"
#include "state/file_ops.h"
#include "state/save_source.h"

#include <filesystem>

namespace ombrix {

// icons.json beside state.json.
std::filesystem::path icons_path_for(const std::filesystem::path& state_path);

// Takes save_lock, then icons_lock, then (inside `source`) the state lock only while both texts are made;
// writes state.json flushed and icons.json without a flush. Writes nothing when saving is off. A failed
// state.json write is logged, never shown; a failed icons.json write is dropped.
void save_state(SaveSource& source, const std::filesystem::path& state_path, FileOps& files,
                platform::Clock& clock);
void save_state(SaveSource& source, const std::filesystem::path& state_path);

} // namespace ombrix
