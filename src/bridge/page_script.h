#pragma once

// The page script as the program carries it: its source, joined from its modules at build time, made
// compact once per process; and the three fragments that fill three of its placeholders.

#include <string>
#include <string_view>

namespace ombrix::bridge {

// Lines trimmed, blank lines and whole-line "//" comments dropped, except for the lines of a multi-line
// template literal, which stay exactly as they are. Each kept line ends with a line feed.
std::string compact_page_script(std::string_view source);

// The built-in source, compacted on first use and kept until exit.
const std::string& built_page_script();

// The fragments, as they are built in (pasted after compaction, their comments stay).
std::string_view defer_fragment();
std::string_view pick_selector_fragment();
std::string_view own_dark_fragment();

} // namespace ombrix::bridge
