/*
 * Parses the build's OMBRIX_VERSION at compile time, so that a malformed version stops the build
 * and the two accessors only return constants.
 */
#include "chrome/identity.h"

#include <optional>

#ifndef OMBRIX_VERSION
#error "the build must define OMBRIX_VERSION"
#endif

namespace ombrix::chrome {

namespace {

constexpr std::string_view VERSION_TEXT = OMBRIX_VERSION;

// Three dot-separated numbers without leading zeros, nothing else: the form a release version takes.
constexpr std::optional<AppVersion> parse_release_version(std::string_view text)
{
    unsigned parts[3] = {};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != '.')
                return std::nullopt;
            ++at;
        }
        std::size_t start = at;
        unsigned value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // Tested before each further digit: value is at most 100,000,000 past this point, so
            // the next step gives at most 1,000,000,009, which fits a 32-bit unsigned.
            if (value > 100'000'000)
                return std::nullopt;
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
            ++at;
        }
        // Refuses an empty part, as in "1..2", and a leading zero, as in "01.2.3"; a lone "0"
        // passes.
        if (at == start || (at - start > 1 && text[start] == '0'))
            return std::nullopt;
        parts[i] = value;
    }
    if (at != text.size())
        return std::nullopt;
    return AppVersion{parts[0], parts[1], parts[2]};
}

constexpr auto VERSION = parse_release_version(VERSION_TEXT);
static_assert(VERSION.has_value(), "OMBRIX_VERSION is not a release version such as 0.1.0");

} // namespace

std::string_view app_version_text()
{
    return VERSION_TEXT;
}

AppVersion app_version()
{
    // The static_assert above guarantees a value, so none is checked for here.
    return *VERSION;
}

} // namespace ombrix::chrome
