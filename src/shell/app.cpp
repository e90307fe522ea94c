/*
 * Keeps the once-per-process records and carries events to the chrome view. One registry mutex
 * guards the pointers, not what they point to: references are used after it is released. That
 * works because Shared and the two made records are never replaced once set.
 */
#include "shell/app.h"

#include "base/time.h"
#include "shell/crash_log.h"
#include "shell/start_flags.h"

#include <utility>

namespace ombrix {

bool OnceText::set(std::string text)
{
    std::lock_guard lock(m_mutex);
    if (m_text)
        return false;
    m_text = std::move(text);
    return true;
}

std::string OnceText::get() const
{
    std::lock_guard lock(m_mutex);
    return m_text.value_or(std::string());
}

bool OnceText::is_set() const
{
    std::lock_guard lock(m_mutex);
    return m_text.has_value();
}

App::App(platform::System& system)
    : started_at(system.clock().monotonic()), started_wall_ms(now_ms(system.clock())), m_system(system),
      m_safe_mode(args_contain(system.args(), FLAG_SAFE_MODE))
{
    m_notices.set_emitter([this](std::string_view, const std::string& payload) {
        emit_to_chrome(ChromeEvent::notice, payload);
    });
}

void App::register_shared(std::shared_ptr<Shared> shared)
{
    std::lock_guard lock(m_registry_mutex);
    if (m_shared)
        panic("the application record was registered twice");
    m_shared = std::move(shared);
}

bool App::has_shared() const
{
    std::lock_guard lock(m_registry_mutex);
    return m_shared != nullptr;
}

Shared& App::shared()
{
    // Covers the lookup alone; the state inside Shared has its own lock, which the caller takes.
    std::lock_guard lock(m_registry_mutex);
    if (!m_shared)
        panic("the application record is not registered");
    return *m_shared;
}

void App::register_tray(TrayChecks tray)
{
    std::lock_guard lock(m_registry_mutex);
    m_tray = tray;
}

const TrayChecks* App::tray_checks() const
{
    std::lock_guard lock(m_registry_mutex);
    return m_tray ? &*m_tray : nullptr;
}

ServiceViewsRecord& App::service_views(const std::function<std::shared_ptr<ServiceViewsRecord>()>& make)
{
    // `make` runs with the registry mutex held, so two first callers cannot both make a record.
    // The mutex is not recursive: `make` must not call shared(), tray_checks() or another registry
    // method, or it deadlocks.
    std::lock_guard lock(m_registry_mutex);
    if (!m_service_views)
        m_service_views = make();
    return *m_service_views;
}

LockRecord& App::lock_record(const std::function<std::shared_ptr<LockRecord>()>& make)
{
    // The same rule holds for this `make`: no registry calls from inside it.
    std::lock_guard lock(m_registry_mutex);
    if (!m_lock_record)
        m_lock_record = make();
    return *m_lock_record;
}

void App::emit_to_chrome(ChromeEvent event, std::string payload_json)
{
    // The view is looked up when the job runs, not when it is posted, so a chrome view created in
    // between still gets the event.
    loop().post([this, event, payload = std::move(payload_json)] {
        if (auto view = m_system.webview(CHROME_LABEL))
            (void)view->emit(chrome_event_name(event), payload);
    });
}

void App::trace(std::string_view step) const
{
    if (m_tracer)
        m_tracer(step);
}

} // namespace ombrix
