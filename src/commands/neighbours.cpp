#include "commands/neighbours.h"

#include "shell/tray_menu.h"

namespace ombrix::commands {

namespace {

class NoServiceViews final : public ServiceViewNavigation {
public:
    bool has_view(std::string_view) override { return false; }
    void mark_app_navigation(std::string_view) override {}
    std::expected<void, std::string> go_back(std::string_view) override { return std::unexpected(NOT_LOADED); }
    std::expected<void, std::string> go_forward(std::string_view) override { return std::unexpected(NOT_LOADED); }
    std::expected<void, std::string> load(std::string_view, const Url&) override
    {
        return std::unexpected(NOT_LOADED);
    }

private:
    static constexpr const char* NOT_LOADED = "not loaded";
};

} // namespace

std::shared_ptr<ServiceViewNavigation> no_service_views()
{
    return std::make_shared<NoServiceViews>();
}

Neighbours stand_in_neighbours()
{
    Neighbours n;
    // TODO: the service views take these over; without them no service is loaded, so there is nothing to
    // put to sleep and no failed load to retry.
    n.views = no_service_views();
    n.enforce_awake_limit = [](App&) {};
    n.retry_failed_pages = [](App&) {};
    n.schedule_title_refresh = [](App& app) { schedule_title_refresh(app); };
    // TODO: the wake and sleep work rebuilds and closes views; until then no service has a view, so there
    // is nothing to rebuild and nothing to put to sleep.
    n.restart_service = [](App&, const std::string&) -> std::expected<void, std::string> { return {}; };
    n.sleep_service = [](App&, const std::string&) { return false; };
    // TODO: the memory relief keeps the hold-back lists; there are none yet.
    n.clear_memory_holds = [](App&, const std::string&) {};
    // TODO: the data-store work moves the old session aside and removes its browser profile; until then a
    // service made non-private keeps using the folder it had.
    n.reset_data_store = [](App&, const std::string&) -> std::expected<void, std::string> { return {}; };
    n.delete_old_session = [](App&, const std::string&) {};
    // TODO: the page bridge keeps the notifications and the download work the download history.
    n.forget_service_notifications = [](App&, const std::string&) {};
    n.forget_service_downloads = [](App&, const std::string&) {};
    // TODO: the page bridge sends the shortcut keys to the pages.
    n.push_keys_to_pages = [](App&) {};
    // TODO: the chrome views apply the settings to the running program.
    n.apply_settings = [](App&, const Settings&, const Settings&) { return std::vector<std::string>{}; };
    // TODO: the page bridge acts on the pages' messages; until then each is dropped without a word.
    n.dispatch_bridge_msg = [](App&, const std::string&, const bridge::BridgeMsg&, const std::optional<std::string>&) {};
    // TODO: the page bridge keeps the recent notifications and hears the pages' capabilities.
    n.prune_notifications = [](App&) {};
    n.passkey_report = [] { return std::optional<bool>{}; };
    // TODO: the app lock checks Windows Hello.
    n.hello_availability = [] { return HelloAvailability::unknown; };
    // TODO: the updater keeps the records of its checks and verified packages.
    n.update_check_status = [] { return UpdateCheckStatus{}; };
    n.update_signed_with = [] { return std::optional<UpdateSignedWith>{}; };
    n.staged_version = [] { return std::optional<std::string>{}; };
    return n;
}

} // namespace ombrix::commands
