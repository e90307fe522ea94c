#include "shell/window_title.h"

#include "shell/app.h"
#include "shell/badge_counts.h"
#include "shell/tray_values.h"

#include <fmt/format.h>

namespace ombrix {

std::string window_title_text(std::optional<std::string_view> service_name, std::uint32_t count)
{
    if (!service_name)
        return std::string(PRODUCT_TITLE);
    if (count > 0)
        return fmt::format("({}) {} \u00b7 {}", count, *service_name, PRODUCT_TITLE);
    return fmt::format("{} \u00b7 {}", *service_name, PRODUCT_TITLE);
}

void update_window_title(App& app)
{
    auto& values = tray_values(app);
    std::lock_guard title_lock(values.last_title_mutex);
    std::string title;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        const auto& state = shared.state;
        std::optional<std::string_view> shown;
        if (state.active_service && !shared.locked && !shared.overlay_covered && !values.put_away)
            for (const auto& service : state.services)
                if (service.id == *state.active_service && service.enabled)
                    shown = service.name;
        std::uint32_t count = state.settings.dock_badge ? count_unread(shared).total : 0;
        title = window_title_text(shown, count);
    }
    if (title == values.last_title)
        return;
    values.last_title = title;
    app.loop().post([&app, title = std::move(title)] {
        if (auto main = app.system().window(MAIN_WINDOW_LABEL))
            (void)main->set_title(title);
    });
}

} // namespace ombrix
