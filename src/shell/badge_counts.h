#pragma once

// The unread total and attention mark of all services, and the tray tooltip that tells them.

#include <cstdint>
#include <string>

namespace ombrix {

class App;
class Shared;

struct UnreadTotals {
    std::uint32_t total = 0;
    bool attention = false;
    bool operator==(const UnreadTotals&) const = default;
};

// Over the enabled services with `badge` on that have a live record (private ones count too); the total
// saturates at 4294967295. The caller holds the state lock.
UnreadTotals count_unread(const Shared& shared);

struct UnreadChange {
    UnreadTotals totals;
    bool changed = false;
};

// count_unread compared with the totals reported last time, which it replaces. Takes the state lock.
UnreadChange unread_totals_changed(App& app);

// "Ombrix" without a count; the counted native text "trayTipUnread" for a total, the text of
// "trayTipAttention" for the mark alone.
std::string tray_tooltip(bool dock_badge, UnreadTotals totals);

} // namespace ombrix
