#pragma once

#include "platform/clipboard.h"
#include "platform/clock.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombrix::platform::sim {

// The clipboard of the simulated system, written the way Windows takes a secret: opened for the window
// (5 tries, 20 ms apart), emptied (tried twice), the text as CF_UNICODETEXT, then the three formats that keep
// it out of history, cloud clipboard and monitors; a failure after the text is on empties it again.
class SimClipboard final : public Clipboard {
public:
    explicit SimClipboard(Clock& clock) : m_clock(clock) {}

    bool write_private(Window& owner, std::string_view text) override;

    // --- for tests (any thread)

    struct Format {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    // What the clipboard holds now, in the order put; its text decoded; the window it was last opened for.
    std::vector<Format> formats() const;
    std::optional<std::string> text() const;
    std::string owner() const;
    int open_attempts() const;
    // The next `count` opens fail (another program holds the clipboard), as do the next `count` empties;
    // putting the format of this name fails ("" ends it).
    void fail_opens(int count);
    void fail_empties(int count);
    void fail_format(std::string name);
    // Another program takes the clipboard over.
    void replace_with(std::string text);

private:
    bool empty_locked();

    Clock& m_clock;
    mutable std::mutex m_mutex;
    std::vector<Format> m_formats;
    std::string m_owner;
    int m_open_attempts = 0;
    int m_failing_opens = 0;
    int m_failing_empties = 0;
    std::string m_failing_format;
};

} // namespace ombrix::platform::sim
