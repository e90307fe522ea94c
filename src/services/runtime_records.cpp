#include "services/runtime_records.h"

#include <algorithm>

namespace ombrix {

ServiceRuntime* runtime_entry(RuntimeMap& map, std::string_view id)
{
    auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

ServiceRuntime& runtime_entry_or_insert(RuntimeMap& map, std::string_view id, platform::Clock::Instant now)
{
    auto it = map.find(id);
    if (it == map.end())
        it = map.try_emplace(std::string(id), std::string(id), now).first;
    return it->second;
}

std::optional<ServiceRuntime> remove_runtime_entry(RuntimeMap& map, std::string_view id)
{
    auto it = map.find(id);
    if (it == map.end())
        return std::nullopt;
    ServiceRuntime record = std::move(it->second);
    map.erase(it);
    return record;
}

std::vector<ServiceRuntime> runtime_snapshot(const AppState& state, RuntimeMap& map, platform::Clock::Instant now)
{
    std::vector<ServiceRuntime> copies;
    copies.reserve(state.services.size());
    for (const auto& service : state.services)
        copies.push_back(runtime_entry_or_insert(map, service.id, now));
    return copies;
}

std::vector<std::uint32_t> take_pending_ids(ServiceRuntime& record)
{
    record.live_notifications.clear();
    std::vector<std::uint32_t> ids(record.pending_notification_ids.begin(), record.pending_notification_ids.end());
    record.pending_notification_ids.clear();
    return ids;
}

std::pair<std::uint32_t, bool> unread_of_service(const RuntimeMap& map, std::string_view id)
{
    auto it = map.find(id);
    if (it == map.end())
        return {0, false};
    return {it->second.unread, it->second.attention};
}

std::optional<ServiceRuntime> refresh_unread(ServiceRuntime& record, bool attention)
{
    std::uint32_t shown = record.page_count && *record.page_count != 0 ? *record.page_count : record.title_count;
    if (shown == record.unread && attention == record.attention)
        return std::nullopt;
    record.unread = shown;
    record.attention = attention;
    return record;
}

std::optional<ServiceRuntime> apply_pending_title(ServiceRuntime& record, platform::Clock::Instant now)
{
    auto previous = std::exchange(record.previous_title, std::nullopt);
    if (!previous || now - previous->changed >= TITLE_RESTORE_WINDOW)
        return std::nullopt;
    record.title = std::move(previous->title);
    record.title_count = previous->title_count;
    return refresh_unread(record, record.attention);
}

void clear_page_activity(ServiceRuntime& record)
{
    record.capturing = false;
    record.sharing = false;
    record.capture_flag = false;
    record.screen_flag = false;
    record.draft_time.reset();
    record.draft_frames.clear();
    record.capture_noted = false;
    record.sharing_noted = false;
    record.frame_reports.clear();
}

std::vector<std::string> active_then_recent(std::vector<const ServiceRuntime*> records,
                                            const std::optional<std::string>& active)
{
    // Equal times keep the order given: the position breaks the tie (no stable sort, which the checking
    // compiler refuses over this standard library).
    std::vector<std::pair<const ServiceRuntime*, std::size_t>> order;
    order.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        order.emplace_back(records[i], i);
    std::ranges::sort(order, [&active](const auto& a, const auto& b) {
        bool a_active = active && *active == a.first->id;
        bool b_active = active && *active == b.first->id;
        if (a_active != b_active)
            return a_active;
        if (a.first->last_use_time != b.first->last_use_time)
            return a.first->last_use_time > b.first->last_use_time;
        return a.second < b.second;
    });
    std::vector<std::string> ids;
    ids.reserve(order.size());
    for (const auto& [record, position] : order)
        ids.push_back(record->id);
    return ids;
}

} // namespace ombrix
