/*
 * Reads workspaces from JSON text, writes them back in compact style and compares the strings, so
 * one table covers both directions. Notes are collected during the read, which separates input
 * that is silently tolerated from input that is skipped with a note. Two more tests fix the exact
 * wording of a note and of an error.
 */
#include "state/workspace.h"

#include "state/test_notes.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using testing_notes::notes_of;

// Bad test JSON is reported here and yields a null value, so the caller can go on without
// dereferencing a failed parse.
json::Value parsed(std::string_view text)
{
    auto v = json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : json::Value();
}

std::string written(const Workspace& ws)
{
    std::string out;
    json::Writer w(out, json::Style::compact);
    ser_workspace(w, ws);
    return out;
}

TEST(Workspace, Reading)
{
    struct Case {
        std::string_view value;
        std::string_view written; // empty when the workspace is a read error
        std::size_t notes = 0;
    };
    // The second case gives three tolerated values (an empty list, a null label, a text for a
    // boolean), which vanish without a note. In the third, the 3 in `order` costs one note, and
    // the unknown `z` comes back with its inner keys sorted.
    const Case cases[] = {
        {R"({"id":"w","name":"N","color":"#000000"})", R"({"id":"w","name":"N","color":"#000000"})"},
        {R"({"order":[],"label":null,"id":"w","name":"N","color":"#000000","sleepOnLeave":"yes"})",
         R"({"id":"w","name":"N","color":"#000000"})"},
        {R"({"id":"w","name":"N","color":"#000000","label":"L","sleepOnLeave":false,"order":["a",3,"b"],"z":{"b":1,"a":0}})",
         R"({"id":"w","name":"N","color":"#000000","label":"L","sleepOnLeave":false,"order":["a","b"],"z":{"a":0,"b":1}})",
         1},
        {R"({"id":"w","name":"N","color":"#000000","order":null})", R"({"id":"w","name":"N","color":"#000000"})"},
        {R"({"id":"w","name":"N"})", ""},
        {R"({"id":"w","name":"N","color":"#000000","label":5})", ""},
        {R"({"id":"w","name":"N","color":"#000000","order":"a"})", ""},
        {R"({"id":7,"name":"N","color":"#000000"})", ""},
        {R"(["w","N","#000000"])", ""},
    };
    for (const auto& c : cases) {
        ReadResult<Workspace> ws;
        auto notes = notes_of([&] { ws = read_workspace_map(parsed(c.value)); });
        EXPECT_EQ(notes.size(), c.notes) << c.value;
        if (c.written.empty()) {
            EXPECT_FALSE(ws) << c.value;
        } else {
            // ASSERT leaves the test here on a failed read, before *ws is used below.
            ASSERT_TRUE(ws) << c.value << ": " << ws.error();
            EXPECT_EQ(written(*ws), c.written);
        }
    }
}

TEST(Workspace, SkippedOrderEntryNoteHidesTheValue)
{
    // The bad element is an object holding "secret"; the note may name its type, map, but not its
    // content. The colour "#0" does not stop the read, as the colour rule is not applied here.
    auto notes = notes_of([] { (void)read_workspace_map(parsed(R"({"id":"w","name":"N","color":"#0","order":[{"x":"secret"}]})")); });
    EXPECT_EQ(notes, std::vector<std::string>{"skipped a bad entry in state: invalid type: map, expected a string"});
}

TEST(Workspace, MissingFieldReasonNamesTheField)
{
    auto ws = read_workspace_map(parsed(R"({"name":"N","color":"#000000"})"));
    ASSERT_FALSE(ws);
    EXPECT_EQ(ws.error(), "missing field `id`");
}

} // namespace
} // namespace ombrix
