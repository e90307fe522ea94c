/*
 * Keeps the updater's process-wide records and flags in function-local statics, which C++ sets up
 * once even when threads race to the first call. Each record sits beside its own mutex and goes in
 * and out as a whole copy; the flags are atomics handed out by reference. A read followed by a
 * write is therefore two steps, and a caller that changes one field this way can overwrite what
 * another thread stored in between.
 */
#include "updater/update_records.h"

#include "platform/clock.h"

#include <mutex>

namespace ombrix::updater {

namespace {

template <class T>
struct Guarded {
    std::mutex mutex;
    T value{};
};

Guarded<CheckStatus>& status_record()
{
    static Guarded<CheckStatus> r;
    return r;
}
Guarded<std::optional<std::string>>& held_record()
{
    static Guarded<std::optional<std::string>> r;
    return r;
}
Guarded<std::optional<std::string>>& downloaded_record()
{
    static Guarded<std::optional<std::string>> r;
    return r;
}
Guarded<std::optional<SignedWith>>& signed_record()
{
    static Guarded<std::optional<SignedWith>> r;
    return r;
}

template <class T>
T read(Guarded<T>& g)
{
    std::lock_guard lock(g.mutex);
    return g.value;
}

template <class T, class V>
void write(Guarded<T>& g, V&& value)
{
    std::lock_guard lock(g.mutex);
    g.value = std::forward<V>(value);
}

} // namespace

CheckStatus check_status()
{
    return read(status_record());
}
void set_check_status(CheckStatus status)
{
    write(status_record(), std::move(status));
}

std::optional<std::string> held_version()
{
    return read(held_record());
}
void set_held_version(std::optional<std::string> version)
{
    write(held_record(), std::move(version));
}

std::optional<std::string> downloaded_version()
{
    return read(downloaded_record());
}
void set_downloaded_version(std::string version)
{
    write(downloaded_record(), std::optional<std::string>(std::move(version)));
}

std::optional<SignedWith> signed_with()
{
    return read(signed_record());
}
void set_signed_with(SignedWith signed_with)
{
    write(signed_record(), std::optional<SignedWith>(std::move(signed_with)));
}

std::atomic<bool>& check_running()
{
    static std::atomic<bool> flag{false};
    return flag;
}

std::atomic<bool>& on_quit_install()
{
    static std::atomic<bool> flag{false};
    return flag;
}

std::uint64_t filetime_to_unix_ms(std::uint64_t filetime)
{
    // Without this the unsigned subtraction would wrap round to a huge time.
    if (filetime < platform::FILETIME_UNIX_EPOCH)
        return 0;
    std::uint64_t d = filetime - platform::FILETIME_UNIX_EPOCH;
    // Whole seconds and the rest are converted apart: for d = 15'000'000 that is 1 * 1000 +
    // 5'000'000 / 10'000 = 1500. Parts of a millisecond are cut off.
    return d / 10'000'000 * 1000 + d % 10'000'000 / 10'000;
}

std::uint64_t unix_ms_to_filetime(std::uint64_t ms)
{
    return ms * 10'000 + platform::FILETIME_UNIX_EPOCH;
}

} // namespace ombrix::updater
