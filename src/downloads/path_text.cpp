/*
 * Turns path and name bytes into text for display and comparison. last_component_text cuts a name
 * out of the native path and passes it through lossy_text, so malformed bytes don't reach the
 * caller. same_path compares component lists built by one private helper, and
 * same_text_ignoring_case compares two lower-cased copies; none of them touches the disk.
 */
#include "downloads/path_text.h"

#include "base/utf8.h"

#include <unicode/uchar.h>

#include <vector>

namespace ombrix {

namespace {

std::vector<std::string_view> components(std::string_view text, bool& absolute)
{
    std::vector<std::string_view> parts;
    absolute = !text.empty() && (text.front() == '/' || text.front() == '\\');
    std::size_t start = 0;
    // i runs one past the last character so that the final component is closed too: "/a//./b"
    // gives a and b, while ".." is kept as it stands.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '/' || text[i] == '\\') {
            auto part = text.substr(start, i - start);
            if (!part.empty() && part != ".")
                parts.push_back(part);
            start = i + 1;
        }
    }
    return parts;
}

} // namespace

std::string lower_case_text(std::string_view text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();)
        utf8::append(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(utf8::next(text, at)))));
    return out;
}

std::string lossy_text(std::string_view bytes)
{
    if (utf8::is_valid(bytes))
        return std::string(bytes);
    std::string out;
    for (std::size_t at = 0; at < bytes.size();)
        utf8::append(out, utf8::next(bytes, at));
    return out;
}

std::optional<std::string> last_component_text(const std::filesystem::path& path)
{
    const std::string& native = path.native();
    std::string_view text = native;
    // "/d/a.pdf//" becomes "/d/a.pdf" first; otherwise the text after the last slash would be
    // empty.
    while (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    auto slash = text.rfind('/');
    auto name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    return lossy_text(name);
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b)
{
    bool abs_a = false;
    bool abs_b = false;
    auto pa = components(a.native(), abs_a);
    auto pb = components(b.native(), abs_b);
    return abs_a == abs_b && pa == pb;
}

bool same_text_ignoring_case(std::string_view a, std::string_view b)
{
    return lower_case_text(a) == lower_case_text(b);
}

} // namespace ombrix
