/*
 * Writes both texts of one save in the calling thread. save_lock and icons_lock are held from
 * before the texts are made until both writes are done, so another save cannot slip an older text
 * in between.
 */
#include "state/save_state.h"

#include "base/log.h"
#include "platform/posix/real_clock.h"
#include "state/write_atomic.h"

#include <fmt/format.h>

#include <mutex>

namespace ombrix {

namespace fs = std::filesystem;

fs::path icons_path_for(const fs::path& state_path)
{
    return state_path.parent_path() / "icons.json";
}

void save_state(SaveSource& source, const fs::path& state_path, FileOps& files, platform::Clock& clock)
{
    std::lock_guard save(save_lock());
    std::lock_guard icons(icons_lock());
    auto texts = source.save_texts();
    if (!texts)
        return;
    // A failure here does not return, so the icons are still tried.
    if (auto written = write_file_locked(state_path, texts->state, files, clock); !written)
        log_line(fmt::format("could not save state: {}", written.error().display()));
    (void)write_atomic(icons_path_for(state_path), texts->icons, false, files, clock);
}

void save_state(SaveSource& source, const fs::path& state_path)
{
    save_state(source, state_path, real_file_ops(), platform::posix::real_clock());
}

} // namespace ombrix
