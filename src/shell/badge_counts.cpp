#include "shell/badge_counts.h"

#include "shell/app.h"
#include "shell/native_strings.h"
#include "shell/tray_menu.h"
#include "shell/tray_values.h"

#include <limits>
#include <variant>

namespace ombrix {

UnreadTotals count_unread(const Shared& shared)
{
    UnreadTotals totals;
    if (shared.runtimes.empty())
        return totals;
    constexpr std::uint32_t MAX = std::numeric_limits<std::uint32_t>::max();
    for (const auto& service : shared.state.services) {
        if (!service.enabled || !service.badge)
            continue;
        auto it = shared.runtimes.find(service.id);
        if (it == shared.runtimes.end())
            continue;
        totals.total = it->second.unread > MAX - totals.total ? MAX : totals.total + it->second.unread;
        totals.attention = totals.attention || it->second.attention;
    }
    return totals;
}

UnreadChange unread_totals_changed(App& app)
{
    auto& shared = app.shared();
    auto& values = tray_values(app);
    auto guard = shared.lock();
    auto totals = count_unread(shared);
    bool changed = totals.total != values.reported_total || totals.attention != values.reported_attention;
    values.reported_total = totals.total;
    values.reported_attention = totals.attention;
    return {totals, changed};
}

namespace {

std::string replace_all(std::string text, std::string_view from, std::string_view to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

std::string tray_tooltip(bool dock_badge, UnreadTotals totals)
{
    if (!dock_badge)
        return std::string(TRAY_TOOLTIP);
    if (totals.total > 0) {
        const auto* entry = native_entry("trayTipUnread");
        const auto* counted = entry ? std::get_if<CountedText>(entry) : nullptr;
        if (!counted)
            return "trayTipUnread";
        const std::string& form = totals.total == 1 && counted->one ? *counted->one : counted->other;
        return replace_all(form, "{n}", std::to_string(totals.total));
    }
    if (totals.attention)
        return tr("trayTipAttention");
    return std::string(TRAY_TOOLTIP);
}

} // namespace ombrix
