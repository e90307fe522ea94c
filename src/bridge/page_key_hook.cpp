/*
 * Decides for a key press in the chrome, a service page or a popup whether the application handles
 * it, the web engine is kept from it, or it passes. The hook is registered per view, with a
 * context read from the view's label. on_accelerator_key names the key, resolves the combination,
 * gathers reasons to keep it and picks an action. It then answers in a fixed order: page full
 * screen, find, action, keep, pass. An earlier answer hides the later ones, so the order matters.
 */
#include "bridge/page_key_hook.h"

#include "base/log.h"
#include "bridge/find_in_page.h"
#include "bridge/page_shortcuts.h"
#include "services/runtime_records.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/native_strings.h"
#include "shell/shared.h"

#include <fmt/format.h>

#include <array>

namespace ombrix {

namespace {

using platform::KeyAnswer;
using platform::KeyKind;
using platform::KeyPress;

bool is_down(KeyKind kind)
{
    return kind == KeyKind::key_down || kind == KeyKind::system_key_down;
}

bool is_function_key(std::optional<std::string_view> name)
{
    if (!name || name->size() < 2 || name->size() > 3 || (*name)[0] != 'F')
        return false;
    int n = 0;
    for (char c : name->substr(1)) {
        if (c < '0' || c > '9')
            return false;
        // Builds the number digit by digit: F12 gives 1, then 12. F0 and F13 have the right form
        // but fall outside the range.
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 12;
}

// The Windows virtual-key number of a named key without a letter, digit or function-key form.
int virtual_key_of(std::string_view name)
{
    static constexpr auto KEYS = std::to_array<std::pair<std::string_view, int>>({
        {"Tab", 9}, {"PageUp", 33}, {"PageDown", 34}, {"Numpad0", 96}, {"NumpadAdd", 107},
        {"NumpadSubtract", 109}, {"Equal", 187}, {"Comma", 188}, {"Minus", 189}, {"Slash", 191},
        {"Backquote", 192}, {"BracketLeft", 219}, {"Backslash", 220}, {"BracketRight", 221},
    });
    for (auto [key, vk] : KEYS)
        if (key == name)
            return vk;
    return 0;
}

// With Ctrl and Shift held, KeyM gives ctrl+shift+m and Digit7 gives ctrl+shift+7. A key without a
// name ends in vk0.
std::string key_description(const KeyPress& key, std::optional<std::string_view> name)
{
    std::string text;
    if (key.ctrl)
        text += "ctrl+";
    if (key.alt)
        text += "alt+";
    if (key.shift)
        text += "shift+";
    if (name && name->size() == 6 && name->starts_with("Digit"))
        return text + (*name)[5];
    if (name && name->size() == 4 && name->starts_with("Key"))
        return text + char((*name)[3] - 'A' + 'a');
    if (is_function_key(name))
        return text + "f" + std::string(name->substr(1));
    return text + "vk" + std::to_string(name ? virtual_key_of(*name) : 0);
}

std::string_view action_word(std::string_view action)
{
    if (action == "f11")
        return "fullscreen";
    if (action == "mod+shift+m")
        return "mute";
    if (action == "mod+shift+d")
        return "dnd";
    return "put-away";
}

void emit_shortcut(App& app, std::string_view combo)
{
    std::string payload;
    json::write_string(payload, combo);
    app.emit_to_chrome(ChromeEvent::shortcut, std::move(payload));
}

void note_devtools_opened(App& app, const std::string& service_id)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    if (auto* record = runtime_entry(shared.runtimes, service_id))
        record->devtools_opened = true;
}

// Lets the caller leave out presses of a modifier alone. Codes 29 and 56 count with or without the
// extended flag, 42 and 54 only without it, 91 and 92 only with it.
bool is_modifier_key(const KeyPress& key)
{
    if (!key.extended && (key.scan_code == 29 || key.scan_code == 42 || key.scan_code == 54 || key.scan_code == 56))
        return true;
    if (key.extended && (key.scan_code == 29 || key.scan_code == 56))
        return true;
    return key.extended && (key.scan_code == 91 || key.scan_code == 92);
}

} // namespace

std::optional<KeyContext> key_context_of(std::string_view label)
{
    if (label == CHROME_LABEL)
        return KeyContext{};
    if (label.starts_with("svc-") && label.size() > 4)
        return KeyContext{std::string(label.substr(4)), false};
    if (label.starts_with("popup-")) {
        auto rest = label.substr(6);
        // The last dash ends the id, so an id may hold dashes itself: popup-a-b-3 gives a-b. With
        // nothing before that dash there is no id and the label is refused.
        auto dash = rest.rfind('-');
        if (dash != std::string_view::npos && dash > 0)
            return KeyContext{std::string(rest.substr(0, dash)), true};
    }
    return std::nullopt;
}

// Says whether Ctrl+Shift+M or Ctrl+Shift+D stays with a page that is capturing. Press and release
// get the same answer, but only the first press posts the notice, until expire_frame_reports
// clears the mark at the end of the capture.
bool call_keeps_key(App& app, const std::string& service_id, std::string_view own_action, bool key_down)
{
    if (own_action != "mod+shift+m" && own_action != "mod+shift+d")
        return false;
    bool stays = false;
    std::optional<std::string> name;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        auto* record = runtime_entry(shared.runtimes, service_id);
        stays = record && record->capturing;
        if (stays && key_down && !record->call_keys_noticed) {
            record->call_keys_noticed = true;
            if (const Service* service = find_service(shared.state.services, service_id))
                name = service->name;
        }
    }
    if (name) {
        bool mute = own_action == "mod+shift+m";
        app.post_notice(fmt::format("{} went to {}’s call. {} is in the tray menu.",
                                    mute ? "Ctrl+Shift+M" : "Ctrl+Shift+D", *name, tr(mute ? "trayMute" : "trayDnd")));
    }
    return stays;
}

KeyAnswer on_accelerator_key(App& app, const KeyContext& context, platform::WebView& view, const KeyPress& key)
{
    const bool ctrl = key.ctrl, shift = key.shift, alt = key.alt, windows = key.super;
    const bool service_view = context.service_id && !context.popup;
    const bool down = is_down(key.kind);
    // Leaves out repeats of a held key and system key presses, so holding a key does not trigger
    // its action again.
    const bool first_down = key.kind == KeyKind::key_down && !key.was_down;

    std::optional<std::string_view> name;
    // Ctrl with right Alt and no right Ctrl is how Windows reports AltGr, which types characters.
    // The name then stays empty, so none of the combinations below can match.
    if (!(ctrl && alt && key.right_alt && !key.right_ctrl))
        name = bridge::key_name(key.scan_code, key.extended);
    const bool fkey = is_function_key(name);
    auto is = [&name](std::string_view n) { return name && *name == n; };

    std::optional<std::string> typed;
    if (!windows && name && (ctrl || alt || fkey))
        typed = bridge::shortcut_from_key(*name, ctrl, shift, alt);
    std::optional<std::string> bound = typed ? resolve_combo(app, *typed) : std::nullopt;
    const bool rebound = bound && bound != typed;

    const bool find_next_key =
        !context.popup && !rebound && !alt && !windows && ((ctrl && is("KeyG")) || (!ctrl && is("F3")));
    // In a page, find has to be open for that very service; for the chrome an open find of any
    // service is enough.
    bool find_here = false;
    if (auto open = find_open_service().get())
        find_here = !context.service_id || *open == *context.service_id;

    enum class FindKey { open_here, find_key, other };
    FindKey find_key = FindKey::other;
    if (!context.popup && !windows) {
        // A press bound to find goes to the chrome when find is open for this page. Ctrl+F that
        // has been given another meaning, or none, still counts as a find key, so that it is kept
        // from the engine.
        if (bound == "mod+f")
            find_key = context.service_id && find_here ? FindKey::open_here : FindKey::find_key;
        else if (typed == "mod+f")
            find_key = FindKey::find_key;
    }

    bool keep = false;
    if (!context.popup) {
        keep = (ctrl && is("Tab")) || (ctrl && !alt && (is("KeyP") || is("KeyR"))) ||
               (ctrl && !alt && !shift && (is("Comma") || is("BracketLeft") || is("BracketRight"))) || rebound ||
               find_key != FindKey::other || find_next_key;
    }
    bool f11 = is("F11") && !ctrl && !alt && !shift && !context.popup;

    std::optional<std::string> own;
    if (ctrl && shift && !alt && is("KeyD"))
        own = "mod+shift+d";
    else if (ctrl && shift && !alt && is("KeyM"))
        own = "mod+shift+m";
    else if (ctrl && !alt && !shift && is("KeyW") && !context.popup)
        own = "mod+w";
    else if (f11)
        own = "f11";
    // Another combination may stand for one of these two actions. If Ctrl+Shift+M is bound to
    // mod+shift+d, own is mod+shift+m, its lookup below differs from it, and the action becomes
    // mod+shift+d.
    std::optional<std::string> alias;
    if (rebound && (bound == "mod+shift+m" || bound == "mod+shift+d"))
        alias = bound;

    if (down && service_view && (is("F12") || (ctrl && shift && (is("KeyI") || is("KeyJ") || is("KeyC")))))
        note_devtools_opened(app, *context.service_id);

    std::optional<std::string> action;
    if (own && resolve_combo(app, *own) != own) {
        keep = true;
        f11 = false;
        action = alias;
    } else if (own && context.service_id && call_keeps_key(app, *context.service_id, *own, down)) {
        keep = true;
        action = alias;
    } else {
        // F5 follows mod+r: when that leads nowhere, F5 is kept from the engine as well.
        bool f5_rule = is("F5") && !ctrl && !alt && !shift && service_view;
        if (f5_rule && !resolve_combo(app, "mod+r"))
            keep = true;
        action = own && !f5_rule ? own : alias;
    }

    // Comes before the answers below, so find keys taken by the chrome are recorded too. A press
    // without a name is recorded as such, with its time.
    if (service_view && !action && !is_modifier_key(key) && (ctrl || alt || fkey) && down) {
        if (name)
            record_native_key(app, context.service_id, *name, ctrl, shift, alt);
        else
            bridge::native_key_record().record(context.service_id, std::nullopt, app.clock().monotonic());
    }

    // Has to precede the action: F11 first ends the page's own full screen and only otherwise
    // reaches the fullscreen shortcut. Repeats and the release are answered alike but do nothing.
    if (service_view && f11 && view.has_fullscreen_element()) {
        if (first_down)
            view.evaluate_in_page("document.fullscreenElement&&document.exitFullscreen()", [](auto) {});
        return KeyAnswer::handled;
    }
    if (find_key == FindKey::open_here) {
        if (first_down) {
            focus_chrome(app);
            emit_shortcut(app, "mod+f");
            if (ctrl)
                emit_shortcut(app, "mod+release");
        }
        return KeyAnswer::handled;
    }
    if (find_next_key && find_here) {
        // Unlike the other shortcuts this one is also sent on repeats, so holding the key steps on
        // through the matches.
        if (down) {
            emit_shortcut(app, shift ? "mod+shift+g" : "mod+g");
            if (ctrl)
                emit_shortcut(app, "mod+release");
        }
        return KeyAnswer::handled;
    }
    if (action) {
        // In a page that is not the active service the key is still taken, but nothing is sent.
        if (first_down && (!service_view || is_active_service(app, *context.service_id))) {
            log_line(fmt::format("key {} ({}) taken from {}", key_description(key, name), action_word(*action),
                                 context.service_id ? "a page" : "the chrome"));
            emit_shortcut(app, *action);
            if (*action != "f11")
                emit_shortcut(app, "mod+release");
        }
        return KeyAnswer::handled;
    }
    if (keep)
        return KeyAnswer::keep_from_engine;
    return KeyAnswer::pass;
}

void add_accelerator_key_handler(platform::WebView& view, App& app)
{
    auto context = key_context_of(view.label());
    if (!context)
        return;
    // The hook is handed to the view, so a strong pointer in it could keep the view alive through
    // itself. Once the view is gone the hook lets keys pass.
    std::weak_ptr<platform::WebView> weak;
    if (auto shared = app.system().webview(view.label()))
        weak = shared;
    auto registered = view.set_key_hook([&app, context = *context, weak](const KeyPress& key) {
        auto view = weak.lock();
        if (!view)
            return KeyAnswer::pass;
        return on_accelerator_key(app, context, *view, key);
    });
    // Without the hook the engine's own developer-tools keys reach the page's view unchecked, so the service
    // is treated as one whose developer tools were opened.
    if (!registered && context->service_id && !context->popup)
        note_devtools_opened(app, *context->service_id);
}

} // namespace ombrix
