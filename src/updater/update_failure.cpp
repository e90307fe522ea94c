/*
 * Maps a failure's kind to a fixed lower-case sentence, leaving the failure's own text out of it,
 * and upper-cases the first character of a sentence that is to stand alone.
 */
#include "updater/update_failure.h"

#include "base/utf8.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace ombrix::updater {

std::string update_error_message(const Failure& failure)
{
    switch (failure.kind) {
    case FailureKind::unreadable_manifest:
        return "the update server’s answer wasn’t readable";
    case FailureKind::no_manifest:
        return "the update server offered no update";
    case FailureKind::network:
        return "couldn’t reach the update server";
    case FailureKind::signature:
        return "the update’s signature didn’t match";
    // Leaves the switch for the general sentence below, which a value outside the enumerators
    // would get too.
    case FailureKind::updater:
        break;
    case FailureKind::io:
        return "the update couldn’t be saved";
    case FailureKind::text:
        return "the check didn’t finish";
    }
    return "the update couldn’t be installed";
}

std::string capitalize_first(std::string_view text)
{
    if (text.empty())
        return {};
    std::size_t at = 0;
    (void)utf8::next(text, at);
    auto first = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(at)));
    std::string upper;
    // The root locale keeps the result the same on every machine; under Turkish rules "i" would
    // become a dotted capital.
    first.toUpper(icu::Locale::getRoot()).toUTF8String(upper);
    upper.append(text.substr(at));
    return upper;
}

} // namespace ombrix::updater
