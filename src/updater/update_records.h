#pragma once

// What the updater remembers in this process: the outcome of its checks, the versions it held back or
// downloaded, the key that signed the last offered update, and its flags. Each behind a lock of its own,
// never two held at once.

#include "updater/minisign.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace ombrix::updater {

// Times in Windows file time units (100 ns since 1601-01-01 UTC).
struct CheckStatus {
    std::optional<std::uint64_t> failing_since;
    // The sentence of the last failure; none after seeding from the state.
    std::optional<std::string> reason;
    std::optional<std::uint64_t> last_success;
};

struct SignedWith {
    std::string version;
    bool backup = false;
    KeyId key_id{};
};

CheckStatus check_status();
void set_check_status(CheckStatus status);

std::optional<std::string> held_version();
void set_held_version(std::optional<std::string> version);
// The last package written in this process; it stays when the update is discarded.
std::optional<std::string> downloaded_version();
void set_downloaded_version(std::string version);
std::optional<SignedWith> signed_with();
void set_signed_with(SignedWith signed_with);

// Set for the whole of one check.
std::atomic<bool>& check_running();
// Set just before the install on quit; the exit hook reads it.
std::atomic<bool>& on_quit_install();

// 100 ns ticks since 1601 to Unix milliseconds; 0 before 1970.
std::uint64_t filetime_to_unix_ms(std::uint64_t filetime);
std::uint64_t unix_ms_to_filetime(std::uint64_t ms);

} // namespace ombrix::updater
