/*
 * Parses a version text into numbers and identifier lists, and orders two parsed versions.
 * parse_semver cuts the text from the back, build metadata first, then the pre-release, and
 * requires exactly three numbers in what is left. compare_semver goes the other way, from the
 * numbers to the pre-release to the build, and stops at the first difference. Both lists go
 * through the same identifier comparison.
 */
#include "shell/semver.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace ombrix {

namespace {

bool is_digits(std::string_view s)
{
    return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s)
{
    return !s.empty() && std::ranges::all_of(s, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

std::optional<std::uint64_t> number(std::string_view s)
{
    // "0" passes, "01" doesn't. The digit check also keeps out an empty part and a sign.
    if (!is_digits(s) || (s.size() > 1 && s.front() == '0'))
        return std::nullopt;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars reports a number beyond 64 bits as an error, so such a version is refused and not
    // wrapped round.
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::optional<std::vector<std::string>> identifiers(std::string_view s, bool pre_release)
{
    std::vector<std::string> out;
    // Each round takes the text up to the next dot, or all the rest when none is left. A doubled
    // or trailing dot leaves an empty part, which is_identifier refuses.
    while (true) {
        auto dot = s.find('.');
        auto part = s.substr(0, dot);
        if (!is_identifier(part))
            return std::nullopt;
        // Leading zeros are barred only from all-digit pre-release parts: "01" fails there but
        // passes as build metadata, and "0a" passes in both.
        if (pre_release && is_digits(part) && part.size() > 1 && part.front() == '0')
            return std::nullopt;
        out.emplace_back(part);
        if (dot == std::string_view::npos)
            return out;
        s.remove_prefix(dot + 1);
    }
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b)
{
    bool an = is_digits(a), bn = is_digits(b);
    // Compared as text and never converted, so numbers of any length work: 2 sorts before 11
    // because it is shorter. For all zeros the search finds nothing, and min turns that into an
    // empty view.
    if (an && bn) {
        // Digits only: a longer text (without leading zeros) is the larger number.
        auto trim = [](const std::string& s) { return std::string_view(s).substr(std::min(s.find_first_not_of('0'), s.size())); };
        auto ta = trim(a), tb = trim(b);
        if (ta.size() != tb.size())
            return ta.size() <=> tb.size();
        if (auto c = ta.compare(tb); c != 0)
            return c <=> 0;
        // Same number, different count of leading zeros: "7" sorts before "007". Only equal texts
        // compare as equal.
        return a.size() <=> b.size();
    }
    // An all-digit identifier sorts below one with a letter or hyphen, so "alpha.1" comes before
    // "alpha.beta".
    if (an != bn)
        return an ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

std::strong_ordering compare_list(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (auto c = compare_identifier(a[i], b[i]); c != 0)
            return c;
    // All shared places are equal, so the shorter list comes first: "alpha" before "alpha.1".
    return a.size() <=> b.size();
}

} // namespace

std::optional<SemVer> parse_semver(std::string_view text)
{
    SemVer v;
    // The "+" must be cut off before the search for "-", because build metadata may hold hyphens:
    // "1.0.0+x-y" has no pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        auto build = identifiers(text.substr(plus + 1), false);
        if (!build)
            return std::nullopt;
        v.build = std::move(*build);
        text = text.substr(0, plus);
    }
    // Only the first hyphen divides; later ones belong to the identifiers, so "1.0.0-x-y.z" gives
    // "x-y" and "z".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        auto pre = identifiers(text.substr(dash + 1), true);
        if (!pre)
            return std::nullopt;
        v.pre = std::move(*pre);
        text = text.substr(0, dash);
    }
    std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        auto dot = text.find('.');
        if ((i < 2) == (dot == std::string_view::npos))
            return std::nullopt;
        auto n = number(text.substr(0, dot));
        if (!n)
            return std::nullopt;
        *fields[i] = *n;
        text = i < 2 ? text.substr(dot + 1) : std::string_view();
    }
    return v;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b)
{
    if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0)
        return c;
    // A release sorts after its pre-releases.
    if (a.pre.empty() != b.pre.empty())
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (auto c = compare_list(a.pre, b.pre); c != 0)
        return c;
    // The reverse of the pre-release rule: here the version without the list is the lower one.
    if (a.build.empty() != b.build.empty())
        return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    return compare_list(a.build, b.build);
}

} // namespace ombrix
