#pragma once

#include <string>
#include <string_view>

namespace ombrix {

// The percent-encode sets of the WHATWG URL standard. Every byte above 0x7E is in every set, so
// encoding byte by byte gives the same result as encoding code points as UTF-8.
enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

bool in_encode_set(unsigned char byte, EncodeSet set);

void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set);

// "%" followed by two hexadecimal digits becomes that byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text);

} // namespace ombrix
