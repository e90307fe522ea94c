#pragma once

// What the tray icon does when it is used: menu picks and clicks on the icon, with the tests that tell
// whether "main" is in front.

#include "platform/taskbar.h"
#include "platform/tray.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

class App;

// A click this soon after "main" lost the focus found it in front; a click this soon after a click showed
// the window keeps it shown.
inline constexpr std::chrono::milliseconds TRAY_CLICK_GRACE{500};
inline constexpr std::size_t COVER_TEST_MAX_WINDOWS = 512;

// The menu-pick handler; `id` is the picked item's id. Main thread.
void handle_tray_event(App& app, const std::string& id);

// The icon-event handler: a release of the left button shows "main", or hides it when it is in front.
// Main thread.
void on_tray_icon_event(App& app, const platform::TrayIconEvent& event);

// Exact, case-sensitive: the window classes of the taskbar and the notification area.
bool is_taskbar_class(std::string_view class_name);

// The window in front is the taskbar or the notification area. Main thread.
bool foreground_is_taskbar(App& app);

enum class Cover { covered, not_covered };

// Whether another window covers the window at `windows.rect`, given what lies above it: a visible,
// uncloaked, activatable, normal window of another process, not of the taskbar, whose rectangle overlaps.
// At most COVER_TEST_MAX_WINDOWS are looked at.
Cover cover_test(const platform::WindowsAbove& windows);

} // namespace ombrix
