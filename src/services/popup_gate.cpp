/*
 * Decides whether a view may open a popup now, and gives the reason if not. popup_refusal collects
 * the facts from the windows and the shared state, and gate_reason ranks them without touching
 * either. A permitted popup is stamped as the latest one, which holds back the next. Logging is a
 * separate call, thinned out by PopupRefusalLog.
 */
#include "services/popup_gate.h"

#include "base/log.h"
#include "services/sleep.h"
#include "shell/app.h"

#include <fmt/format.h>

namespace ombrix {

namespace {

PopupRefusalLog& refusal_log()
{
    static PopupRefusalLog log;
    return log;
}

// The asking popup's own window has the keyboard focus.
bool popup_has_focus(App& app, const ViewContext& context)
{
    // The label must belong to a popup of this very service; the context's popup flag alone is not
    // enough.
    if (!context.popup || context.view_label.empty() || !is_popup_of(context.view_label, context.service_id))
        return false;
    auto view = app.system().webview(context.view_label);
    if (!view)
        return false;
    auto window = app.system().window(view->window_label());
    if (!window)
        return false;
    auto focused = window->is_focused();
    return focused && *focused;
}

} // namespace

std::optional<std::string_view> gate_reason(const GateFacts& f)
{
    if (f.locked)
        return GATE_LOCKED;
    // A focused popup skips the checks on the main window, so just the lock and the pause can
    // refuse it.
    if (f.popup_focused)
        return f.recent ? std::optional(GATE_TOO_SOON) : std::nullopt;
    if (!f.on_screen)
        return GATE_PUT_AWAY;
    if (f.active) {
        if (f.overlay_open)
            return f.put_away ? GATE_PUT_AWAY : GATE_PANEL;
        if (f.put_away)
            return GATE_PUT_AWAY;
        if (f.recent)
            return GATE_TOO_SOON;
        return std::nullopt;
    }
    if (f.overlay_open && !f.put_away)
        return GATE_PANEL;
    return f.put_away ? GATE_PUT_AWAY : GATE_NOT_ON_SCREEN;
}

bool main_window_on_screen(App& app)
{
    auto window = app.system().window("main");
    if (!window)
        return false;
    auto visible = window->is_visible();
    auto minimised = window->is_minimized();
    // A failed query counts as not on screen.
    return visible && *visible && minimised && !*minimised;
}

std::optional<std::string_view> popup_refusal(const ViewContext& context)
{
    App& app = *context.app;
    GateFacts facts;
    // The windows are asked before the state lock is taken, so it is not held during those calls.
    facts.popup_focused = popup_has_focus(app, context);
    facts.on_screen = main_window_on_screen(app);
    auto& shared = app.shared();
    auto guard = shared.lock();
    auto now = app.clock().monotonic();
    // The time is shared by the services: after a popup at 10.0 s, one asked for at 10.4 s is too
    // soon and one at 11.0 s is not.
    facts.recent = shared.last_popup_at && now - *shared.last_popup_at < std::chrono::seconds(1);
    facts.active = shared.state.active_service && *shared.state.active_service == context.service_id;
    facts.locked = shared.locked;
    facts.overlay_open = shared.overlay_covered;
    facts.put_away = shared.put_away_time.has_value();
    auto reason = gate_reason(facts);
    // Stamped under the same lock as the check, so two askers cannot both pass. A refusal leaves
    // the time alone.
    if (!reason)
        shared.last_popup_at = now;
    return reason;
}

bool PopupRefusalLog::should_log(std::string_view service_id, std::string_view reason, platform::Clock::Instant now)
{
    std::lock_guard lock(m_mutex);
    auto key = std::pair(std::string(service_id), std::string(reason));
    auto it = m_last.find(key);
    if (it == m_last.end()) {
        m_last.emplace(std::move(key), now);
        return true;
    }
    // A held-back line does not move the time, so steady refusals still get logged once per pause.
    if (now - it->second < REFUSAL_LOG_PAUSE)
        return false;
    it->second = now;
    return true;
}

void log_popup_refusal(App& app, std::string_view service_id, std::string_view reason)
{
    if (refusal_log().should_log(service_id, reason, app.clock().monotonic()))
        log_line(fmt::format("{}: a popup was refused ({})", service_id, reason));
}

} // namespace ombrix
