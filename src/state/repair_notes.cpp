/*
 * Logs what was reset, skipped or repaired in stored state, and cuts read errors down to text fit
 * for the log. Reset and skip notes clean their reason first and then go through note_repair,
 * which also sets the mark. The mark and the left-out counts are thread-local and last until
 * cleared, so a loader has to clear and read them on the thread that does the reading.
 */
#include "state/repair_notes.h"

#include "base/log.h"

#include <fmt/format.h>

namespace ombrix {

namespace {

thread_local bool t_repair_mark = false;
thread_local LeftOutCounts t_left_out;

// For example, invalid type: string "x", expected u32 is cut at the quotation mark and then loses
// its trailing space.
std::string cut_data_error(std::string_view text)
{
    if (auto quote = text.find_first_of("\"`"); quote != std::string_view::npos) {
        text = text.substr(0, quote);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == ':' || text.back() == ',')) {
        text.remove_suffix(1);
    }
    if (auto at = text.find(" at line "); at != std::string_view::npos) {
        text = text.substr(0, at);
    }
    return std::string(text);
}

} // namespace

void note_repair(std::string_view text)
{
    log_line(text);
    t_repair_mark = true;
}

bool repair_mark()
{
    return t_repair_mark;
}

void clear_repair_mark()
{
    t_repair_mark = false;
}

LeftOutCounts left_out_counts()
{
    return t_left_out;
}

void clear_left_out_counts()
{
    t_left_out = {};
}

void count_left_out_settings()
{
    t_left_out.settings = true;
}

void count_left_out_service()
{
    ++t_left_out.services;
}

void count_left_out_workspace()
{
    ++t_left_out.workspaces;
}

void note_reset_value(std::string_view reason)
{
    note_repair(fmt::format("reset a bad value in state: {}", clean_json_error(reason)));
}

void note_skipped_entry(std::string_view reason)
{
    note_repair(fmt::format("skipped a bad entry in state: {}", clean_json_error(reason)));
}

std::string JsonError::message() const
{
    if (line == 0) {
        return description;
    }
    return fmt::format("{} at line {} column {}", description, line, column);
}

std::string clean_json_error(const JsonError& error)
{
    // Other kinds keep their backquotes, as in expected `:` after a key.
    if (error.kind != JsonError::Kind::data) {
        return error.message();
    }
    std::string text = cut_data_error(error.description);
    // Any position inside the description was cut above, so it appears once.
    if (error.line > 0) {
        text += fmt::format(" at line {} column {}", error.line, error.column);
    }
    return text;
}

std::string clean_json_error(std::string_view data_error)
{
    return cut_data_error(data_error);
}

} // namespace ombrix
