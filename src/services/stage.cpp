/*
 * Decides which service view is on show and carries that out on the web views, the chrome view and
 * the title bar. stage_views records the new shown states and returns the work; apply_stage reads
 * those states again, because another pass may have changed them in between, and drops items that
 * no longer agree. The state lock is held just to copy values out, and the views are called after
 * it is released. The chrome's visibility is kept apart from this, in an atomic flag that changes
 * in a task on the main loop.
 */
#include "services/stage.h"

#include "services/placement.h"
#include "services/service_views_record.h"
#include "shell/app.h"
#include "shell/shared.h"
#include "shell/theme.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>

namespace ombrix {

namespace {

// Written in the task that set_chrome_visible posts; atomic because other threads read it.
std::atomic<bool> g_chrome_hidden{false};

// Monotonic time: the values can be compared with one another but are no time of day.
std::int64_t ticks(App& app)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(app.clock().monotonic().time_since_epoch()).count();
}

} // namespace

std::optional<std::string> service_id_from_label(std::string_view label)
{
    constexpr std::string_view PREFIX = "svc-";
    if (!label.starts_with(PREFIX))
        return std::nullopt;
    return std::string(label.substr(PREFIX.size()));
}

std::vector<StageItem> stage_views(const std::vector<std::shared_ptr<platform::WebView>>& views,
                                   const std::optional<std::string>& chosen, RuntimeMap& runtimes,
                                   platform::Clock::Instant now)
{
    std::vector<StageItem> items;
    for (const auto& view : views) {
        auto id = service_id_from_label(view->label());
        if (!id)
            continue;
        auto it = runtimes.find(*id);
        if (it == runtimes.end())
            continue;
        ServiceRuntime& record = it->second;
        bool is_chosen = chosen && *chosen == *id;
        // 1 is on show and 0 is hidden; apply_stage treats 2 as neither.
        std::uint8_t next = is_chosen ? 1 : 0;
        std::uint8_t old = record.shown_state;
        record.shown_state = next;
        // Only a view that leaves the stage gets a new background time; one going from 2 to 0 was
        // not on show.
        if (old == 1 && next == 0)
            record.background_time = now;
        // The chosen view is returned even when nothing changed, so that it is placed again and
        // can take the focus.
        if (is_chosen || old != next)
            items.push_back({view, is_chosen, old != next});
    }
    return items;
}

platform::LogicalRect stage_rect_in(const StageInsets& stage, double width, double height)
{
    // Never below 1: insets of 64 and 8 leave 1208 of a width of 1280, but on a width of 50 the
    // result is 1, not -22.
    return {stage.left, stage.top, std::max(width - stage.left - stage.right, 1.0),
            std::max(height - stage.top - stage.bottom, 1.0)};
}

std::optional<platform::LogicalSize> main_inner_size_now(App& app)
{
    auto main = app.system().window(MAIN_WINDOW_LABEL);
    if (!main)
        return std::nullopt;
    auto size = main->inner_size();
    // The window answers in physical pixels: 1920 at a scale of 1.5 is 1280 logical. A scale of 0
    // or less is refused before the division.
    auto scale = main->scale_factor();
    if (!size || !scale || *scale <= 0)
        return std::nullopt;
    return platform::LogicalSize{size->width / *scale, size->height / *scale};
}

void apply_stage(App& app, const std::vector<StageItem>& items, bool focus, bool none_shown)
{
    auto size = main_inner_size_now(app);
    // Without a usable size no placement is built; the chosen view is still shown and focused, at
    // the bounds it already has.
    bool known = size && size->width >= 1 && size->height >= 1;
    std::map<std::string, std::uint8_t, std::less<>> snapshot;
    std::optional<PlacementRequest> placement;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        // Services in state 2 are left out, and the loop below reads a missing id as 2 again, so
        // their items match neither case and are skipped.
        for (const auto& [id, record] : shared.runtimes)
            if (record.shown_state != 2)
                snapshot.emplace(id, record.shown_state);
        if (known) {
            auto rect = stage_rect_in(shared.placed_stage, size->width, size->height);
            placement = placement_request(shared.placed_stage, rect, rect.width,
                                          shared.backdrop_colour.value_or(DEFAULT_CORNER_COLOUR));
        }
    }
    bool memory_targets = app.system().features().has(platform::WebViewFeature::memory_target);
    auto& shown = service_views_record(app).shown_at;
    for (const auto& item : items) {
        auto id = service_id_from_label(item.view->label());
        std::uint8_t state = 2;
        if (id) {
            if (auto it = snapshot.find(*id); it != snapshot.end())
                state = it->second;
        }
        // If this item says show but a later pass has set the state to 0, then 0 differs from 1
        // and the view stays untouched.
        if (state != (item.show ? 1 : 0))
            continue;
        if (item.show) {
            // Placed before it is shown, so that it does not appear at its old bounds first.
            if (placement)
                place_view_now(app, *item.view, *placement);
            // The id is present here: without one the state stays 2 and the item has been skipped.
            if (item.changed || focus)
                shown[*id] = ticks(app);
            if (item.changed) {
                (void)item.view->show();
                if (memory_targets)
                    (void)item.view->set_memory_target(platform::MemoryTarget::normal);
            }
            if (focus)
                (void)item.view->focus();
        } else {
            (void)item.view->hide();
            if (memory_targets)
                (void)item.view->set_memory_target(platform::MemoryTarget::low);
        }
    }
    if (none_shown) {
        commit_stage_composition(app);
        // No service view can take the focus, so the chrome gets it.
        if (focus)
            if (auto chrome = app.system().webview(CHROME_LABEL))
                (void)chrome->focus();
    }
}

void set_chrome_visible(App& app, bool visible)
{
    if (visible && !g_chrome_hidden.load())
        return;
    if (!app.system().webview(CHROME_LABEL))
        return;
    // The web view offers no background call of its own: a hidden chrome leaves the window's colour.
    app.loop().post([&app, visible] {
        // Looked up again because the task runs later, when the chrome may be gone.
        auto chrome = app.system().webview(CHROME_LABEL);
        if (!chrome)
            return;
        // The exchange returns the flag's earlier value, so show or hide is called only on a real
        // change. With the flag true and `visible` true it stores false, gets true back, and shows
        // the chrome.
        if (g_chrome_hidden.exchange(!visible) != !visible)
            (void)(visible ? chrome->show() : chrome->hide());
    });
}

bool chrome_hidden()
{
    return g_chrome_hidden.load();
}

std::optional<std::int64_t> shown_at(App& app, std::string_view service_id)
{
    auto& shown = service_views_record(app).shown_at;
    auto it = shown.find(service_id);
    if (it == shown.end())
        return std::nullopt;
    return it->second;
}

void apply_caption_colour(App& app, bool focused)
{
    std::optional<std::array<std::uint8_t, 3>> backdrop;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        backdrop = shared.backdrop_colour;
    }
    // Until a backdrop colour is known the title bar keeps the colours it has.
    if (!backdrop || !app.system().window(MAIN_WINDOW_LABEL))
        return;
    (void)set_caption_colors(app, MAIN_WINDOW_LABEL, {(*backdrop)[0], (*backdrop)[1], (*backdrop)[2], 255}, focused);
}

} // namespace ombrix
