/*
 * Turns the built-in page script into the compact text the program uses, walking the source once,
 * line by line. One flag passes from line to line: whether a template literal is open. Lines that
 * begin inside one are copied byte for byte, as their whitespace belongs to a string value.
 */
#include "bridge/page_script.h"

namespace ombrix::embedded {
std::string_view page_script_source();
std::string_view page_script_defer();
std::string_view page_script_pick_selector();
std::string_view page_script_own_dark();
} // namespace ombrix::embedded

namespace ombrix::bridge {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view line)
{
    while (!line.empty() && is_blank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && is_blank(line.back()))
        line.remove_suffix(1);
    return line;
}

// Whether a template literal is still open after the line, given whether one was open before it. A quoted
// string does not outlive its line; a backslash takes the next character out of play.
bool template_open_after(std::string_view line, bool in_template)
{
    // Local to the call, so a quote left open ends with its line.
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\\') {
            ++i;
            continue;
        }
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '`')
            in_template = !in_template;
        else if (!in_template && (c == '\'' || c == '"'))
            quote = c;
    }
    return in_template;
}

} // namespace

std::string compact_page_script(std::string_view source)
{
    std::string out;
    out.reserve(source.size());
    bool in_template = false;
    while (!source.empty()) {
        auto end = source.find('\n');
        std::string_view line = source.substr(0, end);
        // A last line may have no line feed: npos + 1 would wrap to 0, remove nothing and loop
        // forever.
        source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
        if (in_template) {
            out.append(line);
            out += '\n';
        } else if (auto kept = trimmed(line); !kept.empty() && !kept.starts_with("//")) {
            out.append(kept);
            out += '\n';
        }
        // Scans the raw line after the choice above, so the line that opens a literal is still
        // trimmed, while the one that closes it is copied whole. Dropped comment lines are scanned
        // too.
        in_template = template_open_after(line, in_template);
    }
    return out;
}

const std::string& built_page_script()
{
    static const std::string script = compact_page_script(embedded::page_script_source());
    return script;
}

std::string_view defer_fragment()
{
    return embedded::page_script_defer();
}

std::string_view pick_selector_fragment()
{
    return embedded::page_script_pick_selector();
}

std::string_view own_dark_fragment()
{
    return embedded::page_script_own_dark();
}

} // namespace ombrix::bridge
