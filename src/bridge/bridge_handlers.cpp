/*
 * Carries out the messages that service pages send. A handler checks the message, changes the
 * shared state inside a short block that holds the state lock, and tells the chrome, the pill or
 * the status sender after that block has ended. The store, take and accept functions hold the
 * rules for those changes; they take the current time as an argument where they need it and rely
 * on the caller's lock. The icon, unread, capability and dark theme handlers first drop messages
 * from a page that page_away_label finds away from its service's site.
 */
#include "bridge/bridge_handlers.h"

#include "base/json.h"
#include "base/log.h"
#include "base/page_address.h"
#include "bridge/intake_rules.h"
#include "bridge/page_call.h"
#include "services/housekeeping.h"
#include "services/page_events.h"
#include "services/pill.h"
#include "services/runtime_records.h"
#include "services/same_site.h"
#include "services/status_sender.h"
#include "services/wake.h"
#include "shell/app.h"
#include "state/catalogue.h"
#include "state/value_rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

namespace ombrix::bridge {

namespace {

// 0 unknown, 1 absent, 2 present.
std::atomic<int> g_passkey_support{0};

bool base64_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
}

// Null for an unknown or hibernated service, so that a late message changes nothing in a sleeping
// one. The pointer leads into the shared runtimes: use it only while the state lock is held.
ServiceRuntime* awake_record(Shared& shared, std::string_view service_id)
{
    auto* record = runtime_entry(shared.runtimes, service_id);
    return record && record->status != ViewState::hibernated ? record : nullptr;
}

std::string trim_selector(std::string_view text)
{
    constexpr std::string_view SPACE = " \t\n\r\f\v";
    auto first = text.find_first_not_of(SPACE);
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(SPACE);
    return std::string(text.substr(first, last - first + 1));
}

// Returns a copy of the address, since the service may change or go once the lock is released.
std::optional<std::string> service_url_of(App& app, const std::string& service_id)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    const Service* service = find_service(shared.state.services, service_id);
    return service ? std::optional<std::string>(service->url) : std::nullopt;
}

} // namespace

std::optional<std::string> current_page_address(App& app, const std::string& label)
{
    auto answer = on_main(app, [&app, label]() -> std::optional<std::string> {
        auto view = app.system().webview(label);
        if (!view)
            return std::nullopt;
        auto url = view->url();
        return url ? std::optional<std::string>(*url) : std::nullopt;
    });
    // No answer from the main thread, a missing view and an unreadable address all end as none.
    return answer ? *answer : std::nullopt;
}

std::optional<std::string> away_label(std::string_view service_url, const std::optional<std::string>& recorded_url,
                                      const std::optional<std::string>& current_url)
{
    // A missing address or one on the service's site is passed over; the first other one gives the
    // label. With the recorded address on the site and the current one elsewhere, the label is the
    // current one's host.
    for (const auto* candidate : {&recorded_url, &current_url}) {
        if (!*candidate || same_site(service_url, **candidate))
            continue;
        auto parsed = parse_url_unblob(**candidate);
        if (parsed && parsed->has_host() && !parsed->host_text().empty())
            return std::string(parsed->host_text());
        return std::string(NO_ADDRESS_LABEL);
    }
    return std::nullopt;
}

std::optional<std::string> page_away_label(App& app, const PageSender& sender)
{
    std::string service_url;
    std::optional<std::string> recorded;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        if (const Service* service = find_service(shared.state.services, sender.service_id))
            service_url = service->url;
        if (auto it = shared.page_addresses.find(sender.label); it != shared.page_addresses.end())
            recorded = it->second;
    }
    // The state lock is released before this call, which waits for the main thread. Handlers that
    // run there take the same lock, so holding it here could leave both waiting.
    return away_label(service_url, recorded, current_page_address(app, sender.label));
}

bool is_png_data_url(std::string_view text)
{
    // The limit is for the whole address, prefix included, and is checked before the characters
    // are scanned.
    if (text.size() <= PNG_DATA_PREFIX.size() || text.size() > MAX_FAVICON_BYTES || !text.starts_with(PNG_DATA_PREFIX))
        return false;
    return std::ranges::all_of(text.substr(PNG_DATA_PREFIX.size()), base64_char);
}

bool store_favicon(Shared& shared, std::string_view service_id, const std::string& url, platform::Clock::Instant now)
{
    auto* record = awake_record(shared, service_id);
    // An unchanged icon returns before the time is touched, so repeating it doesn't delay the next
    // real change.
    if (!record || record->favicon == url)
        return false;
    // After an icon stored at 10.0 s, a different one at 10.4 s is dropped and one at 11.0 s is
    // stored. A time before the last store is refused as well.
    if (record->favicon_time && (now < *record->favicon_time || now - *record->favicon_time < FAVICON_SPACING))
        return false;
    record->favicon_time = now;
    record->favicon = url;
    return true;
}

bool store_page_unread(Shared& shared, std::string_view service_id, std::optional<std::uint32_t> n)
{
    auto* record = awake_record(shared, service_id);
    if (!record)
        return false;
    // Without a number the page's count is cleared, which is different from a count of 0.
    record->page_count = n ? std::optional(std::min(*n, MAX_PAGE_UNREAD)) : std::nullopt;
    return refresh_unread(*record, record->attention).has_value();
}

bool take_pick_answer(Shared& shared, std::string_view service_id, platform::Clock::Instant now)
{
    auto& pick = shared.pending_pick;
    if (!pick)
        return false;
    // An answer from another service leaves a running pick alone and only clears one whose
    // deadline has passed.
    if (pick->service_id != service_id) {
        if (now >= pick->deadline)
            pick.reset();
        return false;
    }
    // Read the deadline before the reset, which destroys it. An answer exactly at the deadline is
    // late, and a second answer finds no pick.
    bool in_time = now < pick->deadline;
    pick.reset();
    return in_time;
}

std::optional<PillAction> pill_action(std::string_view text)
{
    if (text == "hello")
        return PillAction::hello;
    if (text == "home")
        return PillAction::home;
    if (text == "downloads")
        return PillAction::downloads;
    if (text == "browser")
        return PillAction::browser;
    return std::nullopt;
}

// Home and downloads share one slot and its 300 ms: downloads 200 ms after home is refused. Hello
// and browser have slots of their own, so they don't hold up the others.
PillAccepted accept_pill_action(ServiceRuntime& record, PillAction action, bool on_screen, platform::Clock::Instant now)
{
    PillSlot slot = PillSlot::home;
    std::chrono::milliseconds gap = PILL_MOVE_SPACING;
    if (action == PillAction::hello) {
        slot = PillSlot::hello;
        gap = PILL_HELLO_SPACING;
    } else if (action == PillAction::browser) {
        slot = PillSlot::browser;
        gap = PILL_BROWSER_SPACING;
    }
    auto& last = record.pill_action_times[static_cast<std::size_t>(slot)];
    // A refused action leaves the slot's time as it was, so steady clicking can't extend the wait:
    // of clicks at 0, 200 and 400 ms, the first and last are accepted.
    if (last && now >= *last && now - *last < gap)
        return {};
    last = now;
    PillAccepted accepted{true, false};
    // The flag is set only by a hello on screen, so one sent from the background leaves the
    // introduction for later.
    if (action == PillAction::hello && on_screen)
        accepted.intro = !std::exchange(record.hello, true);
    return accepted;
}

std::string script_error_name(std::string_view name)
{
    // The name comes from the page and goes into the log, so anything but letters, such as a line
    // break, turns the whole name into "Error".
    bool letters = !name.empty() && name.size() <= MAX_SCRIPT_ERROR_NAME &&
                   std::ranges::all_of(name, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
    return letters ? std::string(name) : std::string("Error");
}

std::optional<bool> passkey_support()
{
    int value = g_passkey_support.load();
    if (value == 0)
        return std::nullopt;
    return value == 2;
}

void set_passkey_support(std::optional<bool> present)
{
    // Keep these numbers in step with passkey_support(), which reads 0 as none and 2 as present.
    g_passkey_support.store(!present ? 0 : *present ? 2 : 1);
}

void handle_favicon(App& app, const PageSender& sender, const Favicon& msg)
{
    // This check takes the state lock itself and waits for the main thread, so it comes before the
    // lock below.
    if (page_away_label(app, sender) || !is_png_data_url(msg.url))
        return;
    bool stored = false;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        stored = store_favicon(shared, sender.service_id, msg.url, app.clock().monotonic());
    }
    if (!stored)
        return;
    mark_icon_cache_dirty(app);
    emit_status_throttled(app, sender.service_id);
}

void handle_picked(App& app, const PageSender& sender, const Picked& msg)
{
    bool accepted = false;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        accepted = take_pick_answer(shared, sender.service_id, app.clock().monotonic());
    }
    if (!accepted)
        return;
    std::optional<std::string> selector;
    if (msg.selector) {
        std::string trimmed = trim_selector(*msg.selector);
        // The pick is already used up at this point, so a refused selector doesn't stop the event:
        // the chrome gets null as the selector and learns that the pick is over.
        if (is_active_service(app, sender.service_id) && !page_away_label(app, sender) &&
            valid_unread_selector(trimmed))
            selector = std::move(trimmed);
    }
    json::Value payload{{"id", sender.service_id}, {"selector", selector ? json::Value(*selector) : json::Value()}};
    app.emit_to_chrome(ChromeEvent::unread_picked, json::to_text(payload));
}

void handle_unread(App& app, const PageSender& sender, const Unread& msg)
{
    if (page_away_label(app, sender))
        return;
    bool changed = false;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        changed = store_page_unread(shared, sender.service_id, msg.n);
    }
    if (changed)
        emit_status_throttled(app, sender.service_id);
}

void handle_pill(App& app, const PageSender& sender, const Pill& msg)
{
    auto action = pill_action(msg.action);
    if (!action)
        return;
    // Read before the lock is taken, then used both for the introduction and for the actions below
    // that need the service on screen.
    bool on_screen = is_active_service(app, sender.service_id);
    PillAccepted accepted;
    bool no_calls = false;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        auto* record = awake_record(shared, sender.service_id);
        if (!record)
            return;
        // The slot's time is taken before the action's own conditions are checked, so a home click
        // from the background still uses up its 300 ms.
        accepted = accept_pill_action(*record, *action, on_screen, app.clock().monotonic());
        no_calls = record->no_calls;
    }
    if (!accepted.accepted)
        return;
    switch (*action) {
    case PillAction::hello:
        update_pill(app, sender.service_id, false, accepted.intro);
        push_page_keys(app, sender.label);
        return;
    case PillAction::home:
        if (!on_screen)
            return;
        // The task runs later on the loop: it owns a copy of the address and asks whether the view
        // is still alive, as it may have closed by then.
        if (auto home = service_url_of(app, sender.service_id); home && parse_url(*home))
            if (auto view = service_webview(app, sender.service_id))
                (void)app.loop().post([view, address = *home] {
                    if (view->alive())
                        (void)view->navigate(address);
                });
        return;
    case PillAction::browser:
        // no_calls is what handle_caps last stored, so this action works only for a service whose
        // page was found unable to hold its calls.
        if (on_screen && no_calls)
            (void)open_page_in_browser(app, sender.service_id);
        return;
    case PillAction::downloads:
        if (on_screen)
            app.emit_to_chrome(ChromeEvent::navigate, json::to_text(json::Value{{"kind", "downloads"}}));
        return;
    }
}

void handle_caps(App& app, const PageSender& sender, const Caps& msg)
{
    if (page_away_label(app, sender))
        return;
    // A message without this field leaves the last known answer in place. The value is one for the
    // whole process, not one per service.
    if (msg.pk)
        set_passkey_support(*msg.pk);
    bool changed = false;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        const Service* service = find_service(shared.state.services, sender.service_id);
        auto* record = runtime_entry(shared.runtimes, sender.service_id);
        if (service && record) {
            // A service made for calls whose engine cannot hold them offers its page in the browser instead.
            bool no_calls = !msg.rtc && catalogue_has_calls(service->recipe_id);
            // The exchange stores the new value and compares the old one, so the pill is updated
            // only when the value flips and not for each repeated message.
            changed = std::exchange(record->no_calls, no_calls) != no_calls;
        }
    }
    if (changed)
        update_pill(app, sender.service_id, false, false);
}

void handle_own_dark(App& app, const PageSender& sender, const OwnDark& msg)
{
    if (page_away_label(app, sender))
        return;
    app.emit_to_chrome(ChromeEvent::own_dark, json::to_text(json::Value{{"id", sender.service_id}, {"on", msg.on}}));
}

void handle_selection(App& app, const PageSender& sender, const Selection& msg)
{
    // Starts as private so that a service that is no longer found gets an empty selection, just as
    // a private one does.
    bool is_private = true;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        if (const Service* service = find_service(shared.state.services, sender.service_id))
            is_private = service->is_private;
    }
    set_page_selection(sender.service_id, is_private ? std::string_view() : std::string_view(msg.text));
}

void handle_script_error(App& app, const PageSender& sender, const ScriptError& msg)
{
    // The key contains the label, so each view has its own allowance and one noisy page doesn't
    // silence the errors of another.
    if (!refusal_log_keys().allow("script " + sender.label, app.clock().monotonic()))
        return;
    log_line(fmt::format("user script: {} in {}", script_error_name(msg.name), sender.label));
}

} // namespace ombrix::bridge
