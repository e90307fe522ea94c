/*
 * Parses an absolute URL with a state machine and writes it back in normalised form. parse_url
 * trims the input and hands it to a Parser, whose run() feeds one byte at a time to step(). The
 * states share m_buffer for the piece being read and m_p for the position; a state that wants its
 * byte read again by the next one moves m_p back. Finished pieces go into the Url, from which
 * path() and href() rebuild the text.
 */
#include "base/url.h"

#include "base/percent_encoding.h"

#include <array>

namespace ombrix {

namespace {

// Lies outside 0 to 255, the values at() gives for real bytes, so the end cannot be mistaken for
// input.
constexpr int END = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char lower(int c) { return static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c); }

bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// An encoded dot counts as a dot in either letter case, so "%2E" cannot slip past the dot handling
// of the path state.
bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }

bool is_double_dot(std::string_view s)
{
    return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.")
        || equals_ignoring_case(s, "%2e%2e");
}

// Takes "C|" as well as "C:"; the path state rewrites the bar to a colon before it stores the
// segment.
bool is_windows_drive_letter(std::string_view s)
{
    return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

bool is_normalised_windows_drive_letter(std::string_view s) { return is_windows_drive_letter(s) && s[1] == ':'; }

// Tabs and line breaks anywhere, and C0 controls and spaces at both ends, are not part of a URL.
std::string preprocess(std::string_view input)
{
    std::size_t start = 0;
    std::size_t end = input.size();
    while (start < end && static_cast<unsigned char>(input[start]) <= 0x20)
        ++start;
    while (end > start && static_cast<unsigned char>(input[end - 1]) <= 0x20)
        --end;
    std::string out;
    out.reserve(end - start);
    for (std::size_t i = start; i < end; ++i)
        if (input[i] != '\t' && input[i] != '\n' && input[i] != '\r')
            out.push_back(input[i]);
    return out;
}

enum class State {
    scheme_start,
    scheme,
    special_authority_slashes,
    special_authority_ignore_slashes,
    path_or_authority,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

// Good for one run: the position, flags and buffer are not reset, and run() moves the result out.
class Parser {
public:
    explicit Parser(std::string input) : m_in(std::move(input)) {}

    std::optional<Url> run();

private:
    int at(std::ptrdiff_t i) const
    {
        return (i >= 0 && static_cast<std::size_t>(i) < m_in.size()) ? static_cast<unsigned char>(m_in[i]) : END;
    }
    // What follows the current byte, not including it; empty at or past the end.
    std::string_view remaining() const
    {
        const auto from = static_cast<std::size_t>(m_p + 1);
        return from < m_in.size() ? std::string_view(m_in).substr(from) : std::string_view();
    }
    bool special() const { return m_special; }
    bool is_path_end(int c) const { return c == END || c == '/' || (special() && c == '\\'); }

    bool step(int c);
    void shorten_path();

    std::string m_in;
    // Signed because states subtract from it to have input read again, and run() then adds one.
    std::ptrdiff_t m_p = 0;
    State m_state = State::scheme_start;
    Url m_url;
    bool m_special = false;
    // Holds the scheme, credentials, host, port digits or path segment in progress. A state must
    // leave it empty for the next one, except where file_host hands over a drive letter.
    std::string m_buffer;
    bool m_at_sign_seen = false;
    bool m_inside_brackets = false;
    // Stays set across several "@", so text after a later one still goes to the password once a
    // ":" has been seen.
    bool m_password_token_seen = false;
    std::uint32_t m_port = 0;
};

std::optional<Url> Parser::run()
{
    for (;;) {
        if (!step(at(m_p)))
            return std::nullopt;
        if (m_p >= static_cast<std::ptrdiff_t>(m_in.size()))
            break;
        ++m_p;
    }
    return std::move(m_url);
}

void Parser::shorten_path()
{
    auto& path = m_url.path_segments;
    if (m_url.scheme == "file" && path.size() == 1 && is_normalised_windows_drive_letter(path[0]))
        return;
    if (!path.empty())
        path.pop_back();
}

// One run of the state machine on the code unit `c` (END past the input); false on failure.
bool Parser::step(int c)
{
    switch (m_state) {
    case State::scheme_start:
        if (!is_alpha(c))
            return false;
        m_buffer.push_back(lower(c));
        m_state = State::scheme;
        return true;

    case State::scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
            m_buffer.push_back(lower(c));
            return true;
        }
        // There is no base URL to resolve against, so text that ends or breaks off before ":" is
        // refused.
        if (c != ':')
            return false;
        m_url.scheme = std::move(m_buffer);
        // A moved-from string has an unspecified value, and the next state needs an empty one.
        m_buffer.clear();
        // Must be set before the later states run, because their delimiters and host rules depend
        // on special().
        m_special = is_special_scheme(m_url.scheme);
        // Tested before m_special, since "file" is a special scheme too but has its own states.
        if (m_url.scheme == "file") {
            m_state = State::file;
        } else if (m_special) {
            m_state = State::special_authority_slashes;
        } else if (remaining().starts_with('/')) {
            m_state = State::path_or_authority;
            // Skips the "/" just seen, so the next state looks at the byte after it.
            ++m_p;
        } else {
            // Gives the optional a value here, because the opaque_path state appends to it without
            // checking.
            m_url.opaque_path = "";
            m_state = State::opaque_path;
        }
        return true;

    case State::special_authority_slashes:
        m_state = State::special_authority_ignore_slashes;
        if (c == '/' && remaining().starts_with('/'))
            ++m_p;
        else
            --m_p;
        return true;

    case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
            m_state = State::authority;
            --m_p;
        }
        return true;

    case State::path_or_authority:
        if (c == '/') {
            m_state = State::authority;
        } else {
            // Only one slash followed the scheme, so it was the start of a path and there is no
            // host.
            m_state = State::path;
            --m_p;
        }
        return true;

    case State::authority:
        if (c == '@') {
            // The last "@" ends the credentials. An earlier one was part of them and is put back
            // as "%40" before the text that followed it.
            if (m_at_sign_seen)
                m_buffer.insert(0, "%40");
            m_at_sign_seen = true;
            for (char b : m_buffer) {
                // Only the first ":" divides user name from password; later ones are part of the
                // password.
                if (b == ':' && !m_password_token_seen) {
                    m_password_token_seen = true;
                    continue;
                }
                percent_encode_append(m_password_token_seen ? m_url.password : m_url.username,
                                      std::string_view(&b, 1), EncodeSet::userinfo);
            }
            m_buffer.clear();
        } else if (c == END || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
            if (m_at_sign_seen && m_buffer.empty())
                return false;
            // What was collected since the last "@" is the host and port, so go back to its first
            // byte; the extra 1 cancels the ++m_p in run(). The buffer's length equals the bytes
            // read, because "%40" is only inserted just before a clear.
            m_p -= static_cast<std::ptrdiff_t>(m_buffer.size()) + 1;
            m_buffer.clear();
            m_state = State::host;
        } else {
            m_buffer.push_back(static_cast<char>(c));
        }
        return true;

    case State::host:
        // Inside brackets a ":" separates the pieces of an IPv6 address and does not start a port.
        if (c == ':' && !m_inside_brackets) {
            if (m_buffer.empty())
                return false;
            auto host = parse_url_host(m_buffer, !special());
            if (!host)
                return false;
            m_url.host = std::move(*host);
            m_buffer.clear();
            m_state = State::port;
        } else if (c == END || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
            // Lets path_start see the delimiter, which decides between path, query and fragment.
            --m_p;
            if (special() && m_buffer.empty())
                return false;
            auto host = parse_url_host(m_buffer, !special());
            if (!host)
                return false;
            m_url.host = std::move(*host);
            m_buffer.clear();
            m_state = State::path_start;
        } else {
            if (c == '[')
                m_inside_brackets = true;
            if (c == ']')
                m_inside_brackets = false;
            m_buffer.push_back(static_cast<char>(c));
        }
        return true;

    case State::port:
        if (is_digit(c)) {
            // Saturates just above the largest port so that a long run of digits cannot overflow.
            m_port = std::min<std::uint32_t>(m_port * 10 + static_cast<std::uint32_t>(c - '0'), 65536);
            m_buffer.push_back(static_cast<char>(c));
            return true;
        }
        if (c == END || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
            if (!m_buffer.empty()) {
                if (m_port > 65535)
                    return false;
                if (default_port(m_url.scheme) == m_port)
                    m_url.port.reset();
                else
                    m_url.port = static_cast<std::uint16_t>(m_port);
                m_buffer.clear();
            }
            m_state = State::path_start;
            --m_p;
            return true;
        }
        return false;

    case State::file:
        m_url.host = UrlHost{HostKind::empty, {}};
        if (c == '/' || c == '\\') {
            m_state = State::file_slash;
        } else {
            m_state = State::path;
            --m_p;
        }
        return true;

    case State::file_slash:
        if (c == '/' || c == '\\') {
            m_state = State::file_host;
        } else {
            m_state = State::path;
            --m_p;
        }
        return true;

    case State::file_host:
        if (c == END || c == '/' || c == '\\' || c == '?' || c == '#') {
            --m_p;
            if (is_windows_drive_letter(m_buffer)) {
                // The drive letter quirk: the buffer becomes the first path segment.
                m_state = State::path;
            } else if (m_buffer.empty()) {
                m_url.host = UrlHost{HostKind::empty, {}};
                m_state = State::path_start;
            } else {
                auto host = parse_url_host(m_buffer, false);
                if (!host)
                    return false;
                if (host->text == "localhost")
                    host = UrlHost{HostKind::empty, {}};
                m_url.host = std::move(*host);
                m_buffer.clear();
                m_state = State::path_start;
            }
        } else {
            m_buffer.push_back(static_cast<char>(c));
        }
        return true;

    case State::path_start:
        if (special()) {
            m_state = State::path;
            if (c != '/' && c != '\\')
                --m_p;
        } else if (c == '?') {
            m_url.query = "";
            m_state = State::query;
        } else if (c == '#') {
            m_url.fragment = "";
            m_state = State::fragment;
        } else if (c != END) {
            m_state = State::path;
            if (c != '/')
                --m_p;
        }
        return true;

    case State::path:
        if (is_path_end(c) || c == '?' || c == '#') {
            const bool slash = c == '/' || (special() && c == '\\');
            if (is_double_dot(m_buffer)) {
                shorten_path();
                // A final ".." or "." leaves a directory, so an empty segment keeps the closing
                // slash: "/a/b/.." drops "b" and becomes "/a/". With a slash after it, the next
                // segment follows by itself.
                if (!slash)
                    m_url.path_segments.emplace_back();
            } else if (is_single_dot(m_buffer)) {
                if (!slash)
                    m_url.path_segments.emplace_back();
            } else {
                if (m_url.scheme == "file" && m_url.path_segments.empty() && is_windows_drive_letter(m_buffer))
                    m_buffer[1] = ':';
                m_url.path_segments.push_back(std::move(m_buffer));
            }
            // Needed on all three branches: the dots must not stay in front of the next segment,
            // and a moved-from string is unspecified.
            m_buffer.clear();
            if (c == '?') {
                m_url.query = "";
                m_state = State::query;
            } else if (c == '#') {
                m_url.fragment = "";
                m_state = State::fragment;
            }
        } else {
            const char b = static_cast<char>(c);
            percent_encode_append(m_buffer, std::string_view(&b, 1), EncodeSet::path);
        }
        return true;

    case State::opaque_path:
        if (c == '?') {
            m_url.query = "";
            m_state = State::query;
        } else if (c == '#') {
            m_url.fragment = "";
            m_state = State::fragment;
        } else if (c == ' ') {
            // A space right before "?" or "#" is encoded, so the opaque path does not end in a raw
            // space, which preprocess would trim once nothing follows it. Of two spaces before "?"
            // only the second is encoded.
            const auto rest = remaining();
            *m_url.opaque_path += (rest.starts_with('?') || rest.starts_with('#')) ? "%20" : " ";
        } else if (c != END) {
            const char b = static_cast<char>(c);
            percent_encode_append(*m_url.opaque_path, std::string_view(&b, 1), EncodeSet::c0_control);
        }
        return true;

    case State::query:
        if (c == '#') {
            m_url.fragment = "";
            m_state = State::fragment;
        } else if (c != END) {
            const char b = static_cast<char>(c);
            percent_encode_append(*m_url.query, std::string_view(&b, 1),
                                  special() ? EncodeSet::special_query : EncodeSet::query);
        }
        return true;

    case State::fragment:
        if (c != END) {
            const char b = static_cast<char>(c);
            percent_encode_append(*m_url.fragment, std::string_view(&b, 1), EncodeSet::fragment);
        }
        return true;
    }
    return false;
}

} // namespace

// Compares exactly, so the scheme must already be lower case, as the parser makes it.
bool is_special_scheme(std::string_view scheme)
{
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp"
        || scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme)
{
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    // "file" ends here too: it is special but has no port.
    return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

const std::string& Url::host_text() const
{
    // Gives the returned reference something lasting to point to when there is no host.
    static const std::string NONE;
    return host ? host->text : NONE;
}

std::optional<std::uint16_t> Url::port_or_default() const { return port ? port : default_port(scheme); }

std::string Url::path() const
{
    if (opaque_path)
        return *opaque_path;
    std::string out;
    // The slash goes before each segment, so {"a", ""} gives "/a/" and an empty list gives "".
    for (const auto& segment : path_segments)
        out.append("/").append(segment);
    return out;
}

// A present but empty host still writes "//"; only an absent one leaves it out. Without a host,
// the segments {"", "b"} of scheme "x" give "x:/.//b": on rereading, the "." keeps the second
// slash from opening an authority, and the path state then drops it.
std::string Url::href() const
{
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        if (has_credentials()) {
            out += username;
            if (!password.empty())
                out.append(":").append(password);
            out += "@";
        }
        out += host->text;
        if (port)
            out.append(":").append(std::to_string(*port));
    } else if (!opaque_path && path_segments.size() > 1 && path_segments[0].empty()) {
        // Keeps "//" at the start of a host-less path from reading back as an authority.
        out += "/.";
    }
    out += path();
    if (query)
        out.append("?").append(*query);
    if (fragment)
        out.append("#").append(*fragment);
    return out;
}

std::optional<Url> parse_url(std::string_view input)
{
    // preprocess must come first, since the states have no handling of their own for tabs and line
    // breaks.
    return Parser(preprocess(input)).run();
}

} // namespace ombrix
