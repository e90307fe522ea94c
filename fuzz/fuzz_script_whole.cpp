// The whole-script check on any bytes: it never reads past the text, a whole script stays whole inside a
// block, and a stray closing brace after a whole script is always caught, whatever the script left behind
// (a comment, a regular expression, a template).

#include "fuzz_support.h"

#include "base/script_whole.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ombrix;
    using fuzz::require;
    const std::string script(fuzz::as_text(data, size));
    if (!check_script_whole(script))
        return 0;
    require(check_script_whole("{\n" + script + "\n}").has_value(), "a whole script stays whole in a block");
    require(!check_script_whole(script + "\n}").has_value(), "a brace after a whole script closes nothing");
    require(check_script_whole(script + "\nx();").has_value(), "a statement may follow a whole script");
    return 0;
}
