/*
 * Decides the permission requests of service pages and holds back the replies that depend on the
 * user. A request is sorted into a group, judged under the state lock and then answered at once or
 * parked under the number of the single pending ask. That number ties the shared state to the
 * parked replies, which stay on the main thread. An answer, a dismissal or a stale ask first takes
 * the ask out under the lock; the event to the chrome and the replies follow once the lock is
 * released.
 */
#include "services/permissions.h"

#include "base/json.h"
#include "base/url.h"
#include "bridge/page_call.h"
#include "services/links.h"
#include "services/popup_gate.h"
#include "services/runtime_records.h"
#include "services/same_site.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/native_strings.h"
#include "shell/shared.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace ombrix {

namespace {

using platform::PermissionKind;

enum class Decision { allow, deny, ask };

// Requests waiting for an ask; only the main thread touches the list.
struct ParkedRequest {
    // The number of the ask this reply waits for. Several entries may carry the same one, as when
    // a page asks for the camera and then the microphone.
    std::uint64_t no = 0;
    platform::PermissionReply reply;
};

// Never destroyed: requests still waiting as the process ends belong to an engine that is already gone.
std::vector<ParkedRequest>& parked_permission_requests()
{
    static auto* parked = new std::vector<ParkedRequest>;
    return *parked;
}

// Camera and microphone share one group, so one setting, one remembered answer and one dismissal
// cover both. A kind without a group never leads to an ask.
std::optional<AskGroup> group_of(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::microphone:
    case PermissionKind::camera: return AskGroup::media;
    case PermissionKind::screen: return AskGroup::screen;
    case PermissionKind::geolocation: return AskGroup::location;
    default: return std::nullopt;
    }
}

// Returns a reference because answer_media writes the user's lasting choice through it.
Permission& setting_of(Service& service, AskGroup group)
{
    switch (group) {
    case AskGroup::screen: return service.screen;
    case AskGroup::location: return service.location;
    case AskGroup::media: break;
    }
    return service.media;
}

// Holds a single key for each group, so a new one-time answer replaces the one before it: after a
// yes for one host and then for another, the first has to ask again.
std::optional<std::string>& remembered(HostAnswers& answers, AskGroup group)
{
    switch (group) {
    case AskGroup::screen: return answers.screen;
    case AskGroup::location: return answers.location;
    case AskGroup::media: break;
    }
    return answers.media;
}

// The flag knows the view and the group but not the host: once an ask is dismissed, a request from
// another host in that view that would need an ask is refused too.
bool& dismissed(HostAnswers& answers, AskGroup group)
{
    switch (group) {
    case AskGroup::screen: return answers.screen_dismissed;
    case AskGroup::location: return answers.location_dismissed;
    case AskGroup::media: break;
    }
    return answers.media_dismissed;
}

bool is_active(const Shared& shared, std::string_view service_id)
{
    return shared.state.active_service && *shared.state.active_service == service_id;
}

// Under the state lock. `shown`: the popup's window is shown, or for the service's own view the main
// window is on screen.
bool view_on_screen(Shared& shared, const std::string& service_id, const std::optional<std::string>& popup, bool shown,
                    AskGroup group)
{
    if (shared.locked)
        return false;
    // A popup with the pending ask counts as shown even when it is not, because the ask raises the
    // main window over it. Otherwise a camera request following the microphone's could not join
    // the ask.
    const auto& pending = shared.media_asks.pending;
    if (popup)
        return shown || (pending && pending->id == service_id && pending->view == popup);
    if (!shown || !is_active(shared, service_id) || shared.put_away_time)
        return false;
    if (!shared.overlay_covered)
        return true;
    // The chrome's prompt covers the page it speaks for: that view still counts as on screen.
    const auto& main_view = shared.media_asks.main_view;
    const auto* record = runtime_entry(shared.runtimes, service_id);
    // The generation must match too, so a prompt raised for an earlier build of the view does not
    // make the present one count as on screen.
    return main_view && record && main_view->service_id == service_id && main_view->generation == record->sleep_generation &&
           main_view->group == group;
}

// Under the state lock.
bool media_ask_still_valid(Shared& shared, const MediaAsk& ask)
{
    if (shared.locked)
        return false;
    const Service* service = find_service(shared.state.services, ask.id);
    if (!service || !service->enabled)
        return false;
    // A different generation means the view that asked has since been replaced, so an answer would
    // reach the wrong page.
    const auto* record = runtime_entry(shared.runtimes, ask.id);
    if (!record || record->sleep_generation != ask.generation || !record->loaded())
        return false;
    // A popup's ask holds whichever service is active; one from the service's own view lapses when
    // another service becomes active.
    return ask.view || is_active(shared, ask.id);
}

// Under the state lock: the pending ask, taken out with its group marked dismissed in the asking view.
std::optional<MediaAsk> take_ask(Shared& shared)
{
    // Moving from an optional leaves it engaged with a moved-from value, so the reset below is
    // what really empties the slot.
    auto ask = std::move(shared.media_asks.pending);
    shared.media_asks.pending.reset();
    shared.media_asks.main_view.reset();
    if (!ask)
        return std::nullopt;
    // A record of another generation is left unmarked, since the dismissal concerned a view that
    // is gone. The empty string is the key of the service's own view in host_answers; popups use
    // their labels.
    if (auto* record = runtime_entry(shared.runtimes, ask->id); record && record->sleep_generation == ask->generation)
        dismissed(record->host_answers[ask->view.value_or(std::string())], ask->group) = true;
    return ask;
}

// Main thread.
void complete_parked(std::uint64_t no, bool allowed)
{
    auto& parked = parked_permission_requests();
    // The replies are moved out first and called once the list is settled: a reply runs engine
    // code, which could bring a new request and change the list while it is being walked.
    std::vector<platform::PermissionReply> replies;
    std::erase_if(parked, [&](ParkedRequest& p) {
        if (p.no != no)
            return false;
        replies.push_back(std::move(p.reply));
        return true;
    });
    for (auto& reply : replies)
        reply(allowed);
}

// The defaults amount to a refusal, so returning an untouched outcome denies the request. `send`
// is filled when the chrome has something new to show: a fresh ask, or a pending one that gained a
// device.
struct MediaOutcome {
    Decision decision = Decision::deny;
    // The ask a waiting request waits for.
    std::uint64_t no = 0;
    std::optional<MediaAsk> send;
    bool location_note = false;
};

MediaOutcome media_decision(Shared& shared, Service& service, ServiceRuntime& record,
                            const std::optional<std::string>& popup, bool shown, const platform::PermissionRequest& request,
                            const Url& page, AskGroup group);

MediaOutcome media_rules(const ViewContext& context, std::optional<std::uint32_t> generation,
                         const platform::PermissionRequest& request, AskGroup group)
{
    App& app = *context.app;
    std::optional<std::string> popup;
    if (context.popup)
        popup = context.view_label;
    // Asked before the state lock is taken, because popup_window_shown takes that lock itself.
    bool shown = popup ? popup_window_shown(app, *popup) : main_window_on_screen(app);
    auto page = parse_url(request.url);
    bool web_page = page && (page->scheme == "http" || page->scheme == "https") && page->has_host();

    MediaOutcome out;
    bool own_site = false;
    auto& shared = app.shared();
    {
        auto guard = shared.lock();
        Service* service = find_service(shared.state.services, context.service_id);
        auto* record = runtime_entry(shared.runtimes, context.service_id);
        own_site = service && same_site(service->url, request.url);
        // A request from an earlier build of the service's view fails the generation test and is
        // refused. A popup brings no generation and passes it.
        bool usable = service && service->enabled && !shared.locked && record && record->loaded() && web_page &&
                      (!generation || *generation == record->sleep_generation);
        if (usable)
            out = media_decision(shared, *service, *record, popup, shown, request, *page, group);
    }
    // The note is for a location refused to a foreign page in the service's own view. A refusal on
    // the service's own site, for example by its setting, stays silent.
    out.location_note = group == AskGroup::location && out.decision == Decision::deny && !popup && !own_site;
    return out;
}

// Under the state lock, for a service that may ask and a page that is a web page.
MediaOutcome media_decision(Shared& shared, Service& service, ServiceRuntime& record,
                            const std::optional<std::string>& popup, bool shown, const platform::PermissionRequest& request,
                            const Url& page, AskGroup group)
{
    MediaOutcome out;
    Permission setting = setting_of(service, group);
    // The answers are copied through find, so a mere request does not create an entry for its
    // view.
    HostAnswers memory;
    if (auto it = record.host_answers.find(popup.value_or(std::string())); it != record.host_answers.end())
        memory = it->second;
    bool off_site = !same_site(service.url, request.url);
    // In a strict case the service's allow setting is not enough: the user is asked, and a yes is
    // remembered in the live record only, leaving the setting alone.
    bool strict = request.frame.has_value() || service.is_private || off_site;
    std::string host(page.host_text());
    // A frame gets its own key: with host "a.example.com" and frame value 7 it is
    // "a.example.com#7", while the top page has the bare host. A yes to one therefore does not
    // cover the other.
    std::string key = request.frame ? fmt::format("{}#{}", host, *request.frame) : host;
    // The order matters. A deny setting beats a remembered yes, and a remembered yes beats
    // strictness. Example: with the setting on allow, a foreign page first gets ask; after a
    // one-time yes its key matches and the next request gets allow.
    Decision decision = setting == Permission::deny          ? Decision::deny
                        : remembered(memory, group) == key   ? Decision::allow
                        : strict                             ? Decision::ask
                        : setting == Permission::allow       ? Decision::allow
                                                             : Decision::ask;
    bool on_screen = view_on_screen(shared, service.id, popup, shown, group);
    auto& pending = shared.media_asks.pending;
    // While an ask is pending, a request that cannot join it is refused, even where the setting
    // says allow.
    if (pending) {
        // One ask at a time: only a request of the same page, view and group joins it.
        if (on_screen && pending->id == service.id && pending->generation == record.sleep_generation &&
            pending->key == key && pending->group == group && pending->view == popup) {
            bool before_camera = pending->camera;
            bool before_mic = pending->mic;
            if (request.kind == PermissionKind::camera)
                pending->camera = true;
            if (request.kind == PermissionKind::microphone)
                pending->mic = true;
            // The version rises only when a device is added. answer_media compares it, so a yes to
            // a prompt that showed just the microphone cannot grant a camera that joined
            // meanwhile.
            if (pending->camera != before_camera || pending->mic != before_mic) {
                ++pending->ver;
                out.send = *pending;
            }
            out.decision = Decision::ask;
            out.no = pending->no;
        }
        return out;
    }
    // Location is refused to frames and foreign pages before any ask is made, whatever the setting
    // or memory says.
    if (group == AskGroup::location && (request.frame || off_site))
        return out;
    // A dismissal blocks only a request that would ask again; being off screen blocks those
    // already allowed as well.
    if ((decision == Decision::ask && dismissed(memory, group)) || !on_screen)
        return out;
    if (decision != Decision::ask) {
        out.decision = decision;
        return out;
    }
    MediaAsk ask;
    // Raised before use, so each ask gets a new number and late answers to an earlier one do not
    // match. The caller treats 0 as no ask.
    ask.no = ++shared.media_asks.counter;
    ask.id = service.id;
    ask.name = service.name;
    ask.camera = request.kind == PermissionKind::camera;
    ask.mic = request.kind == PermissionKind::microphone;
    ask.screen = group == AskGroup::screen;
    ask.location = group == AskGroup::location;
    ask.host = host;
    ask.once = strict;
    ask.key = key;
    ask.view = popup;
    ask.generation = record.sleep_generation;
    ask.group = group;
    // Notes whose page the chrome's prompt will cover, so view_on_screen can still count that
    // view. A popup's ask covers no such page and clears the note.
    if (popup)
        shared.media_asks.main_view.reset();
    else
        shared.media_asks.main_view = MainViewAsk{service.id, record.sleep_generation, group};
    // The state keeps a copy, since the original is moved into the outcome, to be sent once the
    // lock is released.
    pending = ask;
    out.send = std::move(ask);
    out.decision = Decision::ask;
    out.no = pending->no;
    return out;
}

// Clipboard reading and many downloads at once: only the service on screen, on its own site, from its top
// frame; clipboard reading also only just after the person's own input in that view.
bool on_screen_kind_allowed(const ViewContext& context, const platform::PermissionRequest& request)
{
    App& app = *context.app;
    if (request.frame || !main_window_on_screen(app))
        return false;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        const Service* service = find_service(shared.state.services, context.service_id);
        if (!service || !same_site(service->url, request.url) || !is_active(shared, context.service_id))
            return false;
    }
    if (request.kind != PermissionKind::clipboard_read)
        return true;
    // The gesture is looked up by window, and a view may sit in another window than its label
    // suggests. The label, or the main window's for a service's own view, is used only when the
    // view cannot be found.
    std::string window_label = context.popup ? context.view_label : std::string(MAIN_WINDOW_LABEL);
    if (auto view = app.system().webview(context.view_label))
        window_label = view->window_label();
    return fresh_user_gesture(app, context.service_id, window_label);
}

} // namespace

std::string media_ask_json(const MediaAsk& ask)
{
    // Invalid UTF-8 in a name or host is replaced; the default handling would throw while writing
    // the JSON.
    auto text = [](const std::string& s) { return json::Value(s).dump(-1, ' ', false, json::Value::error_handler_t::replace); };
    auto flag = [](bool b) { return b ? "true" : "false"; };
    return fmt::format(R"({{"no":{},"ver":{},"id":{},"name":{},"camera":{},"mic":{},"screen":{},"location":{},"host":{},"once":{}}})",
                       ask.no, ask.ver, text(ask.id), text(ask.name), flag(ask.camera), flag(ask.mic), flag(ask.screen),
                       flag(ask.location), text(ask.host), flag(ask.once));
}

// Each path either calls the reply or parks it under the ask's number, for complete_parked to call
// later.
void on_permission_requested(const ViewContext& context, std::optional<std::uint32_t> generation,
                             const platform::PermissionRequest& request, platform::PermissionReply reply)
{
    App& app = *context.app;
    if (auto group = group_of(request.kind)) {
        auto out = media_rules(context, generation, request, *group);
        if (out.location_note)
            pill_note(app, context.service_id, "location");
        if (out.send) {
            // The chrome shows the prompt in the main window, which a popup may be covering.
            if (out.send->view)
                raise_main_window(app);
            app.emit_to_chrome(ChromeEvent::media, media_ask_json(*out.send));
        }
        if (out.decision != Decision::ask) {
            reply(out.decision == Decision::allow);
            return;
        }
        std::uint64_t no = out.no;
        auto& parked = parked_permission_requests();
        auto waiting = std::ranges::count_if(parked, [&](const ParkedRequest& p) { return p.no == no; });
        // With eight requests already waiting for this ask, the ninth is refused; the ask and the
        // other eight carry on.
        if (no == 0 || static_cast<std::size_t>(waiting) >= MAX_WAITING_REQUESTS) {
            reply(false);
            return;
        }
        parked.push_back({no, std::move(reply)});
        return;
    }
    // Kinds not named here keep this false and are refused.
    bool allowed = false;
    if (request.kind == PermissionKind::clipboard_read || request.kind == PermissionKind::multiple_downloads)
        allowed = on_screen_kind_allowed(context, request);
    reply(allowed);
    if (!allowed && !context.popup) {
        if (request.kind == PermissionKind::clipboard_read)
            pill_note(app, context.service_id, "clipboard");
        else if (request.kind == PermissionKind::midi_sysex)
            pill_note(app, context.service_id, "MIDI");
    }
}

// Only reads: an ask that no longer holds is reported as "null" but stays pending until
// end_stale_media_ask takes it out.
std::string current_media_ask(App& app)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    const auto& pending = shared.media_asks.pending;
    if (!pending || !media_ask_still_valid(shared, *pending))
        return "null";
    return media_ask_json(*pending);
}

bool answer_media(App& app, std::uint64_t no, std::uint32_t ver, std::string_view choice)
{
    std::optional<MediaAsk> taken;
    bool allowed = false;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        auto& pending = shared.media_asks.pending;
        // Both numbers must match and the ask must still hold, or the answer changes nothing. The
        // validity test also guarantees that the record and service looked up below exist, as the
        // lock is held throughout.
        if (pending && pending->no == no && pending->ver == ver && media_ask_still_valid(shared, *pending)) {
            bool once = pending->once;
            // On an ask marked once, "allow" means the same as "once": the key goes into the live
            // record and the saved setting is untouched.
            if (choice == "once" || (choice == "allow" && once)) {
                // An answer is no dismissal: the ask leaves as it is, and the chrome's panel over the page
                // still counts for that view until it goes.
                taken = std::exchange(pending, std::nullopt);
                auto* record = runtime_entry(shared.runtimes, taken->id);
                remembered(record->host_answers[taken->view.value_or(std::string())], taken->group) = taken->key;
                allowed = true;
            } else if ((choice == "allow" || choice == "deny") && !once) {
                // A lasting answer changes the service's setting for the whole group, so a yes to
                // the microphone allows the camera too.
                taken = std::exchange(pending, std::nullopt);
                Service* service = find_service(shared.state.services, taken->id);
                setting_of(*service, taken->group) = choice == "allow" ? Permission::allow : Permission::deny;
                shared.request_save();
                allowed = choice == "allow";
            } else {
                // This also takes in "deny" on an ask marked once: the setting stays, but the view
                // is not asked again for that group while the record keeps the mark.
                taken = take_ask(shared);
            }
        }
    }
    if (taken) {
        end_media_ask(app, taken->no, allowed);
        if (taken->view) {
            if (auto view = app.system().webview(*taken->view); view && view->alive()) {
                // Clears the popup's unfocused mark, which would make popup_window_shown report
                // false, before handing back the focus the prompt took.
                forget_unfocused_popup(*taken->view);
                if (auto window = app.system().window(view->window_label()))
                    (void)window->set_focus();
            }
        }
    }
    // Runs even when the answer did not match, so an ask that has lapsed does not linger and block
    // new ones.
    end_stale_media_ask(app);
    return taken.has_value();
}

bool popup_window_shown(App& app, const std::string& label)
{
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        if (shared.locked)
            return false;
    }
    auto unfocused = unfocused_popups();
    if (std::ranges::find(unfocused, label) != unfocused.end())
        return false;
    auto view = app.system().webview(label);
    if (!view || !view->alive())
        return false;
    auto window = app.system().window(view->window_label());
    if (!window)
        return false;
    auto visible = window->is_visible();
    auto minimised = window->is_minimized();
    // Both queries can fail, and a failed one counts as not shown.
    return visible && *visible && minimised && !*minimised;
}

void end_media_ask(App& app, std::uint64_t no, bool allowed)
{
    app.emit_to_chrome(ChromeEvent::media_end, std::to_string(no));
    // The list of waiting replies belongs to the main thread, so from any other thread the replies
    // are posted there.
    if (app.loop().on_main_thread())
        complete_parked(no, allowed);
    else
        (void)app.loop().post([no, allowed] { complete_parked(no, allowed); });
}

void pill_note(App& app, const std::string& service_id, std::string_view kind)
{
    bool shown = main_window_on_screen(app);
    bool recorded = false;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        auto* record = runtime_entry(shared.runtimes, service_id);
        // A note that cannot be seen, with the toolbar off or the page off screen, is not
        // recorded, so a later refusal can still show it.
        if (shared.state.settings.nav_bar && record &&
            view_on_screen(shared, service_id, std::nullopt, shown, AskGroup::media) &&
            std::ranges::find(record->notes_shown, kind) == record->notes_shown.end()) {
            record->notes_shown.emplace_back(kind);
            recorded = true;
        }
    }
    if (!recorded)
        return;
    std::string what = tr(fmt::format("pill.kind.{}", kind));
    json::Value note{{"note", tr("pill.note", NamedValue{"what", what})}};
    page_call(app, fmt::format("svc-{}", service_id), PageFunction::pill, json::Value::array({note}));
}

// --- what the other areas call

std::optional<std::uint64_t> take_media_ask(Shared& shared)
{
    auto ask = take_ask(shared);
    if (!ask)
        return std::nullopt;
    return ask->no;
}

void emit_media_end(App& app, std::uint64_t ask)
{
    end_media_ask(app, ask, false);
}

std::optional<std::uint64_t> take_view_media_ask(Shared& shared, const std::string& service_id,
                                                 const std::optional<std::string>& popup_label)
{
    const auto& pending = shared.media_asks.pending;
    // An empty label equals only an empty one, so closing a popup leaves an ask from the service's
    // own view alone, and the reverse.
    if (!pending || pending->id != service_id || pending->view != popup_label)
        return std::nullopt;
    return take_media_ask(shared);
}

void end_stale_media_ask(App& app)
{
    std::optional<MediaAsk> ask;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        if (shared.media_asks.pending && !media_ask_still_valid(shared, *shared.media_asks.pending))
            ask = take_ask(shared);
    }
    if (ask)
        end_media_ask(app, ask->no, false);
}

} // namespace ombrix
