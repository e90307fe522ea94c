#pragma once

// What saving needs of the application record, so that the saver does not depend on the shell: the texts
// made under the state lock, and the user's notices. The shell implements it over `Shared`.
//
// Lock order of saving: save_lock → icons_lock → the state lock; state_write_lock is taken only after the
// state lock is released. The file is never written while the state lock is held.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

// Held around one whole save by the saver and by save_state, so that they never write at the same time.
std::mutex& save_lock();
// Held around a rewrite of icons.json (save_state, and the housekeeping thread).
std::mutex& icons_lock();

struct SaveTexts {
    std::string state; // the compact text to store, running downloads entered as `unfinished`
    std::string icons; // the icons.json text
};

class SaveSource {
public:
    virtual ~SaveSource() = default;

    // Takes the state lock (measured like every hold), makes the text to store and releases the lock.
    virtual std::string state_text() = 0;
    // Under one hold of the state lock: none when saving is off for this run, else both texts.
    virtual std::optional<SaveTexts> save_texts() = 0;
    // Queues a notice for the chrome; called from the saver thread.
    virtual void post_notice(std::string_view text) = 0;
};

} // namespace ombrix
