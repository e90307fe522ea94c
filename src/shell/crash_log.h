#pragma once

// Panics and the crash log. A panic is a broken invariant: it ends the process. Once the crash hook is
// installed, every panic, every uncaught exception (std::terminate) and every fatal signal first appends a
// record to "crash.log" in the log folder, then hands over to what was installed before it (the stderr
// report of a panic, the previous terminate handler, the previous signal action).
//
// A record:
//   --- unix {seconds}, Ombrix 0.1.0, thread {name}
//   panicked at {file}:{line}:{column}:        (":" and the text only when the payload is a text)
//   {text}
//   {backtrace, one frame a line}
//   (an empty line)
//
// The payload is a text for panic() and OMBRIX_ASSERT, for an uncaught std::exception (its what()), a
// std::string or a C string, and for a fatal signal ("fatal signal SIGSEGV"). Any other uncaught exception
// and a bare std::terminate() carry no text. Uncaught exceptions and signals have no source position and
// show "<unknown>:0:0"; their backtrace still leads to the throw site, since an exception nobody catches
// is not unwound before std::terminate runs.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string_view>

namespace ombrix {

inline constexpr std::string_view CRASH_LOG_FILE_NAME = "crash.log";

// crash.log is kept from growing without end: past this size it is cut down to its newest whole records,
// at most half of it.
inline constexpr std::size_t CRASH_LOG_LIMIT_BYTES = 1'048'576;

// Writes the crash record (when the hook is installed), reports the panic on standard error and aborts.
[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

#define OMBRIX_PANIC(message) ::ombrix::panic((message))
#define OMBRIX_ASSERT(condition) ((condition) ? void(0) : ::ombrix::panic("assertion failed: " #condition))

// Installs the crash hook writing to `log_folder`, and gives the calling thread an alternate signal stack.
// Once per process: later calls change nothing and answer false.
bool install_crash_hook(const std::filesystem::path& log_folder);

// An alternate signal stack for the calling thread, so that a stack overflow on it still leaves a record
// (a signal handler cannot run on the stack that overflowed). Long-lived threads call it once at start.
void prepare_thread_for_crash_records();

// Cuts `crash_log` to its newest whole records, at most limit / 2 bytes in all, when it is larger than
// `limit`. Text in front of the first record counts as the oldest. A failure leaves the file as it was.
void trim_crash_log(const std::filesystem::path& crash_log, std::size_t limit = CRASH_LOG_LIMIT_BYTES);

} // namespace ombrix
