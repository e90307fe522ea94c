#pragma once

// Every event the core sends the chrome. Each send names one of these, so the list is the whole of what the
// chrome may have to listen to.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace ombrix {

enum class ChromeEvent : std::size_t {
    runtime,
    downloads,
    navigate,
    notice,
    notice_key,
    open_details,
    find_pos,
    find_count,
    lock,
    unread_picked,
    shortcut,
    own_dark,
    media,
    media_end,
    update_held,
    update_ready,
    update_gone,
};

// In the order of ChromeEvent.
inline constexpr std::array<std::string_view, 17> CHROME_EVENT_NAMES{
    "runtime", "downloads", "navigate", "notice", "notice-key", "open-details", "find-pos", "find-count", "lock",
    "unread-picked", "shortcut", "own-dark", "media", "media-end", "update-held", "update-ready", "update-gone",
};

static_assert(static_cast<std::size_t>(ChromeEvent::update_gone) + 1 == CHROME_EVENT_NAMES.size());

constexpr std::string_view chrome_event_name(ChromeEvent event)
{
    return CHROME_EVENT_NAMES[static_cast<std::size_t>(event)];
}

} // namespace ombrix
