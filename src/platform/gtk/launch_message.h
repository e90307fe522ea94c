#pragma once

// What a later launch sends the running instance over the single-instance socket: its arguments and working
// folder, byte for byte (command-line arguments need not be UTF-8).
//
//   "OMBL" | u32 body length | body
//   body  = u32 argument count | (u32 length | bytes) per argument | u32 length | working-folder bytes
//
// Numbers are little-endian. The running instance answers one byte, LAUNCH_ACCEPTED, once it took the launch.

#include "platform/single_instance.h"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::platform::gtk {

inline constexpr char LAUNCH_ACCEPTED = 'k';
inline constexpr std::size_t LAUNCH_MESSAGE_MAX_BYTES = 4 * 1024 * 1024;
inline constexpr std::size_t LAUNCH_MAX_ARGS = 65536;

std::string encode_launch(const SecondLaunch& launch);

enum class LaunchDecodeError {
    incomplete, // more bytes may complete it
    malformed,  // it never will: wrong magic, sizes that do not add up, or over the limits
};

// Decodes one message from the start of `bytes`; bytes after it are ignored.
std::expected<SecondLaunch, LaunchDecodeError> decode_launch(std::string_view bytes);

} // namespace ombrix::platform::gtk
