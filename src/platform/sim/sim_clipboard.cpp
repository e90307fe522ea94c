/*
 * Simulates a clipboard write step by step, with failures that a test can plan in advance.
 * write_private opens, empties and fills m_formats with the text converted from UTF-8 to UTF-16
 * bytes, and text() converts them back. The planned failures are counters used up by the attempts
 * they spoil, plus one format name that is refused until changed. One mutex guards all of this
 * state and is let go only while waiting between opens.
 */
#include "platform/sim/sim_clipboard.h"

#include <chrono>

namespace ombrix::platform::sim {

namespace {
constexpr int OPEN_ATTEMPTS = 5;
constexpr std::chrono::milliseconds OPEN_RETRY_WAIT{20};
constexpr std::string_view UNICODE_TEXT = "CF_UNICODETEXT";

// Well-formed UTF-8 is all the core hands over; a stray byte stands for itself.
char32_t next_code_point(std::string_view text, std::size_t& at)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    int extra = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;
    // A sequence cut off by the end of the text is taken byte by byte, so nothing is read past the
    // end and the loop in utf16_with_zero still moves on.
    if (extra == 0 || at + extra >= text.size()) {
        ++at;
        return lead;
    }
    // The mask keeps the payload bits of the lead byte. For e2 82 ac, extra is 2 and the mask
    // 0x0f, leaving 2; the two following bytes add six bits each and give 0x20ac.
    char32_t c = lead & (0x3f >> extra);
    for (int k = 1; k <= extra; ++k)
        c = (c << 6) | (byte(at + k) & 0x3f);
    at += extra + 1;
    return c;
}

void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
}

std::vector<std::uint8_t> utf16_with_zero(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    // Low byte first, the order text() reads back.
    auto unit = [&](char16_t u) {
        bytes.push_back(static_cast<std::uint8_t>(u & 0xff));
        bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = next_code_point(text, at);
        if (c >= 0x10000) {
            // Code points above 0xffff take two units: 0x1f600 less 0x10000 is 0xf600, whose upper
            // bits give 0xd83d and whose lower ten give 0xde00.
            c -= 0x10000;
            unit(static_cast<char16_t>(0xd800 + (c >> 10)));
            unit(static_cast<char16_t>(0xdc00 + (c & 0x3ff)));
        } else {
            unit(static_cast<char16_t>(c));
        }
    }
    // The terminator is added for an empty text too, which therefore takes two bytes.
    unit(0);
    return bytes;
}
} // namespace

bool SimClipboard::empty_locked()
{
    // A planned failure leaves the old formats in place. One is absorbed by the second try in
    // write_private; two make the write fail.
    if (m_failing_empties > 0) {
        --m_failing_empties;
        return false;
    }
    m_formats.clear();
    return true;
}

bool SimClipboard::write_private(Window& owner, std::string_view text)
{
    std::unique_lock lock(m_mutex);
    bool opened = false;
    for (int attempt = 0; attempt < OPEN_ATTEMPTS && !opened; ++attempt) {
        if (attempt > 0) {
            // Accessors and the fail_ methods take the same mutex, so holding it here would block
            // them for as long as the clock keeps this thread waiting.
            lock.unlock();
            m_clock.sleep_for(OPEN_RETRY_WAIT);
            lock.lock();
        }
        // Counts failed opens as well and is not reset between writes. With seven failures
        // planned, one write uses up five and the next succeeds on its third attempt.
        ++m_open_attempts;
        if (m_failing_opens > 0)
            --m_failing_opens;
        else
            opened = true;
    }
    if (!opened)
        return false;
    // Set once the open succeeds, so owner() names this window even if emptying or a format fails
    // afterwards.
    m_owner = owner.label();

    auto buffer = utf16_with_zero(text);
    // A second try after a failed empty that succeeds is a clipboard ready to take the text.
    if (!empty_locked() && !empty_locked())
        return false;
    auto put = [&](std::string_view name, std::vector<std::uint8_t> bytes) {
        if (name == m_failing_format)
            return false;
        m_formats.push_back({std::string(name), std::move(bytes)});
        return true;
    };
    // The chain stops at the first refused format. The text goes in as a copy, so buffer can be
    // wiped below without touching what is stored.
    bool written = put(UNICODE_TEXT, buffer) && put("ExcludeClipboardContentFromMonitorProcessing", {0}) &&
                   put("CanIncludeInClipboardHistory", {0, 0, 0, 0}) && put("CanUploadToCloudClipboard", {0, 0, 0, 0});
    // Without this, a refused exclusion format would leave the text on the clipboard lacking its
    // protection.
    if (!written)
        m_formats.clear();
    std::fill(buffer.begin(), buffer.end(), 0);
    return written;
}

std::vector<SimClipboard::Format> SimClipboard::formats() const
{
    std::lock_guard lock(m_mutex);
    return m_formats;
}

std::optional<std::string> SimClipboard::text() const
{
    std::lock_guard lock(m_mutex);
    for (const auto& f : m_formats) {
        if (f.name != UNICODE_TEXT)
            continue;
        std::string out;
        for (std::size_t i = 0; i + 1 < f.bytes.size(); i += 2) {
            char32_t u = f.bytes[i] | (f.bytes[i + 1] << 8);
            if (u == 0)
                break;
            if (u >= 0xd800 && u < 0xdc00 && i + 3 < f.bytes.size()) {
                char32_t low = f.bytes[i + 2] | (f.bytes[i + 3] << 8);
                // Joins the two units again: 0xd83d and 0xde00 give 0x10000 + 0xf400 + 0x200,
                // which is 0x1f600.
                u = 0x10000 + ((u - 0xd800) << 10) + (low - 0xdc00);
                i += 2;
            }
            append_utf8(out, u);
        }
        return out;
    }
    return std::nullopt;
}

std::string SimClipboard::owner() const
{
    std::lock_guard lock(m_mutex);
    return m_owner;
}

int SimClipboard::open_attempts() const
{
    std::lock_guard lock(m_mutex);
    return m_open_attempts;
}

void SimClipboard::fail_opens(int count)
{
    std::lock_guard lock(m_mutex);
    m_failing_opens = count;
}

void SimClipboard::fail_empties(int count)
{
    std::lock_guard lock(m_mutex);
    m_failing_empties = count;
}

void SimClipboard::fail_format(std::string name)
{
    std::lock_guard lock(m_mutex);
    m_failing_format = std::move(name);
}

void SimClipboard::replace_with(std::string text)
{
    auto bytes = utf16_with_zero(text);
    std::lock_guard lock(m_mutex);
    m_formats = {{std::string(UNICODE_TEXT), std::move(bytes)}};
    m_owner.clear();
}

} // namespace ombrix::platform::sim
