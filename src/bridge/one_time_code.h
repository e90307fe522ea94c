#pragma once

// Sign-in and verification codes in notification texts: finding the one a text is about, and masking it
// where the text is shown again.

#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

// The code of the title and body, or none. A number only counts near one of the code words ("code",
// "verification", "otp", "kod"…), in the shapes codes are sent in (4 to 8 digits, "123 456", "123-456",
// "G-482913"), and not as a year, a price, a percentage, an order or account number or a phone number. Among
// several, the one closest to a code word wins, the later one on a tie. Pure.
std::optional<std::string> find_one_time_code(std::string_view title, std::string_view body);

// `text` with every occurrence of `code` replaced by six bullets; a six-digit code is also masked where it
// is written "123 456" or "123-456".
std::string mask_code(std::string_view text, std::string_view code);

inline constexpr std::string_view CODE_MASK = "\u2022\u2022\u2022\u2022\u2022\u2022";

} // namespace ombrix
