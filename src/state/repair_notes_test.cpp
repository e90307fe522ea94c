/*
 * Checks how read errors are shortened for the log, and that notes, the repair mark and the
 * left-out counts behave as per-thread state. Log lines are captured with notes_of and compared in
 * full. Tests of the mark and the counts clear them first, since earlier tests on the same thread
 * may have left them set.
 */
#include "state/repair_notes.h"

#include "state/test_notes.h"

#include <gtest/gtest.h>

#include <thread>

namespace ombrix {
namespace {

using testing_notes::notes_of;

// Data errors lose everything from the first quotation mark or backquote on, then get their
// position back if they have one. A data error without quotes, such as the one about quiet days,
// passes through whole.
TEST(CleanJsonError, CutsDataErrorsAndKeepsSyntaxErrors)
{
    struct Case {
        JsonError error;
        std::string want;
    };
    const Case cases[] = {
        {{"invalid type: string \"evil\", expected a boolean", 0, 0, JsonError::Kind::data}, "invalid type: string"},
        {{"invalid type: string \"x\", expected u32", 3, 9, JsonError::Kind::data},
         "invalid type: string at line 3 column 9"},
        {{"invalid value: integer `-5`, expected u32", 0, 0, JsonError::Kind::data}, "invalid value: integer"},
        {{"invalid type: null, expected a boolean", 0, 0, JsonError::Kind::data},
         "invalid type: null, expected a boolean"},
        {{"missing field `id`", 0, 0, JsonError::Kind::data}, "missing field"},
        {{"duplicate field `schema`", 2, 5, JsonError::Kind::data}, "duplicate field at line 2 column 5"},
        {{"quiet days 0: want 1 to 127", 0, 0, JsonError::Kind::data}, "quiet days 0: want 1 to 127"},
        // Malformed text keeps its whole message, position included.
        {{"expected `:` after a key", 1, 7, JsonError::Kind::syntax}, "expected `:` after a key at line 1 column 7"},
        {{"EOF while parsing an object", 1, 1, JsonError::Kind::end_of_input},
         "EOF while parsing an object at line 1 column 1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clean_json_error(c.error), c.want) << c.error.description;
    }
    // The quoted value contains a line break, which disappears together with the value.
    EXPECT_EQ(clean_json_error("invalid type: string \"1\n2\", expected a map"), "invalid type: string");
}

TEST(RepairNotes, NoteLogsTheLineAndSetsThisThreadsMark)
{
    clear_repair_mark();
    auto notes = notes_of([] { note_repair("reset a bad accent colour"); });
    EXPECT_EQ(notes, std::vector<std::string>{"reset a bad accent colour"});
    EXPECT_TRUE(repair_mark());

    // Starts as true so that the check below fails if the other thread sees this thread's mark or
    // never stores its own.
    bool other_thread_mark = true;
    std::thread([&] { other_thread_mark = repair_mark(); }).join();
    EXPECT_FALSE(other_thread_mark);

    clear_repair_mark();
    EXPECT_FALSE(repair_mark());
}

TEST(RepairNotes, ResetAndSkipNotesNeverRepeatTheStoredValue)
{
    auto notes = notes_of([] {
        // If the value were logged, its line break would start a second line that looks like a
        // genuine one.
        note_reset_value("invalid type: string \"fake\nombrix: injected\", expected a boolean");
        note_skipped_entry("invalid type: string \"x\", expected struct Service");
    });
    EXPECT_EQ(notes, (std::vector<std::string>{"reset a bad value in state: invalid type: string",
                                               "skipped a bad entry in state: invalid type: string"}));
}

TEST(RepairNotes, LeftOutCountsArePerThreadAndCleared)
{
    clear_left_out_counts();
    count_left_out_service();
    count_left_out_service();
    count_left_out_workspace();
    EXPECT_EQ(left_out_counts().services, 2u);
    EXPECT_EQ(left_out_counts().workspaces, 1u);
    // Starts at 99, so a 0 afterwards can only have come from the other thread's own fresh counts.
    std::uint64_t seen_elsewhere = 99;
    std::thread([&] { seen_elsewhere = left_out_counts().services; }).join();
    EXPECT_EQ(seen_elsewhere, 0u);
    clear_left_out_counts();
    EXPECT_EQ(left_out_counts().services, 0u);
}

} // namespace
} // namespace ombrix
