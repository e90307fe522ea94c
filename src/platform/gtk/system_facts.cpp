/*
 * Builds short texts about the running system from the os-release file, uname and the WebKitGTK
 * library. File text is split into lines, trimmed, unquoted and cleaned in that order; the
 * kernel's release goes through the same cleaning. The functions share no state, and a source that
 * cannot be read is an empty optional until os_version_text turns it into words.
 */
#include "platform/gtk/system_facts.h"

#include <webkit2/webkit2.h>

#include <sys/utsname.h>

#include <fstream>

namespace ombrix::platform::gtk {

namespace {

constexpr std::size_t OS_RELEASE_LIMIT = 64 * 1024;
constexpr std::size_t NAME_LIMIT = 128;

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// One value as the shell would read it: "…" with backslash escapes, '…' literally, or bare.
std::string unquote(std::string_view v)
{
    std::string out;
    // The size check keeps a lone quote from serving as both the opening and the closing one.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
        v = v.substr(1, v.size() - 2);
        for (std::size_t i = 0; i < v.size(); ++i) {
            // A backslash goes only before a quote, a backslash, a dollar sign or a backtick:
            // \$HOME becomes $HOME, while \n stays two characters.
            if (v[i] == '\\' && i + 1 < v.size() && std::string_view("\"\\$`").find(v[i + 1]) != std::string_view::npos)
                ++i;
            out += v[i];
        }
        return out;
    }
    if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'')
        return std::string(v.substr(1, v.size() - 2));
    return std::string(v);
}

std::string clean(std::string name)
{
    std::string out;
    // Unsigned, because UTF-8 bytes from 0x80 up could be negative as plain char and would fail
    // the test against 0x20.
    for (unsigned char c : name)
        if (c >= 0x20 && c != 0x7f)
            out += static_cast<char>(c);
    if (out.size() > NAME_LIMIT) {
        // out[cut] is the first byte dropped; while it is a UTF-8 continuation byte, the cut would
        // split a character and moves back.
        std::size_t cut = NAME_LIMIT;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    // Trimmed last, since the filter and the cut can both leave a blank at an end.
    return std::string(trim(out));
}

} // namespace

std::string os_release_pretty_name(std::string_view text)
{
    std::optional<std::string> found;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        constexpr std::string_view KEY = "PRETTY_NAME=";
        if (line.starts_with(KEY))
            found = unquote(trim(line.substr(KEY.size())));
    }
    std::string name = found ? clean(std::move(*found)) : std::string();
    return name.empty() ? std::string("Linux") : name;
}

std::optional<std::string> read_os_release_name(const std::filesystem::path& etc, const std::filesystem::path& lib)
{
    for (const auto& path : {etc, lib}) {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            continue;
        std::string text(OS_RELEASE_LIMIT, '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        // A file shorter than the buffer sets eof and fail but not bad, so it is accepted and
        // gcount gives its true length.
        if (in.bad())
            continue;
        text.resize(static_cast<std::size_t>(in.gcount()));
        return os_release_pretty_name(text);
    }
    return std::nullopt;
}

std::optional<std::string> kernel_release()
{
    struct utsname names {};
    if (::uname(&names) != 0)
        return std::nullopt;
    std::string release = clean(names.release);
    if (release.empty())
        return std::nullopt;
    return release;
}

std::string os_version_text(const std::optional<std::string>& distribution, const std::optional<std::string>& release)
{
    std::string kernel = release ? "Linux " + *release : std::string();
    if (distribution && release)
        return *distribution + ", " + kernel;
    if (distribution)
        return *distribution;
    if (release)
        return kernel;
    return "unknown";
}

std::string webkit_version_text()
{
    return "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
           "." + std::to_string(webkit_get_micro_version());
}

} // namespace ombrix::platform::gtk
