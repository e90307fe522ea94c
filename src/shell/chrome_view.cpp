#include "shell/chrome_view.h"

#include "base/log.h"
#include "base/private_files.h"
#include "base/url.h"
#include "bridge/page_key_hook.h"
#include "services/data_folders.h"
#include "services/data_stores.h"
#include "services/page_menu_setup.h"
#include "services/permissions.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/exit_app.h"
#include "shell/quit_preparation.h"
#include "shell/read_file.h"
#include "shell/state_saving.h"
#include "shell/theme.h"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <system_error>

namespace ombrix {

namespace fs = std::filesystem;

platform::Rgba chrome_background_color(platform::Window& window)
{
    auto theme = window.theme();
    if (theme && *theme == platform::Theme::dark)
        return {22, 22, 25, 255};
    return {250, 250, 251, 255};
}

fs::path chrome_data_dir(App& app)
{
    auto shared = shared_data_dir(app);
    return shared.empty() ? shared : shared / "chrome";
}

bool chrome_navigation_allowed(App& app, std::string_view url)
{
    return chrome_url_allowed(app, parse_url(url));
}

bool chrome_url_allowed(App& app, const std::optional<Url>& parsed)
{
    if (!parsed)
        return false;
    if (parsed->scheme == app.system().asset_scheme())
        return true;
    if (parsed->scheme != "http" && parsed->scheme != "https")
        return false;
    auto host = app.system().asset_http_host();
    return host && parsed->has_host() && parsed->host_text() == *host;
}

namespace {

void move_old_chrome_data(App& app)
{
    auto shared = shared_data_dir(app);
    auto own = chrome_data_dir(app);
    if (shared.empty())
        return;
    std::error_code ec;
    fs::path old_data = shared / "EBWebView";
    fs::path new_data = own / "EBWebView";
    if (!fs::is_directory(old_data / "Default", ec) || fs::exists(new_data, ec) || ec)
        return;
    (void)create_private_folders(own);
    fs::rename(old_data, new_data, ec);
    if (ec)
        log_line(fmt::format("chrome data not moved ({}); it starts afresh", ec.message()));
}

bool is_profile_folder(const fs::directory_entry& entry)
{
    std::error_code ec;
    if (entry.is_symlink(ec) || !entry.is_directory(ec))
        return false;
    auto name = entry.path().filename().string();
    return name == "Default" || name.starts_with("WV2Profile_");
}

} // namespace

int trim_code_caches(App& app)
{
    auto shared = shared_data_dir(app);
    if (shared.empty())
        return 0;
    std::vector<fs::path> roots{shared / "EBWebView"};
    std::error_code ec;
    for (fs::directory_iterator it(sessions_dir(app), ec), end; !ec && it != end; it.increment(ec))
        roots.push_back(it->path() / "EBWebView");

    int deleted = 0;
    for (const auto& root : roots) {
        std::error_code root_ec;
        for (fs::directory_iterator it(root, root_ec), end; !root_ec && it != end; it.increment(root_ec)) {
            if (!is_profile_folder(*it))
                continue;
            fs::path cache = it->path() / "Code Cache";
            if (folder_size(cache, CODE_CACHE_LIMIT_BYTES) <= CODE_CACHE_LIMIT_BYTES)
                continue;
            std::error_code remove_ec;
            if (fs::remove_all(cache, remove_ec) != static_cast<std::uintmax_t>(-1) && !remove_ec)
                ++deleted;
        }
    }
    if (deleted > 0)
        log_line(fmt::format("trimmed {} code cache(s)", deleted));
    return deleted;
}

platform::PlatformResult<std::shared_ptr<platform::WebView>> build_chrome_webview(App& app)
{
    app.notices().clear_chrome_ready();
    move_old_chrome_data(app);
    if (!app.code_cache_trimmed.exchange(true))
        trim_code_caches(app);

    double zoom = 1.0;
    if (app.has_shared()) {
        auto guard = app.shared().lock();
        zoom = app.shared().state.settings.ui_zoom;
    }

    auto created = on_main(app, [&app, zoom]() -> platform::PlatformResult<std::shared_ptr<platform::WebView>> {
        auto main = app.system().window(MAIN_WINDOW_LABEL);
        if (!main)
            return std::unexpected(std::string("the main window is gone"));
        auto size = main->inner_size();
        if (!size)
            return std::unexpected(size.error());
        auto scale = main->scale_factor();
        if (!scale)
            return std::unexpected(scale.error());

        platform::WebViewOptions options;
        options.label = std::string(CHROME_LABEL);
        options.url = app.system().asset_url("index.html");
        options.init_script = std::string(CHROME_INIT_SCRIPT);
        options.init_script_main_frame_only = true;
        options.background = chrome_background_color(*main);
        options.browser_arguments = std::string(CHROME_BROWSER_ARGUMENTS);
        options.data_folder = chrome_data_dir(app);
        options.bounds = {0, 0, size->width / *scale, size->height / *scale};
        options.auto_resize = true;
        options.native_file_drop = false;
        options.devtools = false;
        options.navigation_allowed = [&app](std::string_view url) { return chrome_navigation_allowed(app, url); };
        options.on_page_load = [&app](const platform::PageLoadEvent& e) { on_chrome_page_load(app, e); };
        options.on_process_failure = [&app](const platform::ProcessFailure& f) { on_chrome_process_event(app, f); };
        options.on_responsiveness = [&app](bool responsive) {
            if (!responsive)
                on_chrome_process_event(app, {.kind = platform::ProcessFailureKind::render_unresponsive});
        };

        auto view = app.system().create_webview(*main, std::move(options));
        if (!view)
            return view;
        apply_ui_zoom(app, main, *view, zoom);
        // Registered after creation, each finding the view again: it may be gone by then.
        app.loop().post([&app] {
            if (auto v = app.system().webview(CHROME_LABEL))
                install_context_menu(*v);
        });
        app.loop().post([&app] {
            if (auto v = app.system().webview(CHROME_LABEL))
                add_accelerator_key_handler(*v, app);
        });
        return view;
    });
    if (!created)
        return std::unexpected(std::string(created.error() == platform::CallError::timeout
                                               ? "the main thread did not answer"
                                               : "the event loop has ended"));
    return *created;
}

void on_chrome_page_load(App& app, const platform::PageLoadEvent& event)
{
    if (event.stage != platform::PageLoadStage::started)
        return;
    std::optional<std::uint64_t> ask;
    if (app.has_shared()) {
        auto guard = app.shared().lock();
        ask = take_media_ask(app.shared());
    }
    if (ask)
        emit_media_end(app, *ask);
    commit_pending_removals(app, false);
}

void on_chrome_process_event(App& app, const platform::ProcessFailure& failure)
{
    switch (failure.kind) {
    case platform::ProcessFailureKind::browser_exited:
        if (on_chrome_process_failed(app, "browser process exited" + platform::process_failure_details(failure)))
            start_needed_thread("", [&app] { rebuild_chrome(app); });
        break;
    case platform::ProcessFailureKind::render_exited:
        if (on_chrome_process_failed(app, "renderer exited" + platform::process_failure_details(failure)))
            if (auto view = app.system().webview(CHROME_LABEL))
                (void)view->reload();
        break;
    case platform::ProcessFailureKind::render_unresponsive: {
        auto now = app.clock().monotonic();
        std::lock_guard lock(app.chrome_unresponsive_logged_at.mutex());
        auto& last = app.chrome_unresponsive_logged_at.value_locked();
        if (!last || now - *last >= CHROME_UNRESPONSIVE_LOG_GAP) {
            last = now;
            log_line("chrome: web process not responding");
        }
        break;
    }
    case platform::ProcessFailureKind::other:
        break;
    }
}

bool on_chrome_process_failed(App& app, std::string_view description)
{
    std::size_t before = 0;
    {
        auto now = app.clock().monotonic();
        std::lock_guard lock(app.chrome_crash_mutex);
        auto& times = app.chrome_crash_times;
        if (!times.empty() && now - times.back() >= CHROME_CRASH_CHAIN_GAP)
            times.clear();
        before = times.size();
        times.push_back(now);
    }
    if (before >= 2) {
        log_line(fmt::format("chrome: web process ended ({}) {} times in a row; quitting instead of restarting in a loop",
                             description, before + 1));
        save_state(app);
        exit_app(app, 1);
        return false;
    }
    log_line(fmt::format("chrome: web process ended ({}); reloading", description));
    app.notices().clear_chrome_ready();
    if (app.has_shared()) {
        auto& shared = app.shared();
        auto guard = shared.lock();
        shared.overlay_covered = shared.locked;
        shared.overlay_waiting_backdrop = false;
        ++shared.overlay_generation;
    }
    start_needed_thread("", [&app] { show_active_service(app, false); });
    return true;
}

void rebuild_chrome(App& app)
{
    if (!app.system().window(MAIN_WINDOW_LABEL))
        return;
    (void)on_main(app, [&app] {
        if (auto old = app.system().webview(CHROME_LABEL))
            (void)old->close();
    });
    while (true) {
        auto minimized = on_main(app, [&app]() -> platform::PlatformResult<bool> {
            auto main = app.system().window(MAIN_WINDOW_LABEL);
            if (!main)
                return std::unexpected(std::string("the main window is gone"));
            return main->is_minimized();
        });
        if (!minimized || !*minimized || !**minimized)
            break;
        app.clock().sleep_for(CHROME_REBUILD_PAUSE);
    }
    for (int attempt = 1; attempt <= CHROME_REBUILD_ATTEMPTS; ++attempt) {
        auto built = build_chrome_webview(app);
        if (built) {
            app.loop().post([&app] {
                if (auto view = app.system().webview(CHROME_LABEL))
                    (void)view->move_to_bottom();
            });
            return;
        }
        log_line(fmt::format("chrome: not rebuilt yet ({}), retrying", built.error()));
        app.clock().sleep_for(CHROME_REBUILD_PAUSE);
    }
    log_line("chrome: could not be rebuilt; quitting");
    save_state(app);
    exit_app(app, 1);
}

void watch_state_readable(App& app, fs::path state_path)
{
    while (true) {
        app.clock().sleep_for(STATE_READABLE_CHECK_GAP);
        if (read_whole_file(state_path))
            break;
    }
    log_line("state can be read again");
    app.post_notice("Settings are available again: restart Ombrix to load them.");
}

} // namespace ombrix
