#pragma once

// What the app lock keeps once per process, beside the `locked` flag that lives in `Shared`.

#include <atomic>
#include <mutex>
#include <optional>

namespace ombrix {

class App;

struct LockRecord {
    // Whether the system can verify the user, asked at most once per run; held while it is asked, so
    // that callers at the same time wait for the one answer.
    std::mutex hello_mutex;
    std::optional<bool> hello_available;
    // A verification prompt is open.
    std::atomic<bool> hello_running{false};
};

LockRecord& lock_record(App& app);

} // namespace ombrix
