#pragma once

// The application handle: the platform, the registry of `Shared` and of the tray record, and the values
// that live once per process. Every subsystem reaches the rest of the program through it.

#include "platform/system.h"
#include "shell/chrome_events.h"
#include "shell/notices.h"
#include "shell/open_request.h"
#include "shell/shared.h"
#include "shell/shared_records.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

// Deadline of the calls made into windows and views from other threads.
inline constexpr std::chrono::milliseconds MAIN_CALL_DEADLINE{5000};

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
inline constexpr std::string_view CHROME_LABEL = "chrome";

// A text that is set once; later sets are dropped.
class OnceText {
public:
    bool set(std::string text);
    // Empty while unset.
    std::string get() const;
    bool is_set() const;

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_text;
};

// A slot holding at most one value, behind its own lock.
template <class T>
class Slot {
public:
    void put(T value)
    {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }
    std::optional<T> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_value, std::nullopt);
    }
    std::optional<T> peek() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    std::mutex& mutex() { return m_mutex; }
    // With mutex() held by the caller.
    std::optional<T>& value_locked() { return m_value; }

private:
    mutable std::mutex m_mutex;
    std::optional<T> m_value;
};

// The service-view area's own record (src/services): its timer thread and what else it keeps per process.
struct ServiceViewsRecord;
// The app lock's own record (src/lock): what it keeps once per process.
struct LockRecord;

class App {
public:
    explicit App(platform::System& system);
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    platform::System& system() { return m_system; }
    platform::MainLoop& loop() { return m_system.main_loop(); }
    platform::Clock& clock() { return m_system.clock(); }
    const std::vector<std::string>& args() const { return m_system.args(); }

    // --- the registry

    // Exactly once, by the start-up sequence; a second registration is a broken invariant.
    void register_shared(std::shared_ptr<Shared> shared);
    bool has_shared() const;
    // Never absent after start-up: a lookup before it is a broken invariant and stops the process.
    Shared& shared();

    // Registered only when the tray was built.
    void register_tray(TrayChecks tray);
    const TrayChecks* tray_checks() const;

    // The service-view area's record, made by `make` at the first call; any thread.
    ServiceViewsRecord& service_views(const std::function<std::shared_ptr<ServiceViewsRecord>()>& make);
    // The app lock's record, made by `make` at the first call; any thread.
    LockRecord& lock_record(const std::function<std::shared_ptr<LockRecord>()>& make);

    // --- the chrome

    NoticeQueue& notices() { return m_notices; }
    void post_notice(std::string_view text) { m_notices.post(text); }
    // Sends `event` to the chrome view, from any thread; dropped when it cannot be delivered.
    void emit_to_chrome(ChromeEvent event, std::string payload_json);

    // --- values set once per process

    // When the application handle was made, at the very start of the process.
    const platform::Clock::Instant started_at;
    const std::uint64_t started_wall_ms;
    OnceText sandbox_note;
    // Set by retry_sandbox: get_sandbox answers the retry text from then on.
    std::atomic<bool> sandbox_retry{false};
    bool safe_mode() const { return m_safe_mode; }

    // An exit has been asked for; never cleared.
    std::atomic<bool> quitting{false};
    std::atomic<bool> exit_requested_nonzero{false};
    std::atomic<bool> exit_handled{false};
    std::atomic<bool> focus_lost_to_taskbar{false};
    Slot<platform::Clock::Instant> focus_lost_at;

    Slot<OpenRequest> open_request_slot;
    Slot<std::string> updated_to;
    // The label of the window whose session notifications are watched.
    Slot<std::string> session_watch;

    // The chrome's web-process failures less than 30 s apart.
    std::mutex chrome_crash_mutex;
    std::vector<platform::Clock::Instant> chrome_crash_times;
    Slot<platform::Clock::Instant> chrome_unresponsive_logged_at;
    std::atomic<bool> code_cache_trimmed{false};

    // The folders resolved at start-up (each may be unknown).
    std::optional<std::filesystem::path> config_folder;
    std::optional<std::filesystem::path> local_data_folder;
    std::optional<std::filesystem::path> cache_folder;
    std::optional<std::filesystem::path> log_folder;

    // --- observation of the start-up order (scenario tests)

    using Tracer = std::function<void(std::string_view step)>;
    void set_tracer(Tracer tracer) { m_tracer = std::move(tracer); }
    void trace(std::string_view step) const;

private:
    platform::System& m_system;
    const bool m_safe_mode;
    mutable std::mutex m_registry_mutex;
    std::shared_ptr<Shared> m_shared;
    std::optional<TrayChecks> m_tray;
    NoticeQueue m_notices;
    Tracer m_tracer;
    std::shared_ptr<LockRecord> m_lock_record;
    // Last: its threads run jobs that reach the members above, so it goes first.
    std::shared_ptr<ServiceViewsRecord> m_service_views;
};

// Runs `fn` on the main thread and waits at most MAIN_CALL_DEADLINE for it to begin; none when it had not
// begun by then, and then it never runs (MainLoop::call).
template <class F>
auto on_main(App& app, F&& fn)
{
    return app.loop().call(std::forward<F>(fn), MAIN_CALL_DEADLINE);
}

} // namespace ombrix
