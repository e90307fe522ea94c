#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace ombrix {

// Whether a classic script is whole on its own, read as a browser reads it: every bracket it opens it closes,
// in order, and no string, template, comment or regular expression runs past its end. A text pasted into a
// wrapper of ours must pass, or a stray "}" could close the wrapper and run the rest outside its guard.
//
// Where the meaning of a "/" depends on more than the tokens before it (right after "}", "++", "--", "yield",
// "await" or "of"), the script is refused rather than guessed at: guessing wrong either way lets a bracket
// through that the browser reads differently. The answer on refusal is a short phrase for the log.
std::expected<void, std::string> check_script_whole(std::string_view script);

} // namespace ombrix
