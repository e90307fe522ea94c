/*
 * Turns a page's request to show or close a notification into work on toasts. Showing first spends
 * the quota of a foreign frame, then trims what the page sent and passes it on as one request.
 * Closing looks up the live entry by tag and page number, erases it under the state lock, and
 * removes the toast on a background thread. Both paths cut the tag with the same function, so a
 * long tag still matches when the page closes it.
 */
#include "bridge/notify_handlers.h"

#include "base/log.h"
#include "bridge/page_notification.h"
#include "bridge/posted_toasts.h"
#include "services/service_runtime.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/shared.h"

#include <fmt/format.h>

#include <algorithm>

namespace ombrix::bridge {

namespace {

// The length of the UTF-8 sequence that starts with this byte; a stray byte counts as one.
std::size_t sequence_length(unsigned char lead)
{
    // The tests run from the highest lead byte down, so the first match decides. Continuation
    // bytes (0x80 to 0xBF) fall through to one, which keeps the caller moving forward on malformed
    // text.
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

void start_page_toast_removal(App& app, const std::string& service_id, std::uint32_t number)
{
    // The id and the number are captured by value because the thread can outlive this call; `app`
    // is captured by reference and has to outlive the thread.
    auto started = start_background_thread("toast removal", [&app, service_id, number] {
        (void)app.system().toasts().remove(std::to_string(number), service_id);
        posted_toasts().forget_numbers({number});
    });
    if (!started)
        log_line(fmt::format("toast removal: {}", started.error()));
}

} // namespace

std::optional<std::string> cut_tag(std::string_view tag)
{
    std::size_t at = 0;
    // Steps over whole sequences, so the cut never lands inside a well-formed character. The `min`
    // stops a sequence that is truncated at the end of the tag from moving `at` past it.
    for (std::size_t n = 0; n < TAG_CHARS && at < tag.size(); ++n)
        at = std::min(tag.size(), at + sequence_length(static_cast<unsigned char>(tag[at])));
    if (at == 0)
        return std::nullopt;
    return std::string(tag.substr(0, at));
}

bool foreign_notify_allowed(ServiceRuntime& record, platform::Clock::Instant now)
{
    auto& window = record.foreign_notify_window;
    // The window is fixed, not sliding: it opens with an accepted call and lasts 60 seconds. With
    // calls at 0, 1 and 2 s the count reaches 3, a call at 59 s is refused, and one at 60 s opens
    // a new window with count 1.
    if (!window.start || now - *window.start >= FOREIGN_NOTIFY_WINDOW) {
        window.start = now;
        window.count = 1;
        return true;
    }
    if (window.count < FOREIGN_NOTIFY_LIMIT) {
        ++window.count;
        return true;
    }
    return false;
}

void handle_notify(App& app, const PageSender& sender, const Notify& msg)
{
    if (sender.foreign) {
        // The guard lives only in this block, so the state lock is free again before the
        // notification is shown.
        auto& shared = app.shared();
        auto guard = shared.lock();
        if (!foreign_notify_allowed(shared.runtime(sender.service_id), app.clock().monotonic()))
            return;
    }
    auto host = sender.foreign ? sender.foreign : away_label(sender.service_url, sender.recorded_url, sender.current_url);
    std::optional<std::string> data;
    // Data goes along only when there is no host label and it fits the size limit; otherwise the
    // notification is still shown, without it.
    if (!host && msg.data && msg.data->size() <= NOTIFY_DATA_BYTES)
        data = msg.data;
    std::optional<std::uint32_t> number;
    // A number at or above the limit is dropped, not refused: the notification appears without a
    // page number.
    if (msg.id && *msg.id < PAGE_NUMBER_LIMIT)
        number = msg.id;
    show_page_notification(app, NotificationRequest{
                                    .service_id = sender.service_id,
                                    .host = std::move(host),
                                    .title = msg.title,
                                    .body = msg.body,
                                    .from_page = true,
                                    .page_number = number,
                                    .data = std::move(data),
                                    .silent = msg.silent,
                                    .tag = cut_tag(msg.tag),
                                });
}

void handle_close_notify(App& app, const PageSender& sender, const CloseNotify& msg)
{
    if (page_away_label(app, sender))
        return;
    auto tag = cut_tag(msg.tag);
    if (!tag)
        return;
    std::optional<std::uint32_t> number;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        auto it = shared.runtimes.find(sender.service_id);
        if (it == shared.runtimes.end())
            return;
        // An entry can hold several page numbers, so closing by one of them takes down the toast
        // they share. The tag has to match as well.
        auto& tags = it->second.live_notifications;
        auto entry = std::ranges::find_if(tags, [&](const LiveNotification& e) {
            return e.tag == tag && std::ranges::find(e.page_numbers, msg.id) != e.page_numbers.end();
        });
        if (entry == tags.end())
            return;
        // Copied before the erase, which invalidates `entry`. Every path that finds no entry has
        // returned by then, so `number` is set when it is dereferenced below.
        number = entry->toast_number;
        tags.erase(entry);
    }
    start_page_toast_removal(app, sender.service_id, *number);
}

} // namespace ombrix::bridge
