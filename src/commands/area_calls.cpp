/*
 * Fills the AreaCalls record with lambdas that forward to the bridge, service, shell, lock and
 * updater functions of the running program. The lambdas capture nothing: what they act on comes in
 * as arguments or is held by the functions they call, so the record can be built before an App
 * exists. Many entries pass their arguments straight through, while the Hello and update entries
 * also translate the result into this layer's own types, which spares the command bodies the other
 * areas' types.
 */
#include "commands/area_calls.h"

#include "bridge/page_activity.h"
#include "bridge/page_call.h"
#include "bridge/recent_notifications.h"
#include "commands/bridge_dispatch.h"
#include "downloads/service_downloads.h"
#include "lock/hello.h"
#include "services/data_stores.h"
#include "services/recovery.h"
#include "services/remove_service.h"
#include "services/sleep.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/apply_settings.h"
#include "shell/tray_menu.h"
#include "updater/update_records.h"

namespace ombrix::commands {

AreaCalls live_area_calls()
{
    AreaCalls n;
    // Left empty: the command layer puts in the live service views of its application.
    n.views = nullptr;
    n.enforce_awake_limit = [](App& app) { enforce_awake_limit(app); };
    n.retry_failed_pages = [](App& app) { ombrix::retry_failed_pages(app); };
    n.schedule_title_refresh = [](App& app) { schedule_title_refresh(app); };
    n.restart_service = [](App& app, const std::string& id) { return restart_service(app, id); };
    // The forced mode is what lets this entry promise sleep whatever the service is doing.
    n.sleep_service = [](App& app, const std::string& id) { return sleep_service(app, id, SleepMode::force); };
    n.clear_memory_holds = [](App& app, const std::string& id) { clear_memory_holds(app, id); };
    n.reset_data_store = [](App& app, const std::string& id) { return reset_data_store(app, id); };
    // Returning means only that the deletion was started, so a caller must not take the old data
    // as gone.
    n.delete_old_session = [](App& app, const std::string& id) { start_delete_old_session(app, id); };
    n.forget_service_notifications = [](App& app, const std::string& id) {
        ombrix::forget_service_notifications(app, id);
    };
    n.forget_service_downloads = [](App& app, const std::string& id) { forget_service_downloads(app, id, false); };
    n.push_keys_to_pages = [](App& app) { ombrix::push_keys_to_pages(app); };
    n.apply_settings = [](App& app, const Settings& now, const Settings& before) {
        ombrix::apply_settings(app, now, before);
    };
    n.dispatch_bridge_msg = [](App& app, const std::string& label, const bridge::BridgeMsg& msg,
                               const std::optional<std::string>& origin) {
        dispatch_bridge_msg(app, label, msg, origin);
    };
    n.prune_notifications = [](App& app) { ombrix::prune_notifications(app); };
    n.passkey_report = [] { return bridge::passkey_support(); };
    n.hello_availability = [](App& app) {
        auto known = lock::hello_known(app);
        if (!known)
            return HelloAvailability::unknown;
        // Three states come out of an optional bool: empty is unknown, true is available, false is
        // not_available. The empty case has to be handled first, since reading an empty optional
        // is undefined.
        return *known ? HelloAvailability::available : HelloAvailability::not_available;
    };
    n.update_check_status = [] {
        auto status = updater::check_status();
        // Designated initialisers must follow the order in which UpdateCheckStatus declares its
        // fields; reordering the struct means reordering these.
        return UpdateCheckStatus{
            .last_success = status.last_success,
            .failing_since = status.failing_since,
            .failure = status.reason,
        };
    };
    n.update_signed_with = [] {
        auto signed_with = updater::signed_with();
        // The return type is deduced, so both returns must have the same type; a bare std::nullopt
        // here would not compile beside the filled optional below.
        if (!signed_with)
            return std::optional<UpdateSignedWith>{};
        return std::optional(UpdateSignedWith{
            .version = signed_with->version,
            .second_key = signed_with->backup,
            .key_id = signed_with->key_id,
        });
    };
    n.staged_version = [] { return updater::downloaded_version(); };
    return n;
}

} // namespace ombrix::commands
