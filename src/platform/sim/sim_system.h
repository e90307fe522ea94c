#pragma once

#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_dialogs.h"
#include "platform/sim/sim_extensions.h"
#include "platform/sim/sim_main_loop.h"
#include "platform/sim/sim_opener.h"
#include "platform/sim/sim_screen.h"
#include "platform/sim/sim_clipboard.h"
#include "platform/sim/sim_stage.h"
#include "platform/sim/sim_taskbar.h"
#include "platform/sim/sim_registry.h"
#include "platform/sim/sim_toasts.h"
#include "platform/sim/sim_popup_menus.h"
#include "platform/sim/sim_tray.h"
#include "platform/sim/sim_user_consent.h"
#include "platform/sim/sim_web_engine.h"
#include "platform/sim/sim_webview.h"
#include "platform/sim/sim_window.h"
#include "platform/sim/sim_window_frame.h"
#include "platform/run_exit.h"
#include "platform/system.h"
#include "platform/webview_registry.h"
#include "platform/window_registry.h"

#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::platform::sim {

// The sandbox sentence of the product's own engine, which the simulated one stands in for.
inline constexpr std::string_view SIM_SANDBOX_SENTENCE = "On. WebView2 sandboxes each page\u2019s renderer process.";
// Its answer to a retry: the product's engine turns the sandbox off until the next start.
inline constexpr std::string_view SIM_SANDBOX_RETRY_SENTENCE =
    "Off: Ombrix will try the sandbox again at its next start. Until then pages run with your full file access.";

// The Windows the simulated machine runs, as RtlGetVersion reports it.
struct SimWindowsVersion {
    unsigned major = 10;
    unsigned minor = 0;
    unsigned build = 22631;
};

// The simulated system: its own clock, main loop, desktop, windows, web views, notification centre and
// session, and the folders the test chose (or the error a machine without a home folder gives). The
// constructing thread is the main thread. Test hooks are called on the main thread unless they say
// otherwise.
class SimSystem final : public System {
public:
    explicit SimSystem(std::expected<UserFolders, std::string> folders,
                       std::vector<std::string> args = {"ombrix"});
    // The clock outlives the web engine that watches it.
    ~SimSystem() override;

    MainLoop& main_loop() override;
    Clock& clock() override;
    std::expected<UserFolders, std::string> user_folders() override;
    const std::vector<std::string>& args() const override;
    std::string working_folder() const override;

    // Records the first code asked for (a process ends only once) and closes the main loop.
    void exit_process(int code) override;

    // Fires the ready event and returns; the test steps the loop from then on.
    void run(RunEventHandler handler) override;
    bool request_exit(int code) override;
    void close_all() override;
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
    UserConsent* user_consent() override { return &m_user_consent; }

    std::string sandbox_sentence() override;
    std::string sandbox_retry_sentence() override;
    // A Windows machine with a WebView2 runtime: "windows", not code-signed.
    PlatformFacts platform_facts() override;
    std::expected<void, std::string> open_desktop() override;

    Tray* tray() override { return &m_tray; }
    LoginItem* login_item() override { return m_login_item ? m_login_item.get() : &m_registry; }
    std::expected<std::string, std::string> program_file() const override;
    BundleKind bundle_kind() const override;
    std::string update_target() const override { return "windows-x86_64"; }
    bool shutting_down() const override;
    std::uint32_t process_id() const override;
    // Recorded among the program starts (installer first, then its arguments), and failing as they do.
    std::expected<void, std::string> start_installer(const std::filesystem::path& file,
                                                     const std::vector<std::string>& args) override;
    Taskbar* taskbar() override { return &m_taskbar; }
    Clipboard* clipboard() override { return &m_clipboard; }
    WindowFrame* window_frame() override { return &m_window_frame; }
    PopupMenus* popup_menus() override { return &m_popup_menus; }
    Dialogs* dialogs() override { return &m_dialogs; }
    Opener* opener() override { return &m_opener; }
    BrowserExtensions* browser_extensions() override { return &m_extensions; }
    // $XDG_DOWNLOAD_DIR when it is set and not empty.
    std::optional<std::filesystem::path> downloads_folder() override;
    // The Zone.Identifier text WebView2's host writes, kept by path (web_engine().downloads().marks()).
    std::expected<bool, std::string> mark_from_internet(const std::filesystem::path& file,
                                                        const std::optional<std::string>& host_url,
                                                        const std::optional<std::string>& referrer_url) override;
    // $APPDATA when it is set to an absolute path, as on the Windows the simulated machine runs.
    std::optional<std::filesystem::path> settings_home() override;
    std::optional<Rgba> accent_color() override;
    std::optional<std::uint64_t> total_memory() override;
    std::uint32_t logical_processors() override;
    std::optional<MemoryFigures> memory_figures() override;
    std::optional<PowerReading> power_reading() override;
    std::optional<Clock::Duration> input_idle() override;
    std::optional<Clock::Instant> last_input_in(std::string_view window_label) override;
    WebViewFeatures features() override;
    void build_webview(Window& window, WebViewOptions options,
                       std::function<void(PlatformResult<std::shared_ptr<WebView>>)> done) override;
    void remove_store(const std::filesystem::path& shared_folder, const StoreId& id, WebViewDone done) override;
    // WebView2's layout: the script code cache.
    std::vector<std::filesystem::path> disk_cache_folders(const std::filesystem::path& profile) override;
    std::unique_ptr<FramePacer> frame_pacer(std::string_view window_label) override;
    StageCompositor* stage_compositor() override { return &m_compositor; }
    PlatformResult<std::vector<Rgba>> read_screen_strip(PhysicalPosition at, std::int32_t length) override;
    PlatformResult<PhysicalPosition> client_origin(std::string_view window_label) override;

    // --- for tests

    SimClock& sim_clock() { return m_clock; }
    SimMainLoop& sim_loop() { return m_loop; }
    SimScreen& screen() { return m_screen; }
    SimToasts& sim_toasts() { return m_toasts; }
    SimClipboard& sim_clipboard() { return m_clipboard; }
    SimTray& sim_tray() { return m_tray; }
    SimRegistry& sim_registry() { return m_registry; }
    // Launch at login through another facility than the registry (the XDG one, for one).
    void set_login_item(std::unique_ptr<LoginItem> item) { m_login_item = std::move(item); }
    // The program's own path; none: it cannot be determined.
    void set_program_file(std::optional<std::string> path);
    // The kind of build this is (at first the Windows installer's), and whether the system is going down.
    void set_bundle_kind(BundleKind kind);
    void set_shutting_down(bool down);
    SimTaskbar& sim_taskbar() { return m_taskbar; }
    SimUserConsent& sim_user_consent() { return m_user_consent; }
    SimWindowFrame& sim_window_frame() { return m_window_frame; }
    SimPopupMenus& sim_popup_menus() { return m_popup_menus; }
    SimDialogs& sim_dialogs() { return m_dialogs; }
    SimOpener& sim_opener() { return m_opener; }
    // The browser extensions of every profile, the failures a test sets, the record of calls.
    SimExtensions& sim_extensions() { return m_extensions; }
    // The engine behind the web views: features, scripted pages, cookies, held answers, the call record.
    SimWebEngine& web_engine() { return m_engine; }
    SimStageCompositor& sim_compositor() { return m_compositor; }
    // The display's refresh on the simulated clock (any thread); none, at first: it cannot be waited on.
    void set_frame_interval(std::optional<Clock::Duration> interval);
    // What the screen shows at a physical point (any thread); none, at first: the screen cannot be read.
    void set_screen_pixels(std::function<Rgba(PhysicalPosition)> pixels);
    // What accent_color and total_memory answer (any thread); at first 16 GiB and no accent colour.
    void set_accent_color(std::optional<Rgba> color);
    void set_total_memory(std::optional<std::uint64_t> bytes);
    // What platform_facts reports (any thread): at first Windows 10.0.22631 and WebView2 131.0.2903.86; a
    // runtime version of none is one that cannot be read.
    void set_windows_version(SimWindowsVersion version);
    void set_webview2_version(std::optional<std::string> version);
    // What logical_processors answers (any thread); at first 8.
    void set_logical_processors(std::uint32_t count);
    // The machine has no desktop: open_desktop fails with `sentence` (empty: it has one again).
    void set_no_desktop(std::string sentence);
    // What memory_figures answers (any thread); at first 16 GiB of physical memory with 12 available and
    // 24 GiB of commit with 18 free. Its total is kept equal to total_memory's.
    void set_memory_figures(std::optional<MemoryFigures> figures);
    std::optional<int> exit_code() const; // any thread
    // What power_reading answers (any thread); at first the mains.
    void set_power_reading(std::optional<PowerReading> reading);
    // The user's last input was `idle` ago on the simulated clock; input_idle grows with the clock from
    // here. None: the system does not say (the start).
    void set_input_idle(std::optional<Clock::Duration> idle);
    // The user presses a key or button in the window now (it counts while the window has the focus).
    void user_input_in(std::string_view window_label);

    void set_working_folder(std::string folder);

    std::shared_ptr<SimWindow> sim_window(std::string_view label);
    std::shared_ptr<SimWebView> sim_webview(std::string_view label);
    // Every live web view, in creation order.
    std::vector<std::shared_ptr<SimWebView>> sim_webviews() const { return m_webviews.all(); }

    // What the window-state store gives a window with this label when it is created.
    void set_window_state(std::string label, PhysicalSize size, PhysicalPosition position, bool maximized = false,
                          bool fullscreen = false);

    // The next `count` creations of a web view labelled `label` fail with `reason` (count < 0: all of them).
    void fail_webview_creations(std::string label, int count, std::string reason);
    // Later window creations fail with `reason`; an empty reason ends that.
    void fail_window_creations(std::string reason);
    // Later starts of the program fail with `reason`; an empty reason ends that.
    void fail_program_starts(std::string reason);
    // Later session watches fail with `reason`; an empty reason ends that.
    void fail_session_watch(std::string reason);

    // Another process already holds the single-instance identifier, so claims answer `handed`.
    void set_other_instance_running(bool running);
    // The launch this process handed on (after a claim answered `handed`).
    std::optional<SecondLaunch> handed_launch() const;
    // A later launch of the program reaches the first one: the handler runs as a job of the main loop.
    // Answers false when no instance claimed the identifier.
    bool second_launch(std::vector<std::string> args, std::string working_folder = "/");

    // A page calls invoke(); `reply` gets the answer (on the main thread). `origin` none: the view's own.
    // `frame`: the calling frame, the top one unless given. Answers false when no command handler is
    // installed.
    bool invoke(std::string webview_label, std::string name, std::string args_json, InvokeReply reply,
                std::optional<std::string> origin = std::nullopt, InvokeFrame frame = {});

    // The session locks: the watch's handler runs as a job of the main loop. False when nothing watches.
    bool lock_session();
    std::optional<std::string> session_watch_window() const;

    // Called for every event a web view emits, on the main thread.
    void set_emit_observer(SimWebView::EmitObserver observer);

    // Called once, on whichever thread ends the program, as soon as its exit code is set.
    void set_exit_observer(std::function<void()> observer);

    // Every program start asked for, in order.
    std::vector<std::vector<std::string>> started_programs() const;

    // Run events delivered so far, in order.
    const std::vector<RunEvent>& run_events() const { return m_run_events; }

private:
    void window_destroyed(const std::string& label);
    void webview_closed(const std::string& label);

    SimClock m_clock;
    SimMainLoop m_loop{m_clock};
    SimScreen m_screen;
    SimToasts m_toasts;
    SimTray m_tray{m_loop};
    SimRegistry m_registry;
    std::unique_ptr<LoginItem> m_login_item;
    mutable std::mutex m_program_file_mutex;
    std::optional<std::string> m_program_file{"C:\\Program Files\\Ombrix\\Ombrix.exe"};
    BundleKind m_bundle_kind = BundleKind::nsis;
    bool m_shutting_down = false;
    SimTaskbar m_taskbar{m_loop};
    SimUserConsent m_user_consent;
    SimClipboard m_clipboard{m_clock};
    SimWindowFrame m_window_frame{m_loop};
    SimPopupMenus m_popup_menus{m_loop};
    SimDialogs m_dialogs{m_loop};
    SimOpener m_opener;
    SimWebEngine m_engine{m_clock, m_loop};
    SimExtensions m_extensions{m_loop, m_engine};
    SimStageCompositor m_compositor;
    std::expected<UserFolders, std::string> m_folders;
    std::vector<std::string> m_args;

    WindowRegistry<SimWindow> m_windows;
    WebViewRegistry<SimWebView> m_webviews;
    mutable std::mutex m_mutex; // everything below that other threads may read
    std::optional<int> m_exit_code;
    std::function<void()> m_exit_observer;
    std::optional<Clock::Duration> m_frame_interval;
    std::function<Rgba(PhysicalPosition)> m_screen_pixels;
    std::string m_working_folder = "/";
    std::map<std::string, Clock::Instant, std::less<>> m_window_inputs;
    // Closed views live on with the system: a closing one is still inside its own member.
    std::vector<std::shared_ptr<SimWebView>> m_gone_webviews;
    std::map<std::string, std::pair<int, std::string>, std::less<>> m_webview_failures;
    std::string m_window_failure;
    std::string m_program_start_failure;
    std::vector<std::vector<std::string>> m_started_programs;
    bool m_other_instance = false;
    std::optional<SecondLaunch> m_handed;
    SecondLaunchHandler m_second_launch_handler;
    struct SavedWindowState {
        PhysicalSize size;
        PhysicalPosition position;
        bool maximized = false;
        bool fullscreen = false;
    };
    std::map<std::string, SavedWindowState, std::less<>> m_window_states;
    std::string m_session_watch_failure;
    std::optional<std::string> m_session_window;
    std::function<void()> m_session_handler;
    std::optional<Rgba> m_accent;
    std::optional<std::uint64_t> m_total_memory = 16ULL << 30;
    SimWindowsVersion m_windows_version;
    std::optional<std::string> m_webview2_version = "131.0.2903.86";
    std::uint32_t m_logical_processors = 8;
    std::string m_no_desktop;
    std::optional<MemoryFigures> m_memory_figures =
        MemoryFigures{16ULL << 30, 12ULL << 30, 24ULL << 30, 18ULL << 30};
    std::optional<PowerReading> m_power = PowerReading{};
    std::optional<Clock::Instant> m_last_input;

    // Main thread only.
    std::vector<RunEvent> m_run_events;
    CommandHandler m_command_handler;
    SimWebView::EmitObserver m_emit_observer;
    RunExit m_run{m_loop, {
                              .windows = [this] { return m_windows.all<Window>(); },
                              .end = [this](int code) { exit_process(code); },
                              .seen = [this](const RunEvent& event) { m_run_events.push_back(event); },
                          }};
};

} // namespace ombrix::platform::sim
