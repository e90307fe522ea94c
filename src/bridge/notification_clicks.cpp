/*
 * Carries a click on a toast or a recent entry to the page behind it. on_notification_action
 * checks the raw action and posts open_from_toast to the main loop, which raises the window and
 * asks the chrome to show the service. A background thread then polls the shared state until the
 * service is on screen, so the loop stays free meanwhile. From there a page number becomes a click
 * call into the page, and notification data becomes a navigation posted back to the loop.
 */
#include "bridge/notification_clicks.h"

#include "base/json.h"
#include "base/log.h"
#include "base/url.h"
#include "bridge/page_call.h"
#include "bridge/page_notification.h"
#include "services/same_site.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/shared.h"
#include "state/service.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

namespace ombrix {

namespace {

constexpr std::string_view SERVICE_LABEL_PREFIX = "svc-";
constexpr auto LINK_KEYS = std::to_array<std::string_view>({"url", "link", "href"});

// Has its own mutex, apart from the state lock. Holds one mark per service at most, because
// note_click_mark removes the old one before adding.
struct ClickMarks {
    std::mutex mutex;
    std::vector<std::pair<std::string, platform::Clock::Instant>> marks;
};

ClickMarks& click_marks()
{
    static ClickMarks marks;
    return marks;
}

// Under the state lock.
bool on_screen(const Shared& shared, std::string_view service_id)
{
    // An active service under a covering overlay does not count as on screen.
    return shared.state.active_service && *shared.state.active_service == service_id && !shared.overlay_covered;
}

// `gone` ends the wait at once, while `not_yet` means that all attempts were used up.
enum class Wait { gone, on_screen, not_yet };

// Waits for the service to come on screen, `each` reading what it needs under the same hold.
template <class F>
Wait wait_on_screen(App& app, const std::string& service_id, F each)
{
    // 40 attempts with 50 ms after each give the service about two seconds to appear.
    for (int attempt = 0; attempt < CLICK_ATTEMPTS; ++attempt) {
        {
            auto& shared = app.shared();
            // Held for the inner block only. Sleeping with the lock held would keep other threads
            // from making the very change this waits for.
            auto guard = shared.lock();
            if (!service_is_live(shared, service_id))
                return Wait::gone;
            // Runs at every attempt and before the screen check, so on success the caller has
            // values read under the same hold that found the service on screen.
            each(shared);
            if (on_screen(shared, service_id))
                return Wait::on_screen;
        }
        app.clock().sleep_for(CLICK_ATTEMPT_GAP);
    }
    return Wait::not_yet;
}

void deliver_notification_click(App& app, const std::string& service_id, std::uint32_t page_number)
{
    if (wait_on_screen(app, service_id, [](Shared&) {}) != Wait::on_screen)
        return;
    // The lock was released after the wait, so the view may be gone again by now.
    if (!service_webview(app, service_id))
        return;
    // Noted before the page gets its click, since the page may ask for a window while handling it
    // and the mark must be there by then.
    note_click_mark(service_id, app.clock().monotonic());
    page_call(app, std::string(SERVICE_LABEL_PREFIX) + service_id, PageFunction::click, json::Value::array({page_number}));
}

void open_notification_link(App& app, const std::string& service_id, const std::string& data)
{
    std::string service_url;
    auto waited = wait_on_screen(app, service_id, [&](Shared& shared) {
        if (const Service* service = find_service(shared.state.services, service_id))
            service_url = service->url;
    });
    if (waited != Wait::on_screen)
        return;
    // Judged only after the wait, against the service address read in the last hold, so an address
    // changed in the meantime is the one that counts.
    auto link = notification_data_link(data, service_url);
    auto view = service_webview(app, service_id);
    if (!link || !view)
        return;
    (void)app.loop().post([view, address = *link] {
        // The view can close between the post and this run on the loop.
        if (view->alive())
            (void)view->navigate(address);
    });
}

// Gives the text back exactly as it came, not rebuilt from the parsed address; the parsed form
// serves only for the checks on scheme and credentials.
std::optional<std::string> link_of(const json::Value& value, std::string_view service_url)
{
    if (!value.is_string())
        return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() > NOTIFICATION_LINK_BYTES)
        return std::nullopt;
    auto url = parse_url(text);
    if (!url || (url->scheme != "http" && url->scheme != "https") || url->has_credentials())
        return std::nullopt;
    if (!same_site(service_url, text))
        return std::nullopt;
    return text;
}

// A thread that cannot start costs the user this one click: the failure is logged and nothing is
// tried again.
void start_click_thread(std::string name, std::function<void()> body)
{
    if (auto started = start_background_thread(std::move(name), std::move(body)); !started)
        log_line(fmt::format("notification click: {}", started.error()));
}

} // namespace

bool service_is_live(const Shared& shared, std::string_view service_id)
{
    if (shared.locked)
        return false;
    const Service* service = find_service(shared.state.services, service_id);
    if (!service || !service->enabled)
        return false;
    // A service may be enabled and still have no view, either because it has no runtime entry or
    // because it is hibernated.
    auto it = shared.runtimes.find(service_id);
    return it != shared.runtimes.end() && it->second.status != ViewState::hibernated;
}

std::optional<std::string> notification_data_link(std::string_view data, std::string_view service_url)
{
    // Comes before the parsing, so the work done on page data stays bounded.
    if (data.size() > NOTIFICATION_LINK_BYTES)
        return std::nullopt;
    auto value = json::parse(data);
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return link_of(*value, service_url);
    if (!value->is_object())
        return std::nullopt;
    for (auto key : LINK_KEYS) {
        auto it = value->find(std::string(key));
        if (it == value->end())
            continue;
        if (auto link = link_of(*it, service_url))
            return link;
    }
    return std::nullopt;
}

// Takes its strings by value and moves them into the posted task, which runs after the caller has
// returned. The app is captured by reference and must outlive the task.
void open_from_toast_later(App& app, std::string service_id, std::optional<std::uint32_t> page_number,
                           std::optional<std::string> data)
{
    (void)app.loop().post([&app, service_id = std::move(service_id), page_number, data = std::move(data)] {
        open_from_toast(app, service_id, page_number, data);
    });
}

void open_from_toast(App& app, const std::string& service_id, std::optional<std::uint32_t> page_number,
                     const std::optional<std::string>& data)
{
    raise_main_window(app);
    std::string payload = R"({"kind":"service","id":)";
    json::write_string(payload, service_id);
    payload += '}';
    app.emit_to_chrome(ChromeEvent::navigate, std::move(payload));
    // The page's own notification object goes first; when both are given, the data is not used.
    if (page_number)
        click_page_notification_later(app, service_id, *page_number);
    else if (data)
        open_notification_link_later(app, service_id, *data);
}

void click_page_notification_later(App& app, const std::string& service_id, std::uint32_t page_number)
{
    if (page_number >= PAGE_NUMBER_LIMIT)
        return;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        // Spares a thread for a service that is already gone. The wait checks again at each
        // attempt, as this answer can be outdated once the lock is released.
        if (!service_is_live(shared, service_id))
            return;
    }
    start_click_thread("notification click",
                       [&app, service_id, page_number] { deliver_notification_click(app, service_id, page_number); });
}

void open_notification_link_later(App& app, const std::string& service_id, std::string data)
{
    start_click_thread("notification link",
                       [&app, service_id, data = std::move(data)] { open_notification_link(app, service_id, data); });
}

void note_click_mark(const std::string& service_id, platform::Clock::Instant now)
{
    auto& marks = click_marks();
    std::lock_guard lock(marks.mutex);
    std::erase_if(marks.marks, [&](const auto& m) { return m.first == service_id; });
    marks.marks.emplace_back(service_id, now);
}

bool take_click_mark(std::string_view service_id, platform::Clock::Instant now)
{
    auto& marks = click_marks();
    std::lock_guard lock(marks.mutex);
    auto it = std::ranges::find_if(marks.marks, [&](const auto& m) { return m.first == service_id; });
    if (it == marks.marks.end())
        return false;
    // Strictly less: 1999 ms after the click still counts, exactly 2 s does not.
    const bool fresh = now - it->second < CLICK_TRUST;
    // Erased even when too old, so a stale mark does not linger.
    marks.marks.erase(it);
    return fresh;
}

void recent_notification_click(App& app, std::uint64_t seq)
{
    std::string service_id;
    std::optional<std::uint32_t> page_number;
    std::optional<std::string> data;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        if (shared.locked)
            return;
        auto& list = shared.recent_notifications;
        auto it = std::ranges::find_if(list, [&](const RecentNotification& e) { return e.seq == seq; });
        if (it == list.end())
            return;
        // Copied out because the entry may be used only under the lock, which has to be released
        // before click_page_notification_later takes it again.
        service_id = it->service_id;
        page_number = it->page_number;
        data = it->data;
    }
    if (page_number)
        click_page_notification_later(app, service_id, *page_number);
    else if (data)
        open_notification_link_later(app, service_id, std::move(*data));
}

void on_notification_action(App& app, std::string_view action_id, std::string_view extra_json)
{
    if (action_id != "tap")
        return;
    auto extra = json::parse(extra_json);
    if (!extra || !extra->is_object())
        return;
    auto service = extra->find("service");
    if (service == extra->end() || !service->is_string())
        return;
    std::optional<std::uint32_t> page_number;
    // Checked as 64 bits before narrowing: 4294967296 would otherwise turn into page number 0. A
    // negative, fractional or too large number counts as absent, and the data is used instead if
    // there is any.
    if (auto click = extra->find("click"); click != extra->end() && click->is_number_unsigned() &&
                                           click->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max())
        page_number = static_cast<std::uint32_t>(click->get<std::uint64_t>());
    std::optional<std::string> data;
    if (auto d = extra->find("data"); d != extra->end() && d->is_string())
        data = d->get<std::string>();
    open_from_toast_later(app, service->get<std::string>(), page_number, std::move(data));
}

} // namespace ombrix
