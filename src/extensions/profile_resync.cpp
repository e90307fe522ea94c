/*
 * Brings running services up to date after an extension changed. Each function reads the shared
 * state under its lock and copies out what it needs; windows and views are touched after the lock
 * is released.
 */
#include "extensions/profile_resync.h"

#include "extensions/extensions_folder.h"
#include "extensions/profile_sync.h"
#include "services/create_view.h"
#include "services/wake.h"
#include "shell/app.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace ombrix::extensions {

namespace {

constexpr std::string_view POPUP_PREFIX = "extpop-";

} // namespace

void close_extension_popups(App& app, std::string_view extension_id)
{
    std::vector<std::string> labels;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        std::string tail = "-" + std::string(extension_id);
        for (const auto& label : shared.popup_windows)
            if (label.starts_with(POPUP_PREFIX) && label.ends_with(tail) &&
                label.size() > POPUP_PREFIX.size() + tail.size())
                labels.push_back(label);
    }
    // The lambda below refers to the local `labels`, so on_main has to finish it before returning.
    if (labels.empty())
        return;
    (void)on_main(app, [&app, &labels] {
        for (const auto& label : labels)
            if (auto window = app.system().window(label))
                (void)window->destroy();
    });
}

void resync_services(App& app, const std::vector<std::string>& service_ids)
{
    auto folder = extensions_dir(app);
    std::vector<std::pair<std::string, std::optional<std::vector<ViewExtension>>>> lists;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        for (const auto& id : service_ids)
            lists.emplace_back(id, service_extension_folders(shared.state, id, folder));
    }
    // A service without a view is skipped. The null argument means no first navigation is waiting,
    // so a sync that changes something reloads the page.
    for (auto& [id, list] : lists)
        if (auto view = service_webview(app, id))
            load_service_extensions(app, std::move(view), std::move(list), nullptr);
}

std::vector<std::string> services_running(App& app, std::string_view extension_id)
{
    std::vector<std::string> out;
    auto& shared = app.shared();
    auto guard = shared.lock();
    for (const auto& s : shared.state.services)
        if (std::ranges::find(s.extensions, extension_id) != s.extensions.end())
            out.push_back(s.id);
    return out;
}

} // namespace ombrix::extensions
