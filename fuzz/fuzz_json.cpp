// The JSON reader on any bytes: it never crashes, places every error inside the text, agrees with the
// members reader, and what the emitters write of a value reads back as the same text.

#include "fuzz_support.h"

#include "base/json.h"
#include "base/utf8.h"

#include <algorithm>
#include <string>

namespace {

using namespace ombrix;
using fuzz::require;

// For an empty or blank text the search gives npos, the largest size, which min turns into
// text.size(). Callers must compare with the size before they index.
std::size_t first_non_space(std::string_view text)
{
    return std::min(text.find_first_not_of(" \t\r\n"), text.size());
}

void check_position(const json::ReadError& error, std::string_view text)
{
    const auto lines = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    require(error.line >= 1 && error.line <= lines, "an error's line lies inside the text");
    require(!error.description.empty(), "an error says what is wrong");
}

// Goes from value to text to value to text in each style, comparing both the values and the texts,
// so a difference that value equality overlooks still shows in the writing.
void check_written(const json::Value& value)
{
    for (auto style : {json::Style::compact, json::Style::pretty}) {
        const std::string written = json::to_text(value, style);
        auto again = json::parse(written);
        require(again.has_value(), "a written value reads back");
        require(*again == value, "a written value reads back equal");
        require(json::to_text(*again, style) == written, "a written value is written again byte for byte");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzz::as_text(data, size);
    auto value = json::parse(text);
    auto members = json::parse_object_members(text);

    // Any bytes that are UTF-8 are a string the emitter writes and the reader gives back unchanged.
    if (utf8::is_valid(text)) {
        std::string quoted;
        json::write_string(quoted, text);
        auto read = json::parse(quoted);
        // is_string has to be asked before get_ref, which needs a value of that type.
        require(read.has_value() && read->is_string() && read->get_ref<const std::string&>() == text,
                "a written string reads back unchanged");
    }

    if (!value) {
        check_position(value.error(), text);
        require(!members.has_value(), "the members reader refuses what the value reader refuses");
        // Equal errors are asked for only when the text opens with a brace. For a broken array
        // such as "[1," the members reader may object to the array itself, while the value reader
        // reports where it breaks.
        if (first_non_space(text) < text.size() && text[first_non_space(text)] == '{') {
            require(members.error().description == value.error().description &&
                        members.error().line == value.error().line && members.error().column == value.error().column,
                    "both readers refuse an object text with the same error");
        }
        return 0;
    }

    check_written(*value);

    // Valid JSON such as [1] or 7 ends here: the value reader takes it, and the members reader
    // must refuse it by naming the kind of value it found.
    if (!value->is_object()) {
        require(!members.has_value(), "the members reader refuses a value that is not an object");
        check_position(members.error(), text);
        require(members.error().description == json::describe_unexpected(*value, "a map"),
                "a top level of another kind is described as the value it is");
        return 0;
    }
    require(members.has_value(), "the members reader reads every object the value reader reads");
    json::Value rebuilt = json::Value::object();
    // Assigning by key lets a later repeat overwrite an earlier one: {"a":1,"a":2} leaves a as 2.
    // The values are moved out, so the members are not to be read after this loop.
    for (auto& member : *members)
        rebuilt[member.key] = std::move(member.value);
    require(rebuilt == *value, "the members, later repeats winning, make the value");
    // Compared as text too, because 1 and 1.0 may count as equal values but are written
    // differently.
    require(json::to_text(rebuilt) == json::to_text(*value), "the members keep each number's kind");
    return 0;
}
