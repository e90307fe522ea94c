/*
 * Decides which key reports from a service page become shortcut events for the chrome. The native
 * key path first stores a press through record_native_key, as the combination the page is expected
 * to report for it. The page's report then reaches accept_page_shortcut, which resolves it under
 * the key map, checks that the page may send it and is in front, matches it against the stored
 * press and limits the rate. The two paths meet in one process-wide record, guarded by its own
 * mutex; settings, services and runtime records are read under the shared state's lock.
 */
#include "bridge/page_shortcuts.h"

#include "base/json.h"
#include "bridge/page_keys.h"
#include "services/overlay.h"
#include "services/runtime_records.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/shared.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>

namespace ombrix {

namespace bridge {

namespace {

using namespace std::chrono_literals;

struct KeyName {
    std::uint16_t scan;
    bool extended;
    std::string_view name;
};

// Scan code and extended flag are looked up together, because the same code can mean two keys: 73
// is PageUp when extended and has no entry here otherwise.
constexpr auto KEY_NAMES = std::to_array<KeyName>({
    {2, false, "Digit1"},    {3, false, "Digit2"},      {4, false, "Digit3"},        {5, false, "Digit4"},
    {6, false, "Digit5"},    {7, false, "Digit6"},      {8, false, "Digit7"},        {9, false, "Digit8"},
    {10, false, "Digit9"},   {11, false, "Digit0"},     {12, false, "Minus"},        {13, false, "Equal"},
    {15, false, "Tab"},      {16, false, "KeyQ"},       {17, false, "KeyW"},         {18, false, "KeyE"},
    {19, false, "KeyR"},     {20, false, "KeyT"},       {21, false, "KeyY"},         {22, false, "KeyU"},
    {23, false, "KeyI"},     {24, false, "KeyO"},       {25, false, "KeyP"},         {26, false, "BracketLeft"},
    {27, false, "BracketRight"}, {30, false, "KeyA"},   {31, false, "KeyS"},         {32, false, "KeyD"},
    {33, false, "KeyF"},     {34, false, "KeyG"},       {35, false, "KeyH"},         {36, false, "KeyJ"},
    {37, false, "KeyK"},     {38, false, "KeyL"},       {41, false, "Backquote"},    {43, false, "Backslash"},
    {44, false, "KeyZ"},     {45, false, "KeyX"},       {46, false, "KeyC"},         {47, false, "KeyV"},
    {48, false, "KeyB"},     {49, false, "KeyN"},       {50, false, "KeyM"},         {51, false, "Comma"},
    {53, false, "Slash"},    {59, false, "F1"},         {60, false, "F2"},           {61, false, "F3"},
    {62, false, "F4"},       {63, false, "F5"},         {64, false, "F6"},           {65, false, "F7"},
    {66, false, "F8"},       {67, false, "F9"},         {68, false, "F10"},          {74, false, "NumpadSubtract"},
    {78, false, "NumpadAdd"}, {82, false, "Numpad0"},   {87, false, "F11"},          {88, false, "F12"},
    {73, true, "PageUp"},    {81, true, "PageDown"},
});

// Compared with the resolved combination, not with the keys pressed. Service keys and single
// digits are not listed, as page_may_send tests them by shape.
constexpr auto ACCEPTED_PAGE_COMBOS = std::to_array<std::string_view>({
    "ctrl+tab", "ctrl+shift+tab", "mod+shift+p", "mod+p", "mod+,", "mod+r", "mod+[", "mod+]", "mod+f",
    "mod+shift+d", "mod+shift+j", "mod+shift+o", "mod+shift+b", "mod+shift+m", "mod+`", "mod+w", "mod+q",
    "mod+j", "mod+alt+pagedown", "mod+alt+pageup", "mod+alt+=", "mod+alt+-", "mod+shift+\\", "mod+i", "mod+=",
    "mod+-", "mod+0", "f6", "shift+f6",
});

constexpr auto PAGE_LEVEL = std::to_array<std::string_view>({"mod+[", "mod+]", "mod+r", "mod+0", "mod+=", "mod+-"});

constexpr std::string_view SERVICE_PREFIX = "service:";

// The exact length makes key[5] the digit itself, which callers read without a further check.
bool is_digit_key(std::string_view key)
{
    return key.size() == 6 && key.starts_with("Digit");
}

bool is_letter_key(std::string_view key)
{
    return key.size() == 4 && key.starts_with("Key");
}

std::optional<std::string> key_part(std::string_view key)
{
    static constexpr auto SIGNS = std::to_array<std::pair<std::string_view, std::string_view>>({
        {"Comma", ","}, {"Equal", "="}, {"Minus", "-"}, {"Backslash", "\\"}, {"Backquote", "`"},
        {"BracketLeft", "["}, {"BracketRight", "]"},
    });
    for (auto [name, sign] : SIGNS)
        if (name == key)
            return std::string(sign);
    if (is_letter_key(key))
        return std::string(1, char(key[3] - 'A' + 'a'));
    if (is_digit_key(key))
        return std::string(1, key[5]);
    // At most two digits are read, so n stays below 100. "F11" gives 1, then 11, and so "f11";
    // "F0" and "F13" fall outside 1 to 12 and give none.
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
        int n = 0;
        for (char c : key.substr(1)) {
            if (c < '0' || c > '9')
                return std::nullopt;
            n = n * 10 + (c - '0');
        }
        if (n >= 1 && n <= 12)
            return "f" + std::to_string(n);
    }
    return std::nullopt;
}

bool one_of(std::string_view key, std::initializer_list<std::string_view> names)
{
    return std::ranges::find(names, key) != names.end();
}

bool single_digit(std::string_view text, char low)
{
    return text.size() == 1 && text[0] >= low && text[0] <= '9';
}

} // namespace

std::optional<std::string_view> key_name(std::uint16_t scan_code, bool extended)
{
    for (const auto& k : KEY_NAMES)
        if (k.scan == scan_code && k.extended == extended)
            return k.name;
    return std::nullopt;
}

std::optional<std::string> shortcut_from_key(std::string_view key, bool ctrl, bool shift, bool alt)
{
    auto part = key_part(key);
    if (!part)
        return std::nullopt;
    std::string combo;
    if (ctrl)
        combo += "mod+";
    if (alt)
        combo += "alt+";
    if (shift)
        combo += "shift+";
    return combo + *part;
}

// Special cases come first, grouped by the exact set of modifiers, and a press that none of them
// takes is spelled out by shortcut_from_key. The texts have to equal what the page reports, since
// take_match compares them character by character.
std::optional<std::string> recorded_combo(std::string_view key, bool ctrl, bool shift, bool alt)
{
    // Alt is not looked at here, so Ctrl+Alt+Tab is recorded as "ctrl+tab" too.
    if (ctrl && key == "Tab")
        return shift ? "ctrl+shift+tab" : "ctrl+tab";
    if (!ctrl && !alt && key == "F6")
        return shift ? "shift+f6" : "f6";
    if (ctrl && alt && !shift) {
        if (is_digit_key(key))
            return "mod+alt+" + std::string(1, key[5]);
        if (one_of(key, {"Equal", "NumpadAdd"}))
            return "mod+alt+=";
        if (one_of(key, {"Minus", "Slash", "NumpadSubtract"}))
            return "mod+alt+-";
        if (key == "PageUp")
            return "mod+alt+pageup";
        if (key == "PageDown")
            return "mod+alt+pagedown";
    }
    if (ctrl && shift && !alt) {
        if (key == "Backslash")
            return "mod+shift+\\";
        // Shift is left out of the result: Ctrl+Shift+Equal and Ctrl+Equal both give "mod+=".
        // Ctrl+Shift+R below likewise becomes "mod+r".
        if (one_of(key, {"Equal", "NumpadAdd"}))
            return "mod+=";
        // The keys in this list all have a part, so key_part can be dereferenced. A key added here
        // needs one as well; Slash, for example, has none.
        if (one_of(key, {"KeyP", "KeyD", "KeyJ", "KeyO", "KeyB", "KeyM"}))
            return "mod+shift+" + *key_part(key);
        if (key == "KeyR")
            return "mod+r";
    }
    if (ctrl && !shift && !alt) {
        if (one_of(key, {"KeyR", "KeyF", "KeyI", "KeyJ", "KeyP", "KeyW", "KeyQ", "Comma", "Equal", "Minus",
                         "Backquote", "BracketLeft", "BracketRight"}))
            return "mod+" + *key_part(key);
        if (key == "NumpadAdd")
            return "mod+=";
        if (key == "NumpadSubtract")
            return "mod+-";
        if (one_of(key, {"Digit0", "Numpad0"}))
            return "mod+0";
        if (is_digit_key(key))
            return "mod+" + std::string(1, key[5]);
    }
    // Ctrl+Alt+Shift+3, for example, matches no group above and becomes "mod+alt+shift+3".
    return shortcut_from_key(key, ctrl, shift, alt);
}

bool is_page_level(std::string_view combo)
{
    return std::ranges::find(PAGE_LEVEL, combo) != PAGE_LEVEL.end();
}

bool page_may_send(std::string_view bound)
{
    if (std::ranges::find(ACCEPTED_PAGE_COMBOS, bound) != ACCEPTED_PAGE_COMBOS.end())
        return true;
    if (bound.starts_with(SERVICE_PREFIX))
        return true;
    // Has to come before the "mod+" test, which "mod+alt+4" would also enter and then fail,
    // because "alt+4" is not a single digit.
    if (bound.starts_with("mod+alt+"))
        return single_digit(bound.substr(8), '0');
    // Digits start at 1 here because "mod+0" is already accepted through the list.
    if (bound.starts_with("mod+"))
        return single_digit(bound.substr(4), '1');
    return false;
}

// Replaces the previous press whole. An empty service or combination therefore also wipes what was
// there, and a late report for the older press finds no match.
void NativeKeyRecord::record(std::optional<std::string> service_id, std::optional<std::string> combo, Instant at)
{
    std::lock_guard lock(m_mutex);
    m_service_id = std::move(service_id);
    m_combo = std::move(combo);
    m_at = at;
}

// Checks and uses up the press under one lock, so two reports racing for the same press cannot
// both succeed. A failed attempt leaves the record in place for a later report.
bool NativeKeyRecord::take_match(std::string_view service_id, std::string_view combo, Instant now)
{
    std::lock_guard lock(m_mutex);
    if (!m_at || !m_service_id || *m_service_id != service_id || !m_combo)
        return false;
    // The order of the instants is tested first, so a press stamped after `now` passes. The window
    // is half open: 999 ms is accepted, a full second is not.
    if (*m_at <= now && now - *m_at >= 1s)
        return false;
    bool matches = false;
    std::string_view rest = *m_combo;
    // Compares whole parts: "mod+= mod+shift+=" is tried as "mod+=", then as "mod+shift+=". On the
    // last part space is npos, so substr takes the rest and the loop ends.
    while (!matches) {
        auto space = rest.find(' ');
        matches = rest.substr(0, space) == combo;
        if (space == std::string_view::npos)
            break;
        rest.remove_prefix(space + 1);
    }
    if (!matches)
        return false;
    m_service_id.reset();
    m_combo.reset();
    m_at.reset();
    return true;
}

// The single instance that record_native_key writes and accept_page_shortcut consumes.
NativeKeyRecord& native_key_record()
{
    static NativeKeyRecord record;
    return record;
}

} // namespace bridge

namespace {

// Set while an early snapshot is under way, for all services together.
std::atomic<bool> early_snapshot_busy{false};

void emit_shortcut(App& app, std::string_view combo)
{
    std::string payload;
    // The payload is a JSON string, quotes included, so the backslash in "mod+shift+\\" has to be
    // escaped.
    json::write_string(payload, combo);
    app.emit_to_chrome(ChromeEvent::shortcut, std::move(payload));
}

void snapshot_early(App& app, const std::string& service_id)
{
    // exchange tests and sets in one step, so of two callers at once just one starts a snapshot.
    // The flag stays set until the callback below runs.
    if (early_snapshot_busy.exchange(true))
        return;
    start_early_snapshot(app, service_id, [] { early_snapshot_busy = false; });
}

// The page's shortcuts come faster than a person presses keys only when something repeats them.
bool paced(App& app, const std::string& service_id)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    auto* record = runtime_entry(shared.runtimes, service_id);
    // A service without a runtime record has nowhere to keep its time, so its report is refused.
    if (!record)
        return false;
    auto now = app.clock().monotonic();
    if (record->shortcut_time && now - *record->shortcut_time < std::chrono::milliseconds(30))
        return false;
    // Only an accepted report moves the time. After one at 0 ms, a report at 29 ms is refused and
    // one at 30 ms passes.
    record->shortcut_time = now;
    return true;
}

} // namespace

std::optional<std::string> resolve_combo(App& app, std::string_view combo)
{
    // The "service:" form is a result of this function, so a page cannot name a service directly
    // to switch to it.
    if (combo.starts_with("service:"))
        return std::nullopt;
    auto& shared = app.shared();
    // Held to the end of the function, because settings below is a reference into the shared
    // state.
    auto guard = shared.lock();
    // A service's own key wins over a default action on the same combination; if two services
    // share a key, the first in the list gets it.
    for (const auto& service : shared.state.services)
        if (service.key && *service.key == combo)
            return "service:" + service.id;
    const auto& settings = shared.state.settings;
    return bridge::default_combo_for(settings.key_map, settings.disabled_keys, combo);
}

void record_native_key(App& app, std::optional<std::string> service_id, std::string_view key, bool ctrl, bool shift,
                       bool alt)
{
    // A key that spells no combination is still recorded, and so cancels the press before it.
    bridge::native_key_record().record(std::move(service_id), bridge::recorded_combo(key, ctrl, shift, alt),
                                       app.clock().monotonic());
}

bool main_window_in_front(App& app)
{
    auto shown = on_main(app, [&app] {
        auto main = app.system().window(MAIN_WINDOW_LABEL);
        if (!main)
            return false;
        auto visible = main->is_visible();
        auto minimized = main->is_minimized();
        // A query that fails counts as not in front, as does a missing window or a failed call to
        // the main thread.
        return visible && *visible && minimized && !*minimized;
    });
    return shown && *shown && app_is_foreground(app);
}

void focus_chrome(App& app)
{
    // The view is looked up inside the posted task, so one that has gone by then is skipped.
    app.loop().post([&app] {
        if (auto chrome = app.system().webview(CHROME_LABEL))
            (void)chrome->focus();
    });
}

// The order of the checks matters: those that change state, take_match and paced, come last, so a
// report refused earlier neither uses up the press nor delays the next report.
void accept_page_shortcut(App& app, const std::string& service_id, const std::string& combo)
{
    // Passed on from any service, active or not, without a matching press or pacing.
    if (combo == "mod+release") {
        emit_shortcut(app, combo);
        return;
    }
    if (combo == "mod+hold") {
        // Copied out in its own scope so that the lock is released before main_window_in_front,
        // which waits for the main thread.
        bool current = false;
        {
            auto& shared = app.shared();
            auto guard = shared.lock();
            current = shared.state.active_service && *shared.state.active_service == service_id;
        }
        if (current && is_active_service(app, service_id) && main_window_in_front(app))
            emit_shortcut(app, combo);
        return;
    }
    bool page_level = bridge::is_page_level(combo);
    // Page-level combinations skip the key map and go on as they are.
    auto bound = page_level ? std::optional<std::string>(combo) : resolve_combo(app, combo);
    if (!bound || !bridge::page_may_send(*bound))
        return;
    if (!is_active_service(app, service_id))
        return;
    // These three are refused although ACCEPTED_PAGE_COMBOS lists them. The test is on the
    // resolved combination, so a key the user moved onto one of them is refused as well.
    if (!main_window_in_front(app) || *bound == "mod+w" || *bound == "mod+shift+m" || *bound == "mod+shift+d")
        return;
    // Matches the combination as reported, not the resolved one, because the record holds the keys
    // pressed: "mod+alt+1" is recorded even when it resolves to "service:b".
    if (!page_level && !bridge::native_key_record().take_match(service_id, combo, app.clock().monotonic()))
        return;
    if (!paced(app, service_id))
        return;
    if (*bound == "f6" || *bound == "shift+f6" || *bound == "mod+f")
        focus_chrome(app);
    if (*bound == "mod+shift+p") {
        // Read under the lock, then used after it is released, so the snapshot does not start with
        // the shared state held.
        bool locked = false;
        {
            auto& shared = app.shared();
            auto guard = shared.lock();
            locked = shared.locked;
        }
        if (!locked)
            snapshot_early(app, service_id);
    }
    // Sends the resolved form, so the chrome gets the default combination or "service:<id>"
    // whatever keys the user chose.
    emit_shortcut(app, *bound);
}

} // namespace ombrix
