#pragma once

// Putting service views on the stage of "main": which views change, and applying that on the main thread
// (the chosen view placed, shown, focused; the others hidden with the low memory target). Also the chrome
// view's own visibility and the colour of the main window's title bar.

#include "platform/webview.h"
#include "services/service_runtime.h"
#include "shell/shared_records.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

class App;

struct StageItem {
    std::shared_ptr<platform::WebView> view;
    bool show = false;
    // The shown state differed before this pass.
    bool changed = false;
};

// The id when the label begins with "svc-" (the rest, possibly empty).
std::optional<std::string> service_id_from_label(std::string_view label);

// With the state lock held: sets each service's shown state for the chosen id and answers the views whose
// state must be applied. Hidden views that stay hidden yield nothing.
std::vector<StageItem> stage_views(const std::vector<std::shared_ptr<platform::WebView>>& views,
                                   const std::optional<std::string>& chosen, RuntimeMap& runtimes,
                                   platform::Clock::Instant now);

// Main thread. Items that a later pass has overtaken are skipped.
void apply_stage(App& app, const std::vector<StageItem>& items, bool focus, bool none_shown);

// The view's rectangle on a window of W × H logical pixels.
platform::LogicalRect stage_rect_in(const StageInsets& stage, double width, double height);

// The inner size of "main" in logical pixels; none when it cannot tell. Main thread.
std::optional<platform::LogicalSize> main_inner_size_now(App& app);

// Any thread; the change itself is made on the main thread.
void set_chrome_visible(App& app, bool visible);
bool chrome_hidden();

// When the service's view was last put on the stage or focused there (monotonic milliseconds); main thread.
std::optional<std::int64_t> shown_at(App& app, std::string_view service_id);

void apply_caption_colour(App& app, bool focused);

} // namespace ombrix
