#pragma once

#include "platform/desktop_system.h"
#include "platform/gtk/appearance.h"
#include "platform/platform_facts.h"
#include "platform/gtk/desktop_clipboard.h"
#include "platform/posix/xdg_autostart.h"
#include "platform/gtk/desktop_dialogs.h"
#include "platform/gtk/desktop_extensions.h"
#include "platform/gtk/desktop_opener.h"
#include "platform/gtk/desktop_taskbar.h"
#include "platform/gtk/desktop_toasts.h"
#include "platform/gtk/desktop_popup_menus.h"
#include "platform/gtk/desktop_tray.h"
#include "platform/gtk/desktop_webview.h"
#include "platform/gtk/desktop_window.h"
#include "platform/gtk/gtk_main_loop.h"
#include "platform/gtk/instance_socket.h"
#include "platform/gtk/service_profile.h"
#include "platform/gtk/session_lock.h"
#include "platform/gtk/web_contexts.h"
#include "platform/gtk/web_sandbox.h"
#include "platform/run_exit.h"
#include "platform/system.h"
#include "platform/threads.h"
#include "platform/webview_registry.h"
#include "platform/window_registry.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::platform::gtk {

// The desktop on GTK 3 and WebKitGTK. Made on the main thread (create_desktop_system); the display is
// opened only when the first window needs it, or by open_desktop, so that the single-instance hand-over
// works without one.
class GtkSystem final : public System {
public:
    explicit GtkSystem(DesktopSetup setup);
    ~GtkSystem() override;

    MainLoop& main_loop() override;
    Clock& clock() override;
    std::expected<UserFolders, std::string> user_folders() override;
    const std::vector<std::string>& args() const override;
    std::string working_folder() const override;

    // Standard streams are flushed and the process ends on the spot; nothing else runs, so threads that are
    // still working cannot meet objects torn down under them.
    void exit_process(int code) override;

    void run(RunEventHandler handler) override;
    bool request_exit(int code) override;
    void close_all() override;
    // Gives up the single-instance socket first: the new process must become the first instance, not hand
    // its launch to this one, which is ending.
    std::expected<void, std::string> start_program(const std::vector<std::string>& args) override;

    std::expected<InstanceRole, std::string> claim_single_instance(std::string_view identifier,
                                                                   SecondLaunchHandler on_second_launch) override;

    PlatformResult<std::shared_ptr<Window>> create_window(const WindowOptions& options) override;
    std::shared_ptr<Window> window(std::string_view label) override;
    PlatformResult<std::shared_ptr<WebView>> create_webview(Window& window, WebViewOptions options) override;
    std::shared_ptr<WebView> webview(std::string_view label) override;
    std::vector<std::shared_ptr<WebView>> window_webviews(std::string_view window_label) override;

    std::string asset_url(std::string_view path) override;
    std::string asset_scheme() override;
    std::optional<std::string> asset_http_host() override;

    void set_command_handler(CommandHandler handler) override;

    Toasts& toasts() override;
    std::expected<void, std::string> watch_session_lock(Window& window, std::function<void()> on_lock) override;
    void unwatch_session_lock() override;

    std::string sandbox_sentence() override;
    std::string sandbox_retry_sentence() override;
    // "linux"; the distribution's name (os-release) and WebKitGTK's version.
    PlatformFacts platform_facts() override;
    // Starts GTK on the display of DISPLAY or WAYLAND_DISPLAY; answers the same on every later call.
    std::expected<void, std::string> open_desktop() override;

    Tray* tray() override;
    LoginItem* login_item() override { return &m_login_item; }
    std::expected<std::string, std::string> program_file() const override;
    // The kind the build was made as (OMBRIX_BUNDLE); it has no installer of its own to start.
    BundleKind bundle_kind() const override;
    std::string update_target() const override;
    std::uint32_t process_id() const override;
    PopupMenus* popup_menus() override;
    std::optional<RgbaPicture> window_icon() const override;
    Taskbar* taskbar() override;
    Clipboard* clipboard() override { return &m_clipboard; }
    Dialogs* dialogs() override;
    DesktopDialogs& desktop_dialogs() { return m_dialogs; }
    Opener* opener() override;
    BrowserExtensions* browser_extensions() override { return &m_extensions; }
    // The XDG Downloads folder (user-dirs.dirs); none when it is unset or names the home folder itself.
    std::optional<std::filesystem::path> downloads_folder() override;
    // The freedesktop origin attributes (user.xdg.origin.url, user.xdg.referrer.url).
    std::expected<bool, std::string> mark_from_internet(const std::filesystem::path& file,
                                                        const std::optional<std::string>& host_url,
                                                        const std::optional<std::string>& referrer_url) override;
    // The XDG config home ($XDG_CONFIG_HOME, or ~/.config).
    std::optional<std::filesystem::path> settings_home() override;
    // The appearance portal's accent, else the GTK theme's selection colour.
    std::optional<Rgba> accent_color() override;
    std::optional<std::uint64_t> total_memory() override;
    std::uint32_t logical_processors() override;
    std::optional<MemoryFigures> memory_figures() override;
    std::optional<PowerReading> power_reading() override;
    std::optional<Clock::Duration> input_idle() override;
    std::optional<Clock::Instant> last_input_in(std::string_view window_label) override;
    WebViewFeatures features() override;
    void remove_store(const std::filesystem::path& shared_folder, const StoreId& id, WebViewDone done) override;
    std::vector<std::filesystem::path> disk_cache_folders(const std::filesystem::path& profile) override;
    PlatformResult<std::vector<Rgba>> read_screen_strip(PhysicalPosition at, std::int32_t length) override;
    PlatformResult<PhysicalPosition> client_origin(std::string_view window_label) override;
    std::unique_ptr<FramePacer> frame_pacer(std::string_view window_label) override;

    // --- what this backend knows beyond the interface (main thread)

    Theme system_theme();
    std::shared_ptr<DesktopWebView> desktop_webview(std::string_view label);

private:
    const WebSandbox& sandbox();
    WebContexts& contexts();
    void window_destroyed(const std::string& label);
    void webview_closed(const std::string& label);
    void require_main_thread(const char* op) const;

    DesktopSetup m_setup;
    std::string m_working_folder;
    std::string m_program_file; // what /proc/self/exe named at start
    posix::XdgAutostart m_login_item = posix::XdgAutostart::from_environment();
    GtkMainLoop m_loop;
    std::optional<std::expected<void, std::string>> m_desktop; // main thread: the outcome of open_desktop
    std::unique_ptr<Appearance> m_appearance;                  // once the desktop is open
    std::atomic<bool> m_cut_out{false}; // set once the desktop is open (X11 only); read from any thread
    DesktopToasts m_toasts;
    SessionLockWatch m_session;
    std::optional<std::string> m_session_window;

    std::once_flag m_facts_once;
    PlatformFacts m_facts;
    std::once_flag m_sandbox_once;
    WebSandbox m_sandbox;
    std::unique_ptr<WebContexts> m_contexts;
    std::unique_ptr<InstanceServer> m_instance;
    std::unique_ptr<DesktopTray> m_tray;
    std::unique_ptr<DesktopPopupMenus> m_popup_menus;
    DesktopTaskbar m_taskbar;
    DesktopClipboard m_clipboard;
    DesktopDialogs m_dialogs;
    DesktopOpener m_opener;
    DesktopExtensions m_extensions;

    WindowRegistry<DesktopWindow> m_windows;
    WebViewRegistry<DesktopWebView> m_webviews;
    LiveStores m_live_stores; // main thread

    // Main thread only.
    // Removals of stores, each deleting its folder on a thread of its own; joined at the end.
    std::vector<platform::Thread> m_store_removals;
    CommandHandler m_command_handler;
    int m_exit_code = 0;
    RunExit m_run{m_loop, {
                              .windows = [this] { return m_windows.all<Window>(); },
                              .end =
                                  [this](int code) {
                                      m_exit_code = code;
                                      m_loop.quit();
                                  },
                          }};
};

} // namespace ombrix::platform::gtk
