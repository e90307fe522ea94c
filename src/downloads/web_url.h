#pragma once

#include "base/url.h"

#include <optional>
#include <string_view>

namespace ombrix {

// The parsed address when the text is an http or https address of at most 4,096 bytes with a host and no
// user name or password; none otherwise. Its href() is the normalised form that is stored and compared.
std::optional<Url> parse_web_url(std::string_view text);

} // namespace ombrix
