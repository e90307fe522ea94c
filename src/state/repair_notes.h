#pragma once

// Notes about stored records that were reset, skipped or repaired while being read, and the per-thread
// marks a loader looks at afterwards.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ombrix {

// Logs `text` as one line and sets this thread's repair mark.
void note_repair(std::string_view text);

// Set by every note_repair on this thread; never cleared by the readers or repairs themselves.
bool repair_mark();
void clear_repair_mark();

// Entries of `services` and `workspaces` left out while this thread read stored state, and whether the
// whole `settings` value was left out (it was not an object, so every setting is at its default).
struct LeftOutCounts {
    std::uint64_t services = 0;
    std::uint64_t workspaces = 0;
    bool settings = false;
};
LeftOutCounts left_out_counts();
void clear_left_out_counts();
void count_left_out_service();
void count_left_out_workspace();
void count_left_out_settings();

// "reset a bad value in state: {}" and "skipped a bad entry in state: {}", the reason cleaned by
// clean_json_error so that the stored value never reaches the log.
void note_reset_value(std::string_view reason);
void note_skipped_entry(std::string_view reason);

// A JSON read error with what it is about: the data (a wrong type, a missing or unknown field, a bad value)
// or the text itself (malformed JSON, an unexpected end, an input failure).
struct JsonError {
    enum class Kind { data, syntax, end_of_input, io };

    std::string description;
    std::size_t line = 0; // 1-based; 0 when the error has no position
    std::size_t column = 0;
    Kind kind = Kind::data;

    // The description, followed by " at line {} column {}" when the error has a position.
    std::string message() const;
};

// The error's text for notes and log lines. An error about the data is cut before its first quotation mark
// or backquote (which would open a quoted value or field name), stripped of trailing spaces, colons and
// commas and of any " at line " part, and then given its own position back; other errors keep their text.
std::string clean_json_error(const JsonError& error);

// The same for a reader's reason, an error about the data without a position.
std::string clean_json_error(std::string_view data_error);

} // namespace ombrix
