#pragma once

#include "platform/clock.h"
#include "platform/command_channel.h"
#include "platform/folders.h"
#include "platform/login_item.h"
#include "platform/frame_pacer.h"
#include "platform/installer.h"
#include "platform/main_loop.h"
#include "platform/picture.h"
#include "platform/platform_facts.h"
#include "platform/run_events.h"
#include "platform/single_instance.h"
#include "platform/stage_compositor.h"
#include "platform/toasts.h"
#include "platform/webview.h"
#include "platform/window.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::platform {

class BrowserExtensions;
class Clipboard;
class Dialogs;
class Opener;
class Taskbar;
class Tray;
class UserConsent;
class WindowFrame;
class PopupMenus;

// The computer's memory, in bytes: physical memory, and commit (physical memory with the page or swap file).
struct MemoryFigures {
    std::uint64_t total_physical = 0;
    std::uint64_t available_physical = 0;
    std::uint64_t total_commit = 0;
    std::uint64_t available_commit = 0;
    bool operator==(const MemoryFigures&) const = default;
};

// Where the computer's power comes from: a battery (with its charge in percent when the system knows it)
// or the mains.
struct PowerReading {
    bool on_battery = false;
    std::optional<std::uint8_t> percent;
    bool operator==(const PowerReading&) const = default;
};

// What the core may ask of the system. One instance lives for the whole process. Lookups (window, webview,
// window_webviews, args) may be made from any thread; calls into a Window or WebView, and the creation of
// either, only on the main thread (MainLoop::call from elsewhere).
class System {
public:
    virtual ~System() = default;

    virtual MainLoop& main_loop() = 0;
    virtual Clock& clock() = 0;

    // The per-user folders of APP_IDENTIFIER, or why they cannot be known (no home folder).
    virtual std::expected<UserFolders, std::string> user_folders() = 0;

    // The process's command line, the program's path first.
    virtual const std::vector<std::string>& args() const = 0;
    virtual std::string working_folder() const = 0;

    // Ends the process with `code` at once. The sim backend records the code and closes its loop instead, so
    // that a test can read it; callers therefore return normally after this call.
    virtual void exit_process(int code) = 0;

    // --- the run loop

    // Runs the event loop on the calling thread, which is the main thread: `handler` gets the ready event
    // first, then every later run event. The desktop backend returns only when the process ends; the sim
    // backend returns after the ready event, and the test steps its loop from then on.
    virtual void run(RunEventHandler handler) = 0;

    // Asks the loop to exit with `code`: an exit_requested event with the code, then the windows close, then
    // the exit event, then the process ends with the code. Callable from any thread. False when the loop is
    // gone and the request cannot be delivered.
    virtual bool request_exit(int code) = 0;

    // Closes every window, web view and the tray at once, without events: the clean-up before a process
    // ends outside the loop's own exit. Main thread, or any thread once the loop has ended.
    virtual void close_all() = 0;

    // Starts the program file again with exactly `args` (the program's path first) and does not wait for it.
    // This process goes on; the caller ends it.
    virtual std::expected<void, std::string> start_program(const std::vector<std::string>& args) = 0;

    // --- one instance per user

    // Claims `identifier` for this process. When another process holds it already, hands it this process's
    // args() and working_folder() and answers `handed`. Later launches reach `on_second_launch` on the main
    // thread. Called once, before run().
    virtual std::expected<InstanceRole, std::string> claim_single_instance(std::string_view identifier,
                                                                           SecondLaunchHandler on_second_launch) = 0;

    // --- windows and web views

    virtual PlatformResult<std::shared_ptr<Window>> create_window(const WindowOptions& options) = 0;
    // None when no window has that label (never created, or destroyed).
    virtual std::shared_ptr<Window> window(std::string_view label) = 0;

    virtual PlatformResult<std::shared_ptr<WebView>> create_webview(Window& window, WebViewOptions options) = 0;
    virtual std::shared_ptr<WebView> webview(std::string_view label) = 0;
    // The live web views of the window, in creation order.
    virtual std::vector<std::shared_ptr<WebView>> window_webviews(std::string_view window_label) = 0;

    // The address under which the program's own asset `path` ("index.html", no leading "/") is served.
    virtual std::string asset_url(std::string_view path) = 0;
    // The scheme of asset_url, and the http(s) host under which the backend also serves the assets (none
    // when it serves them only under its own scheme).
    virtual std::string asset_scheme() = 0;
    virtual std::optional<std::string> asset_http_host() = 0;

    // Installed once, before run(); receives every invoke() of every page.
    virtual void set_command_handler(CommandHandler handler) = 0;

    // --- notifications and the session

    virtual Toasts& toasts() = 0;

    // Calls `on_lock` on the main thread each time the user's session is locked, until
    // unwatch_session_lock. One watch at a time; `window` is the window the system delivers the news to.
    virtual std::expected<void, std::string> watch_session_lock(Window& window, std::function<void()> on_lock) = 0;
    virtual void unwatch_session_lock() = 0;

    // The system's verification of the user (platform/user_consent.h); none where the system has none, and
    // the core then takes its path for a verifier that is not available. Any thread.
    virtual UserConsent* user_consent() { return nullptr; }

    // --- facts of the platform shown to the user

    // The sentence that reports how web content is sandboxed by this backend's engine.
    virtual std::string sandbox_sentence() = 0;
    // The sentence that answers the user's request to try the sandbox again: what becomes of it, told truly
    // for this backend (a sandbox that is on stays on).
    virtual std::string sandbox_retry_sentence() = 0;
    // What the diagnostics report and the chrome's state say of the system. Any thread.
    virtual PlatformFacts platform_facts() = 0;

    // Whether windows can be shown: the desktop is reached here, after the single-instance claim, so that a
    // launch that only hands over or quits needs no display. Fails with one sentence when there is none.
    virtual std::expected<void, std::string> open_desktop() { return {}; }

    // --- the desktop around the windows (platform/tray.h, taskbar.h, window_frame.h)

    // None: this backend has no such part of the desktop, and the core takes its path for a missing one.
    virtual Tray* tray() { return nullptr; }
    virtual Taskbar* taskbar() { return nullptr; }
    virtual Clipboard* clipboard() { return nullptr; }
    virtual WindowFrame* window_frame() { return nullptr; }
    virtual PopupMenus* popup_menus() { return nullptr; }

    // The start of the program at sign-in; none when this backend has no such facility.
    virtual LoginItem* login_item() { return nullptr; }
    // The full path of the running program, or why it is not known. Any thread.
    virtual std::expected<std::string, std::string> program_file() const
    {
        return std::unexpected(std::string("the program's own path is not known"));
    }
    // File dialogs, and the opener of files and folders (platform/dialogs.h, opener.h).
    virtual Dialogs* dialogs() { return nullptr; }
    virtual Opener* opener() { return nullptr; }
    // The browser extensions of service profiles (platform/browser_extensions.h); none: this backend's
    // engine has none, and says nothing of why.
    virtual BrowserExtensions* browser_extensions() { return nullptr; }
    // The user's Downloads folder as the system names it; none when it names none. Creates nothing.
    virtual std::optional<std::filesystem::path> downloads_folder() { return std::nullopt; }
    // Marks a downloaded file as coming from the internet, the system's way: `host_url` is the download's
    // address, `referrer_url` the page that started it (either may be none). A mark the file has already is
    // kept (answers false); true when it was marked now; the error's description (lower case) when it
    // cannot be. Any thread.
    virtual std::expected<bool, std::string> mark_from_internet(const std::filesystem::path& file,
                                                                const std::optional<std::string>& host_url,
                                                                const std::optional<std::string>& referrer_url)
    {
        (void)file;
        (void)host_url;
        (void)referrer_url;
        return std::unexpected(not_available_text());
    }
    // The folder in which programs keep their per-user settings, each in a folder of its own name (where
    // another program's data is looked for); none when the system names none. Creates nothing.
    virtual std::optional<std::filesystem::path> settings_home() { return std::nullopt; }

    // --- updates

    // How this copy of the program was installed. Any thread.
    virtual BundleKind bundle_kind() const { return BundleKind::other; }
    // The name of this system and processor in the update feed ("windows-x86_64"). Any thread.
    virtual std::string update_target() const = 0;
    // The system is shutting down or restarting: nothing new should be started on the way out. Any thread.
    virtual bool shutting_down() const { return false; }
    // This process's id. Any thread.
    virtual std::uint32_t process_id() const = 0;
    // Starts the update installer `file` with `args` (the installer's own switches first) and does not wait
    // for it; the caller ends this process next. Fails with the system's reason, or "not available" where
    // this build has no installer to start. Any thread.
    virtual std::expected<void, std::string> start_installer(const std::filesystem::path& file,
                                                             const std::vector<std::string>& args)
    {
        (void)file;
        (void)args;
        return std::unexpected(not_available_text());
    }

    // The default icon of the program's windows; none when the program has none. Any thread.
    virtual std::optional<RgbaPicture> window_icon() const { return std::nullopt; }

    // The system's accent colour; none when it cannot be read. Main thread.
    virtual std::optional<Rgba> accent_color() { return std::nullopt; }
    // The computer's physical memory in bytes; none when the system does not say. Any thread.
    virtual std::optional<std::uint64_t> total_memory() { return std::nullopt; }
    // The number of logical processors the system offers. Any thread.
    virtual std::uint32_t logical_processors() { return 1; }

    // --- service views

    // The memory figures of the computer; none when the system does not say. Any thread.
    virtual std::optional<MemoryFigures> memory_figures() { return std::nullopt; }

    // The power source; none when the system does not say (the core counts that as the mains). Any thread.
    virtual std::optional<PowerReading> power_reading() { return std::nullopt; }
    // How long the user has not touched keyboard or pointer; none when the system does not say. Any thread.
    virtual std::optional<Clock::Duration> input_idle() { return std::nullopt; }
    // When the user last pressed a key or button in the window, on the monotonic clock, counting only real
    // input (never events another program sent) while the window was the active one; none when there was
    // none, the window is not active now, or the backend cannot tell. Main thread.
    virtual std::optional<Clock::Instant> last_input_in(std::string_view window_label)
    {
        (void)window_label;
        return std::nullopt;
    }

    // What this backend's engine offers of the optional parts of a web view. Any thread.
    virtual WebViewFeatures features() { return {}; }

    // create_webview, answering through `done` (main thread, once) when the engine has finished the view:
    // for engines that build views asynchronously, and for holding a build back in tests. Main thread.
    virtual void build_webview(Window& window, WebViewOptions options,
                               std::function<void(PlatformResult<std::shared_ptr<WebView>>)> done)
    {
        done(create_webview(window, std::move(options)));
    }

    // Deletes the store `id` inside the shared data folder `shared_folder` (WebViewOptions::store_id) with
    // everything the engine kept in it. Fails while a view still uses the store. Main thread; `done` runs
    // there once.
    virtual void remove_store(const std::filesystem::path& shared_folder, const StoreId& id, WebViewDone done)
    {
        (void)shared_folder;
        (void)id;
        done(std::unexpected(not_available_text()));
    }
    // The folders inside a view's profile folder (the store of WebViewOptions::data_folder and store_id as the
    // engine lays it out) that hold the disk cache WebView::clear_cache empties; none where the engine keeps
    // no such folder. Any thread.
    virtual std::vector<std::filesystem::path> disk_cache_folders(const std::filesystem::path& profile)
    {
        (void)profile;
        return {};
    }
    // --- the stage of a window

    // Paces to the refresh of the monitor that shows the window; none when the display cannot be waited on.
    // Any thread.
    virtual std::unique_ptr<FramePacer> frame_pacer(std::string_view window_label)
    {
        (void)window_label;
        return nullptr;
    }
    // The corner layer and view regions of the stage; none where views are rounded and cut through
    // WebView::set_shape instead. Main thread.
    virtual StageCompositor* stage_compositor() { return nullptr; }
    // `length` pixels of the screen in a row from `at` (physical pixels), read now. Any thread.
    virtual PlatformResult<std::vector<Rgba>> read_screen_strip(PhysicalPosition at, std::int32_t length)
    {
        (void)at;
        (void)length;
        return std::unexpected(not_available_text());
    }
    // Where the client area of a window begins on the screen, in physical pixels. Main thread.
    virtual PlatformResult<PhysicalPosition> client_origin(std::string_view window_label)
    {
        (void)window_label;
        return std::unexpected(not_available_text());
    }
};

} // namespace ombrix::platform
