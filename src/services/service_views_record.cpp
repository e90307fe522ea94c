/*
 * Hands the application a factory for its service-view record, which puts the timer on the
 * application's clock and sets the toolbar hook to update_pill.
 */
#include "services/service_views_record.h"

#include "services/pill.h"

#include <memory>

namespace ombrix {

ServiceViewsRecord& service_views_record(App& app)
{
    return app.service_views([&app] {
        auto record = std::make_shared<ServiceViewsRecord>(app.clock());
        record->update_pill = update_pill;
        return record;
    });
}

void schedule_timer_job(App& app, platform::Clock::Instant deadline, TimerThread::Action action)
{
    service_views_record(app).timer.schedule(deadline, std::move(action));
}

} // namespace ombrix
