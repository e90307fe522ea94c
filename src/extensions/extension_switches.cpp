/*
 * Changes the global extension switch or one service's list, then closes popups and updates what
 * is running. Both functions edit the shared state in a block that holds the lock, and leave that
 * block before calling close_popups, which takes the same lock itself. Work on windows and views
 * therefore starts from copies made under the lock.
 */
#include "extensions/extension_switches.h"

#include "extensions/extension_popups.h"
#include "extensions/extensions_folder.h"
#include "extensions/popup_label.h"
#include "services/create_view.h"
#include "services/wake.h"
#include "shell/app.h"
#include "state/service.h"

#include <algorithm>
#include <optional>

namespace ombrix::extensions {

namespace {

constexpr std::string_view UNLOCK_FIRST = "Unlock Ombrix first";
constexpr std::string_view UNKNOWN_SERVICE = "unknown service";

// Closes the extension popups whose label passes `wanted`; failures are ignored.
template <class F>
void close_popups(App& app, F wanted)
{
    // Labels are copied under the lock and the windows destroyed after it is released. A window
    // may be gone by then, so each is looked up again by label.
    std::vector<std::string> labels;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        for (const auto& label : shared.popup_windows)
            if (auto parts = parse_extension_popup_label(label); parts && wanted(*parts))
                labels.push_back(label);
    }
    if (labels.empty())
        return;
    (void)on_main(app, [&app, labels] {
        for (const auto& label : labels)
            if (auto window = app.system().window(label))
                (void)window->destroy();
    });
}

} // namespace

std::expected<Settings, std::string> set_extensions_on(App& app, bool on, const ApplySettings& apply)
{
    Settings before;
    Settings now;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        if (shared.locked)
            return std::unexpected(std::string(UNLOCK_FIRST));
        // Both copies are taken under the same lock as the change, so `before` and `now` differ by
        // this switch alone.
        before = shared.state.settings;
        shared.state.settings.extensions_on = on;
        shared.request_save();
        now = shared.state.settings;
    }
    // Turning extensions on leaves popups as they are.
    if (!on)
        close_popups(app, [](const PopupLabelParts&) { return true; });
    if (apply)
        apply(app, now, before);
    return now;
}

std::expected<std::string, std::string> set_service_extensions(App& app, const std::string& service_id,
                                                               const std::vector<std::string>& ids)
{
    std::vector<std::string> removed;
    std::string answer;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        if (shared.locked)
            return std::unexpected(std::string(UNLOCK_FIRST));
        Service* service = find_service(shared.state.services, service_id);
        if (!service)
            return std::unexpected(std::string(UNKNOWN_SERVICE));
        if (service->is_private)
            return std::unexpected(std::string(PRIVATE_NO_EXTENSIONS));
        const auto& installed = shared.state.settings.extensions;
        std::vector<std::string> list;
        // With a, b and c installed and a, b on the service, `ids` of b, x, c, b gives the list b,
        // c and a as removed.
        for (const auto& id : ids) {
            bool known = std::ranges::any_of(installed, [&](const Extension& e) { return e.id == id; });
            if (known && std::ranges::find(list, id) == list.end())
                list.push_back(id);
        }
        // Has to run before the old list is overwritten below.
        for (const auto& id : service->extensions)
            if (std::ranges::find(list, id) == list.end() && std::ranges::find(removed, id) == removed.end())
                removed.push_back(id);
        service->extensions = std::move(list);
        answer = service_to_json(*service);
        shared.request_save();
    }
    if (!removed.empty())
        close_popups(app, [&](const PopupLabelParts& parts) {
            return parts.service_id == service_id && std::ranges::find(removed, parts.extension_id) != removed.end();
        });

    auto folder = extensions_dir(app);
    std::optional<std::vector<ViewExtension>> wanted;
    {
        // The state is read afresh, because the lock was free in between and the service may have
        // changed.
        auto& shared = app.shared();
        auto guard = shared.lock();
        wanted = service_extension_folders(shared.state, service_id, folder);
    }
    // Without folders or an open view nothing is loaded, yet the changed list stays in the state
    // and the answer is still a success.
    if (wanted)
        if (auto view = service_webview(app, service_id))
            load_service_extensions(app, std::move(view), std::move(wanted), nullptr);
    return answer;
}

} // namespace ombrix::extensions
