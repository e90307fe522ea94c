/*
 * Builds a new string with one or all matches of a pattern replaced, copying the text between
 * matches unchanged.
 */
#include "base/text.h"

namespace ombrix {

std::string replace_first(std::string_view text, std::string_view pattern, std::string_view replacement)
{
    auto at = pattern.empty() ? std::string_view::npos : text.find(pattern);
    if (at == std::string_view::npos)
        return std::string(text);
    std::string out;
    // Cannot wrap below zero, because a match means the text is at least as long as the pattern.
    out.reserve(text.size() - pattern.size() + replacement.size());
    out.append(text.substr(0, at)).append(replacement).append(text.substr(at + pattern.size()));
    return out;
}

std::string replace_all(std::string_view text, std::string_view pattern, std::string_view replacement)
{
    // An empty pattern matches everywhere and would never move `from` forward, so the loop would
    // not end.
    if (pattern.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (auto at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, from)) {
        out.append(text.substr(from, at - from)).append(replacement);
        from = at + pattern.size();
    }
    out.append(text.substr(from));
    return out;
}

} // namespace ombrix
