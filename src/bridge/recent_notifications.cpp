/*
 * Keeps a bounded list of recent notifications in the shared state and writes it out as JSON,
 * newest first. Recording masks a one-time code, hides or cleans the texts, replaces the entry of
 * a reused tag and then trims the list, silenced entries first. The rules for private services and
 * hidden texts apply at recording and again in prune_recent_notifications, which brings older
 * entries into line with the present settings. Functions that take Shared do no locking of their
 * own, while those that take App acquire the state lock.
 */
#include "bridge/recent_notifications.h"

#include "base/clean_text.h"
#include "base/json.h"
#include "base/page_address.h"
#include "base/time.h"
#include "bridge/live_code.h"
#include "bridge/one_time_code.h"
#include "bridge/posted_toasts.h"
#include "shell/app.h"
#include "shell/shared.h"
#include "state/service.h"

#include <algorithm>
#include <atomic>

namespace ombrix {

namespace {

// Counts apart from the toast numbers; the result marks an entry, so that drop_one can spare the
// one just added.
std::uint64_t next_recent_seq()
{
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1) + 1;
}

// A single sharing service is enough to hide the texts of all services, not just its own.
bool any_sharing(const Shared& shared)
{
    return std::ranges::any_of(shared.runtimes, [](const auto& entry) { return entry.second.sharing; });
}

bool texts_hidden(const Shared& shared, const Service& service)
{
    return !shared.state.settings.notification_previews || service.hide_text || any_sharing(shared);
}

// The oldest silenced entry (of the service, when given) other than the newest one; else the oldest.
void drop_one(std::deque<RecentNotification>& list, const std::string* service_id, std::uint64_t keep_seq)
{
    auto of = [&](const RecentNotification& e) { return !service_id || e.service_id == *service_id; };
    // With a loud entry 1, a silenced 2 and the new entry 3, number 2 goes first although 1 is
    // older; were 2 loud as well, 1 would go.
    auto silenced = std::ranges::find_if(list, [&](const RecentNotification& e) {
        return of(e) && e.silenced && e.seq != keep_seq;
    });
    if (silenced != list.end()) {
        list.erase(silenced);
        return;
    }
    if (auto oldest = std::ranges::find_if(list, of); oldest != list.end())
        list.erase(oldest);
}

} // namespace

void record_recent_notification(Shared& shared, const NotificationRequest& request, bool silenced, std::uint64_t at_ms,
                                platform::Clock::Instant now)
{
    const Service* service = find_service(shared.state.services, request.service_id);
    // Returning this early also means that no live code is noted from the request.
    if (!service || shared.locked || service->is_private)
        return;
    std::string title = request.title;
    std::string body = request.body;
    // The code is looked for in the original texts, so it becomes live even if the texts are
    // hidden below. Masking comes before clean_text applies its character limits, while the code
    // is still whole.
    if (auto code = note_one_time_code(shared, request.service_id, request.title, request.body, now)) {
        title = mask_code(title, *code);
        body = mask_code(body, *code);
    }
    bool hidden = texts_hidden(shared, *service);
    if (hidden) {
        title = std::string(RECENT_PLACEHOLDER_TITLE);
        body.clear();
    } else {
        title = clean_text(title, TOAST_TITLE_CHARS);
        body = clean_text(body, TOAST_BODY_CHARS);
    }
    auto& list = shared.recent_notifications;
    // Only requests without a host replace by tag, matching the entry below, which stores no tag
    // when there is a host. The replacement is added at the end and so counts as the newest.
    if (!request.host && request.tag) {
        std::erase_if(list, [&](const RecentNotification& e) {
            return e.service_id == request.service_id && e.tag == request.tag;
        });
    }
    RecentNotification entry{
        .seq = next_recent_seq(),
        .service_id = request.service_id,
        .silenced = silenced,
        .from = request.host && !hidden ? std::optional(short_host(*request.host, HOST_CHARS)) : std::nullopt,
        .title = std::move(title),
        .body = std::move(body),
        .at = at_ms,
        .page_number = request.page_number,
        .data = !request.page_number && request.data && request.data->size() <= RECENT_DATA_BYTES ? request.data
                                                                                                   : std::nullopt,
        .tag = request.host ? std::nullopt : request.tag,
    };
    const std::uint64_t seq = entry.seq;
    list.push_back(std::move(entry));
    auto of_service = std::ranges::count_if(
        list, [&](const RecentNotification& e) { return e.service_id == request.service_id; });
    // Each call adds one entry, so removing one is enough to get the service back to its limit.
    if (static_cast<std::size_t>(of_service) > RECENT_PER_SERVICE)
        drop_one(list, &request.service_id, seq);
    while (list.size() > RECENT_IN_ALL)
        drop_one(list, nullptr, seq);
}

void record_recent_notification(App& app, const NotificationRequest& request, bool silenced)
{
    const auto at = now_ms(app.clock());
    auto& shared = app.shared();
    auto guard = shared.lock();
    record_recent_notification(shared, request, silenced, at, app.clock().monotonic());
}

std::string recent_notifications_json(const Shared& shared)
{
    std::string out = "[";
    // While locked the result is an empty array, "[]", even if entries are still held.
    if (!shared.locked) {
        bool first = true;
        for (auto it = shared.recent_notifications.rbegin(); it != shared.recent_notifications.rend(); ++it) {
            if (!first)
                out += ',';
            first = false;
            // The page number, data and tag stay out of the JSON. Texts go through write_string,
            // while the numbers are written bare.
            out += "{\"seq\":" + std::to_string(it->seq) + ",\"serviceId\":";
            json::write_string(out, it->service_id);
            out += it->silenced ? ",\"silenced\":true" : ",\"silenced\":false";
            out += ",\"from\":";
            if (it->from)
                json::write_string(out, *it->from);
            else
                out += "null";
            out += ",\"title\":";
            json::write_string(out, it->title);
            out += ",\"body\":";
            json::write_string(out, it->body);
            out += ",\"at\":" + std::to_string(it->at) + "}";
        }
    }
    out += ']';
    return out;
}

void empty_recent_notifications(Shared& shared)
{
    shared.recent_notifications.clear();
    // The live code is dropped together with the list, so emptying leaves neither the texts nor
    // the code behind.
    shared.live_code.reset();
}

// --- what the service views call

void prune_recent_notifications(Shared& shared)
{
    auto& list = shared.recent_notifications;
    // Entries of removed or private services go entirely; the loop below only rewrites those that
    // remain.
    std::erase_if(list, [&](const RecentNotification& e) {
        const Service* service = find_service(shared.state.services, e.service_id);
        return !service || service->is_private;
    });
    for (auto& e : list) {
        const Service* service = find_service(shared.state.services, e.service_id);
        if (service && texts_hidden(shared, *service)) {
            // The stored text itself is overwritten, so showing previews again later does not
            // bring it back.
            e.title = std::string(RECENT_PLACEHOLDER_TITLE);
            e.body.clear();
            e.from.reset();
        }
    }
}

void forget_service_notifications(App& app, const std::string& service_id)
{
    std::vector<std::uint32_t> numbers;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        std::erase_if(shared.recent_notifications,
                      [&](const RecentNotification& e) { return e.service_id == service_id; });
        // A service without a runtime record leaves the number list empty, and its toasts are
        // still removed by group.
        if (auto it = shared.runtimes.find(service_id); it != shared.runtimes.end()) {
            // The numbers are copied out before the list is cleared, because the removal below
            // needs them to forget the click records.
            numbers.assign(it->second.pending_notification_ids.begin(), it->second.pending_notification_ids.end());
            it->second.pending_notification_ids.clear();
            it->second.live_notifications.clear();
            it->second.held_notification.reset();
        }
    }
    // Called after the lock's scope has ended, as the work it starts takes the registry's lock,
    // which is kept apart from the state lock.
    clear_service_toasts(app, service_id, std::move(numbers));
}

} // namespace ombrix
