#pragma once

#include "platform/geometry.h"
#include "platform/window.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace ombrix::platform {

enum class PageLoadStage { started, finished };

struct PageLoadEvent {
    PageLoadStage stage = PageLoadStage::started;
    std::string url;
};

enum class ProcessFailureKind {
    browser_exited,      // the whole browser process behind the view ended; the view is dead
    render_exited,       // the page's process ended; a reload brings the page back
    render_unresponsive, // the page's process stopped answering
    other,               // a frame, utility, GPU or other helper process
};

struct ProcessFailure {
    ProcessFailureKind kind = ProcessFailureKind::other;
    // ", {reason}, exit code {n}", or empty when the backend cannot tell.
    std::string details;
};

struct WebViewOptions {
    std::string label;
    std::string url;
    // Runs before any script of every page the view loads.
    std::string init_script;
    bool init_script_main_frame_only = true;
    Rgba background;
    // Extra arguments for the browser process; a backend whose engine has none ignores them.
    std::string browser_arguments;
    std::filesystem::path data_folder;
    // In the window's client area.
    LogicalRect bounds;
    // The view follows the window's size by itself.
    bool auto_resize = false;
    // Off: drags reach the page as ordinary HTML drag and drop.
    bool native_file_drop = false;
    bool devtools = false;

    // Every navigation of the view (the first one included) is asked first; false stops it.
    std::function<bool(std::string_view url)> navigation_allowed;
    std::function<void(const PageLoadEvent&)> on_page_load;
    std::function<void(const ProcessFailure&)> on_process_failure;
};

// A web view inside a window. Handles are shared; a closed view's handle answers errors. Every call is made
// on the main thread, and the handlers run there.
class WebView {
public:
    virtual ~WebView() = default;

    virtual const std::string& label() const = 0;
    virtual const std::string& window_label() const = 0;
    virtual bool alive() const = 0;

    virtual PlatformResult<std::string> url() = 0;
    virtual PlatformResult<void> reload() = 0;
    virtual PlatformResult<void> close() = 0;
    virtual PlatformResult<void> set_bounds(LogicalRect bounds) = 0;
    // Puts the view below its sibling views of the same window.
    virtual PlatformResult<void> move_to_bottom() = 0;
    // Delivers an event to the page's listeners; `payload_json` is one JSON text.
    virtual PlatformResult<void> emit(std::string_view event, std::string_view payload_json) = 0;
};

} // namespace ombrix::platform
