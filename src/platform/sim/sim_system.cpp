/*
 * Plays the whole desktop in memory: windows, web views, the tray, the session and the machine's
 * facts sit behind one object, and the set_ and fail_ methods decide what later calls answer.
 * Clock advances are passed to the web engine, and the end of a window is passed to its web views
 * and then to the run state. Handlers kept under m_mutex are taken out and run or posted after it
 * is released, since they may call back in here. The process id and two folders come from the real
 * process.
 */
#include "platform/sim/sim_system.h"

#include <cstdlib>
#include <unistd.h>

#include <utility>

namespace ombrix::platform::sim {

namespace {
// "<scheme>://<host>[:<port>]" of a simple absolute address; enough for the addresses tests give.
std::string origin_of(std::string_view url)
{
    auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos)
        return {};
    auto rest = url.substr(scheme_end + 3);
    auto host_end = rest.find_first_of("/?#");
    return std::string(url.substr(0, scheme_end + 3)) + std::string(rest.substr(0, host_end));
}
} // namespace

SimSystem::SimSystem(std::expected<UserFolders, std::string> folders, std::vector<std::string> args)
    : m_folders(std::move(folders)), m_args(std::move(args))
{
    // Work in the engine that waits for a time moves on when a test advances the clock, with no
    // timer thread here.
    m_clock.set_advance_observer([this](Clock::Instant now) { m_engine.clock_advanced(now); });
}

SimSystem::~SimSystem()
{
    // The observer captures `this` and uses the engine, so it is taken off before the members are
    // destroyed.
    m_clock.set_advance_observer(nullptr);
}

MainLoop& SimSystem::main_loop()
{
    return m_loop;
}

Clock& SimSystem::clock()
{
    return m_clock;
}

std::expected<UserFolders, std::string> SimSystem::user_folders()
{
    return m_folders;
}

const std::vector<std::string>& SimSystem::args() const
{
    return m_args;
}

std::string SimSystem::working_folder() const
{
    std::lock_guard lock(m_mutex);
    return m_working_folder;
}

void SimSystem::set_working_folder(std::string folder)
{
    std::lock_guard lock(m_mutex);
    m_working_folder = std::move(folder);
}

void SimSystem::exit_process(int code)
{
    std::function<void()> observer;
    {
        std::lock_guard lock(m_mutex);
        // The first exit code stands: after exit_process(0), a call with 3 leaves 0. The observer
        // is moved out along with it, so it runs at most once, and later calls just close the loop
        // again.
        if (!m_exit_code) {
            m_exit_code = code;
            observer = std::move(m_exit_observer);
        }
    }
    // The loop is closed before the observer runs, and the lock is already released, so the
    // observer may read exit_code().
    m_loop.close();
    if (observer)
        observer();
}

void SimSystem::set_exit_observer(std::function<void()> observer)
{
    std::lock_guard lock(m_mutex);
    m_exit_observer = std::move(observer);
}

std::optional<int> SimSystem::exit_code() const
{
    std::lock_guard lock(m_mutex);
    return m_exit_code;
}

// --- run loop

void SimSystem::run(RunEventHandler handler)
{
    m_run.start(std::move(handler));
}

bool SimSystem::request_exit(int code)
{
    return m_run.request(code);
}

void SimSystem::close_all()
{
    // The run state learns of the teardown first, ahead of any window_gone() report that
    // discarding the windows brings.
    m_run.closing_all();
    for (auto& w : m_windows.all())
        w->discard();
    m_tray.close_all();
}

std::expected<void, std::string> SimSystem::start_program(const std::vector<std::string>& args)
{
    std::lock_guard lock(m_mutex);
    // An empty reason means that no failure is set; the other fail_ methods with a plain string
    // follow the same rule.
    if (!m_program_start_failure.empty())
        return std::unexpected(m_program_start_failure);
    // No process is started: the arguments are kept for started_programs(), and a refused start
    // leaves no trace there.
    m_started_programs.push_back(args);
    return {};
}

void SimSystem::fail_program_starts(std::string reason)
{
    std::lock_guard lock(m_mutex);
    m_program_start_failure = std::move(reason);
}

std::vector<std::vector<std::string>> SimSystem::started_programs() const
{
    std::lock_guard lock(m_mutex);
    return m_started_programs;
}

// --- single instance

std::expected<InstanceRole, std::string> SimSystem::claim_single_instance(std::string_view,
                                                                          SecondLaunchHandler on_second_launch)
{
    std::lock_guard lock(m_mutex);
    // With another instance running, this one's arguments and folder are kept as the launch it
    // handed over, and its own handler is dropped, since it will not receive launches.
    if (m_other_instance) {
        m_handed = SecondLaunch{m_args, m_working_folder};
        return InstanceRole::handed;
    }
    m_second_launch_handler = std::move(on_second_launch);
    return InstanceRole::first;
}

void SimSystem::set_other_instance_running(bool running)
{
    std::lock_guard lock(m_mutex);
    m_other_instance = running;
}

std::optional<SecondLaunch> SimSystem::handed_launch() const
{
    std::lock_guard lock(m_mutex);
    return m_handed;
}

bool SimSystem::second_launch(std::vector<std::string> args, std::string working_folder)
{
    SecondLaunchHandler handler;
    {
        std::lock_guard lock(m_mutex);
        // Copied, not moved, because further launches may follow. It stays empty until an instance
        // has claimed the first role, and then the launch is refused.
        handler = m_second_launch_handler;
    }
    if (!handler)
        return false;
    // The handler runs as a task of the main loop, not on the caller's thread. The lambda is
    // mutable so that it can move the launch on.
    return m_loop.post([handler, launch = SecondLaunch{std::move(args), std::move(working_folder)}]() mutable {
        handler(std::move(launch));
    });
}

// --- windows and web views

PlatformResult<std::shared_ptr<Window>> SimSystem::create_window(const WindowOptions& options)
{
    std::shared_ptr<SimWindow> w;
    {
        std::lock_guard lock(m_mutex);
        if (!m_window_failure.empty())
            return std::unexpected(m_window_failure);
        // An early refusal that avoids building a window. The label is not reserved by it: add()
        // runs after the lock is released and can still refuse if another thread took the label
        // meanwhile.
        if (auto free = m_windows.label_free(options.label); !free)
            return std::unexpected(free.error());
        w = std::make_shared<SimWindow>(options, m_screen, m_loop,
                                        [this](const std::string& label) { window_destroyed(label); });
        // Saved state is applied before the window is registered, so nobody can look it up
        // unrestored. The state stays in the map and serves a later window with the same label
        // too.
        if (auto it = m_window_states.find(options.label); it != m_window_states.end())
            w->restore(it->second.size, it->second.position, it->second.maximized, it->second.fullscreen);
    }
    if (auto added = m_windows.add(w); !added)
        return std::unexpected(added.error());
    // Counted once registration has succeeded, so a refused window does not reach the run state.
    m_run.window_made();
    return std::shared_ptr<Window>(w);
}

void SimSystem::window_destroyed(const std::string& label)
{
    // The window leaves the registry first, so create_webview() refuses it from here on. Whether
    // it was the last one is remembered for the report at the end.
    bool last = m_windows.remove(label);
    auto views = m_webviews.of_window(label);
    {
        std::lock_guard lock(m_mutex);
        // A session watch belongs to one window and ends with it; a watch on another window is
        // left alone.
        if (m_session_window == label) {
            m_session_window.reset();
            m_session_handler = nullptr;
        }
    }
    // Told outside the lock, because webview_closed() takes m_mutex. The run state hears of the
    // loss after the views do.
    for (auto& v : views)
        v->window_gone();
    m_run.window_gone(last);
}

std::shared_ptr<Window> SimSystem::window(std::string_view label)
{
    return sim_window(label);
}

std::shared_ptr<SimWindow> SimSystem::sim_window(std::string_view label)
{
    return m_windows.find(label);
}

void SimSystem::set_window_state(std::string label, PhysicalSize size, PhysicalPosition position, bool maximized,
                                 bool fullscreen)
{
    // Read by create_window() alone, so a window that is already open does not move.
    std::lock_guard lock(m_mutex);
    m_window_states[std::move(label)] = SavedWindowState{size, position, maximized, fullscreen};
}

void SimSystem::fail_window_creations(std::string reason)
{
    std::lock_guard lock(m_mutex);
    m_window_failure = std::move(reason);
}

PlatformResult<std::shared_ptr<WebView>> SimSystem::create_webview(Window& window, WebViewOptions options)
{
    std::string window_label = window.label();
    {
        std::lock_guard lock(m_mutex);
        // Both checks are needed: a window can be registered yet no longer alive, or belong to no
        // registry entry at all.
        if (!m_windows.contains(window_label) || !window.alive())
            return std::unexpected(std::string("the window is gone"));
        if (auto it = m_webview_failures.find(options.label); it != m_webview_failures.end()) {
            // Copied because the erase below destroys the stored text.
            std::string reason = it->second.second;
            // A count of 2 fails two creations: it drops to 1, then to 0, where the entry is
            // erased and the third succeeds. A negative count is not reduced, so it fails until
            // fail_webview_creations() is called with 0.
            if (it->second.first > 0 && --it->second.first == 0)
                m_webview_failures.erase(it);
            return std::unexpected(reason);
        }
    }
    if (auto free = m_webviews.label_free(options.label); !free)
        return std::unexpected(free.error());
    // m_emit_observer is read at each event, so an observer set after the view was made is heard
    // as well.
    auto observer = [this](const std::string& label, std::string_view event, std::string_view payload) {
        if (m_emit_observer)
            m_emit_observer(label, event, payload);
    };
    // Recorded after the refusals above, so those leave no "create" entry, and before `options` is
    // moved into the view.
    m_engine.record(options.label, "create", options.url);
    auto view = std::make_shared<SimWebView>(std::move(options), window_label, m_loop, m_engine, observer,
                                             [this](const std::string& label) { webview_closed(label); });
    if (auto added = m_webviews.add(view); !added)
        return std::unexpected(added.error());
    // Started once it is registered, so that whatever the start sets off can find the view by its
    // label.
    view->start();
    return std::shared_ptr<WebView>(view);
}

void SimSystem::build_webview(Window& window, WebViewOptions options,
                              std::function<void(PlatformResult<std::shared_ptr<WebView>>)> done)
{
    // The view is made when the answer is given, so that a held build has no view yet.
    std::string window_label = window.label();
    // The label is captured, not the window reference: the window may be gone by the time a held
    // build is answered, so it is looked up again then.
    m_engine.answer(SimHeld::build, [this, window_label, options = std::move(options), done = std::move(done)] {
        auto host = sim_window(window_label);
        if (!host) {
            done(std::unexpected(std::string("the window is gone")));
            return;
        }
        done(create_webview(*host, options));
    });
}

std::vector<std::filesystem::path> SimSystem::disk_cache_folders(const std::filesystem::path& profile)
{
    return {profile / "Code Cache"};
}

void SimSystem::remove_store(const std::filesystem::path& shared_folder, const StoreId& id, WebViewDone done)
{
    if (!m_engine.features().has(WebViewFeature::store_removal)) {
        // The refusal also goes through the main loop, so the caller gets its answer as a task
        // there, as with other posted work.
        m_loop.post([done = std::move(done)] { done(std::unexpected(not_available_text())); });
        return;
    }
    std::string key = SimWebEngine::store_key(shared_folder, id);
    m_engine.record("", "remove_store", key);
    m_engine.answer(SimHeld::store_removal, [this, key, done = std::move(done)] {
        // Use is checked when the answer is given, not when removal was asked for, so views opened
        // or closed while it was held count as they are now. One living view on the same store
        // stops the removal.
        for (auto& v : m_webviews.all())
            if (v->alive() && v->store_key() == key) {
                done(std::unexpected(std::string("the store is in use by a web view")));
                return;
            }
        m_engine.clear_store(key);
        done({});
    });
}

void SimSystem::webview_closed(const std::string& label)
{
    // This is the view's own close callback, so dropping the last reference here could destroy the
    // view in the middle of its call. It is kept in m_gone_webviews instead.
    if (auto v = m_webviews.remove(label)) {
        std::lock_guard lock(m_mutex);
        m_gone_webviews.push_back(std::move(v));
    }
}

void SimSystem::fail_webview_creations(std::string label, int count, std::string reason)
{
    std::lock_guard lock(m_mutex);
    if (count == 0)
        m_webview_failures.erase(label);
    else
        m_webview_failures[std::move(label)] = {count, std::move(reason)};
}

std::shared_ptr<WebView> SimSystem::webview(std::string_view label)
{
    return sim_webview(label);
}

std::shared_ptr<SimWebView> SimSystem::sim_webview(std::string_view label)
{
    return m_webviews.find(label);
}

std::vector<std::shared_ptr<WebView>> SimSystem::window_webviews(std::string_view window_label)
{
    return m_webviews.of_window<WebView>(window_label);
}

std::string SimSystem::asset_url(std::string_view path)
{
    return "ombrix://localhost/" + std::string(path);
}

std::string SimSystem::asset_scheme()
{
    return "ombrix";
}

std::optional<std::string> SimSystem::asset_http_host()
{
    return "ombrix.localhost";
}

void SimSystem::set_command_handler(CommandHandler handler)
{
    m_command_handler = std::move(handler);
}

bool SimSystem::invoke(std::string webview_label, std::string name, std::string args_json, InvokeReply reply,
                       std::optional<std::string> origin, InvokeFrame frame)
{
    if (!m_command_handler)
        return false;
    InvokeCall call{std::move(name), std::move(args_json), std::move(webview_label), {}, {}, frame};
    // The label has been moved into the call, so it is read from there. An unknown label does not
    // stop the call; it goes out with an empty window label.
    if (auto view = sim_webview(call.webview_label)) {
        call.window_label = view->window_label();
        // An origin given by the test wins. Otherwise it comes from the view's present address,
        // and it stays empty when there is none.
        if (!origin)
            if (auto url = view->url())
                origin = origin_of(*url);
    }
    call.origin = origin.value_or("");
    m_command_handler(std::move(call), std::move(reply));
    return true;
}

void SimSystem::set_emit_observer(SimWebView::EmitObserver observer)
{
    m_emit_observer = std::move(observer);
}

// --- notifications and the session

Toasts& SimSystem::toasts()
{
    return m_toasts;
}

std::expected<std::string, std::string> SimSystem::program_file() const
{
    std::lock_guard lock(m_program_file_mutex);
    // No path set plays a failed lookup, with an error worded as Windows would give it.
    if (!m_program_file)
        return std::unexpected(std::string("GetModuleFileNameW failed: The specified module could not be found."));
    return *m_program_file;
}

void SimSystem::set_program_file(std::optional<std::string> path)
{
    std::lock_guard lock(m_program_file_mutex);
    m_program_file = std::move(path);
}

BundleKind SimSystem::bundle_kind() const
{
    std::lock_guard lock(m_program_file_mutex);
    return m_bundle_kind;
}

void SimSystem::set_bundle_kind(BundleKind kind)
{
    std::lock_guard lock(m_program_file_mutex);
    m_bundle_kind = kind;
}

bool SimSystem::shutting_down() const
{
    std::lock_guard lock(m_program_file_mutex);
    return m_shutting_down;
}

void SimSystem::set_shutting_down(bool down)
{
    std::lock_guard lock(m_program_file_mutex);
    m_shutting_down = down;
}

std::uint32_t SimSystem::process_id() const
{
    // The program's folder is a real one, probed with a file named after the process.
    return static_cast<std::uint32_t>(::getpid());
}

std::expected<void, std::string> SimSystem::start_installer(const std::filesystem::path& file,
                                                            const std::vector<std::string>& args)
{
    // The file goes first, as the program of the command. Installers therefore show up in
    // started_programs() and fail through fail_program_starts() like other programs.
    std::vector<std::string> command{file.string()};
    command.insert(command.end(), args.begin(), args.end());
    return start_program(command);
}

std::expected<void, std::string> SimSystem::watch_session_lock(Window& window, std::function<void()> on_lock)
{
    std::lock_guard lock(m_mutex);
    if (!m_session_watch_failure.empty())
        return std::unexpected(m_session_watch_failure);
    // There is one watch at a time: a second call replaces the window and handler of the first.
    // The label lets window_destroyed() end the watch.
    m_session_window = window.label();
    m_session_handler = std::move(on_lock);
    return {};
}

void SimSystem::unwatch_session_lock()
{
    std::lock_guard lock(m_mutex);
    m_session_window.reset();
    m_session_handler = nullptr;
}

void SimSystem::fail_session_watch(std::string reason)
{
    std::lock_guard lock(m_mutex);
    m_session_watch_failure = std::move(reason);
}

bool SimSystem::lock_session()
{
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        // Copied so that the session can be locked again later. A task already posted still runs
        // if the watch ends before the loop reaches it.
        handler = m_session_handler;
    }
    if (!handler)
        return false;
    return m_loop.post(handler);
}

std::optional<std::string> SimSystem::session_watch_window() const
{
    std::lock_guard lock(m_mutex);
    return m_session_window;
}

std::string SimSystem::sandbox_sentence()
{
    return std::string(SIM_SANDBOX_SENTENCE);
}

std::string SimSystem::sandbox_retry_sentence()
{
    return std::string(SIM_SANDBOX_RETRY_SENTENCE);
}

PlatformFacts SimSystem::platform_facts()
{
    std::lock_guard lock(m_mutex);
    const auto& v = m_windows_version;
    // A version of 10, 0 and 19045 reads "Windows 10.0.19045"; an engine version that is not set
    // reads "unknown".
    return PlatformFacts{
        .platform = "windows",
        .codesigned = false,
        .os = "Windows " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build),
        .engine = "WebView2 " + m_webview2_version.value_or("unknown"),
    };
}

void SimSystem::set_windows_version(SimWindowsVersion version)
{
    std::lock_guard lock(m_mutex);
    m_windows_version = version;
}

void SimSystem::set_webview2_version(std::optional<std::string> version)
{
    std::lock_guard lock(m_mutex);
    m_webview2_version = std::move(version);
}

std::expected<void, std::string> SimSystem::open_desktop()
{
    std::lock_guard lock(m_mutex);
    if (!m_no_desktop.empty())
        return std::unexpected(m_no_desktop);
    return {};
}

void SimSystem::set_no_desktop(std::string sentence)
{
    std::lock_guard lock(m_mutex);
    m_no_desktop = std::move(sentence);
}

// --- the desktop around the windows

std::optional<Rgba> SimSystem::accent_color()
{
    std::lock_guard lock(m_mutex);
    return m_accent;
}

void SimSystem::set_accent_color(std::optional<Rgba> color)
{
    std::lock_guard lock(m_mutex);
    m_accent = color;
}

std::uint32_t SimSystem::logical_processors()
{
    std::lock_guard lock(m_mutex);
    return m_logical_processors;
}

void SimSystem::set_logical_processors(std::uint32_t count)
{
    std::lock_guard lock(m_mutex);
    m_logical_processors = count;
}

std::optional<std::uint64_t> SimSystem::total_memory()
{
    std::lock_guard lock(m_mutex);
    return m_total_memory;
}

void SimSystem::set_total_memory(std::optional<std::uint64_t> bytes)
{
    std::lock_guard lock(m_mutex);
    m_total_memory = bytes;
    // Keeps the two sources of total memory in step, as set_memory_figures() does the other way
    // round. Clearing the total leaves the figures alone, and no figures are made up when there
    // are none.
    if (bytes && m_memory_figures)
        m_memory_figures->total_physical = *bytes;
}

std::optional<MemoryFigures> SimSystem::memory_figures()
{
    std::lock_guard lock(m_mutex);
    return m_memory_figures;
}

void SimSystem::set_memory_figures(std::optional<MemoryFigures> figures)
{
    std::lock_guard lock(m_mutex);
    m_memory_figures = figures;
    if (figures)
        m_total_memory = figures->total_physical;
}

std::optional<PowerReading> SimSystem::power_reading()
{
    std::lock_guard lock(m_mutex);
    return m_power;
}

void SimSystem::set_power_reading(std::optional<PowerReading> reading)
{
    std::lock_guard lock(m_mutex);
    m_power = reading;
}

std::optional<Clock::Duration> SimSystem::input_idle()
{
    auto now = m_clock.monotonic();
    std::lock_guard lock(m_mutex);
    if (!m_last_input)
        return std::nullopt;
    // Idle time grows with the simulated clock: set to 5 seconds and followed by an advance of 10,
    // it reads 15.
    return now - *m_last_input;
}

void SimSystem::set_input_idle(std::optional<Clock::Duration> idle)
{
    auto now = m_clock.monotonic();
    std::lock_guard lock(m_mutex);
    // Stored as the moment of the last input, not as a length, so it needs no update when the
    // clock advances.
    if (idle)
        m_last_input = now - *idle;
    else
        m_last_input.reset();
}

std::optional<Clock::Instant> SimSystem::last_input_in(std::string_view window_label)
{
    auto window = sim_window(window_label);
    if (!window)
        return std::nullopt;
    auto focused = window->is_focused();
    // A failed focus query counts as not focused. Input remembered for a window is withheld while
    // it lacks focus and can be read again once focus returns.
    if (!focused || !*focused)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    auto it = m_window_inputs.find(window_label);
    if (it == m_window_inputs.end())
        return std::nullopt;
    return it->second;
}

void SimSystem::user_input_in(std::string_view window_label)
{
    auto now = m_clock.monotonic();
    {
        std::lock_guard lock(m_mutex);
        m_window_inputs.insert_or_assign(std::string(window_label), now);
    }
    // Input in a window is also input to the desktop, so the idle time restarts. set_input_idle()
    // takes m_mutex itself, which is why the block above releases it first.
    set_input_idle(Clock::Duration::zero());
}

std::optional<std::filesystem::path> SimSystem::downloads_folder()
{
    const char* dir = std::getenv("XDG_DOWNLOAD_DIR");
    // An empty variable is treated like an unset one.
    if (dir == nullptr || *dir == '\0')
        return std::nullopt;
    return std::filesystem::path(dir);
}

std::expected<bool, std::string> SimSystem::mark_from_internet(const std::filesystem::path& file,
                                                               const std::optional<std::string>& host_url,
                                                               const std::optional<std::string>&)
{
    return m_engine.downloads().mark(file, host_url);
}

std::optional<std::filesystem::path> SimSystem::settings_home()
{
    const char* dir = std::getenv("APPDATA");
    if (dir == nullptr || *dir == '\0')
        return std::nullopt;
    std::filesystem::path folder(dir);
    // A relative folder would depend on the current directory, so it counts as none.
    if (!folder.is_absolute())
        return std::nullopt;
    return folder;
}

WebViewFeatures SimSystem::features()
{
    return m_engine.features();
}

} // namespace ombrix::platform::sim

namespace ombrix::platform::sim {

std::unique_ptr<FramePacer> SimSystem::frame_pacer(std::string_view window_label)
{
    if (!m_windows.contains(window_label))
        return nullptr;
    // A known window still gets no pacer while no interval is set.
    std::lock_guard lock(m_mutex);
    if (!m_frame_interval)
        return nullptr;
    // The pacer keeps its own copy of the interval, so later changes do not reach it. It holds a
    // reference to m_clock and must not outlive this object.
    return std::make_unique<SimFramePacer>(m_clock, *m_frame_interval);
}

PlatformResult<std::vector<Rgba>> SimSystem::read_screen_strip(PhysicalPosition at, std::int32_t length)
{
    std::function<Rgba(PhysicalPosition)> pixels;
    {
        std::lock_guard lock(m_mutex);
        // Copied so that the test's function runs without the lock and may call back in here.
        pixels = m_screen_pixels;
    }
    // Refusing lengths below 1 also keeps a negative one from becoming a huge size in the reserve
    // below.
    if (!pixels || length < 1)
        return std::unexpected(not_available_text());
    std::vector<Rgba> strip;
    strip.reserve(static_cast<std::size_t>(length));
    // Reads to the right along one row: from (10, 5) with length 3 it asks for (10, 5), (11, 5)
    // and (12, 5).
    for (std::int32_t i = 0; i < length; ++i)
        strip.push_back(pixels({at.x + i, at.y}));
    return strip;
}

PlatformResult<PhysicalPosition> SimSystem::client_origin(std::string_view window_label)
{
    auto w = sim_window(window_label);
    if (!w)
        return std::unexpected(std::string("no window ") + std::string(window_label));
    // The simulated windows have no frame: the client area begins where the window does.
    return w->outer_position();
}

void SimSystem::set_frame_interval(std::optional<Clock::Duration> interval)
{
    std::lock_guard lock(m_mutex);
    m_frame_interval = interval;
}

void SimSystem::set_screen_pixels(std::function<Rgba(PhysicalPosition)> pixels)
{
    std::lock_guard lock(m_mutex);
    m_screen_pixels = std::move(pixels);
}

} // namespace ombrix::platform::sim
