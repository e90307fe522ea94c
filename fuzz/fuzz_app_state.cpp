// The state-file reader and the backup value reader on any bytes. A state that reads is written by the
// compact writer; that text reads back without notes and is written again byte for byte. The same holds
// for the pretty text of a backup. Whatever state.json reads as, a backup holding the same value reads as.

#include "fuzz_support.h"
#include "notes.h"

#include "base/json.h"
#include "state/app_state.h"
#include "state/read_app_state.h"

#include <string>

namespace {

using namespace ombrix;
using fuzz::require;

void check_compact_text(const AppState& state)
{
    const std::string written = state_json_compact(state);
    fuzz::forget_notes();
    auto again = read_app_state(written);
    require(again.has_value(), "a written state reads");
    require(!fuzz::left_notes(), "a written state reads without notes");
    require(state_json_compact(*again) == written, "a written state read back is written the same");
}

void check_backup_text(const AppState& state)
{
    const std::string written = backup_json(state);
    auto value = json::parse(written);
    require(value.has_value(), "a backup text is JSON");
    fuzz::forget_notes();
    auto again = app_state_from_value(*value);
    require(again.has_value(), "a backup text reads");
    require(!fuzz::left_notes(), "a backup text reads without notes");
    require(backup_json(*again) == written, "a backup read back is written the same");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzz::as_text(data, size);
    auto state = read_app_state(text);
    if (auto value = json::parse(text)) {
        auto from_value = app_state_from_value(*value);
        if (state) {
            // A text that reads has no readable key twice, so its parsed value holds every member it read.
            require(from_value.has_value(), "the parsed value of a state text that reads reads too");
            require(*from_value == *state, "a state text and its parsed value read as the same state");
        }
    }
    if (!state)
        return 0;
    check_compact_text(*state);
    check_backup_text(*state);
    return 0;
}
