/*
 * Builds the web view of a service: from its settings and live record to a hidden view placed off
 * screen, with its handlers connected. The work runs on a thread that may wait; window facts and
 * the build itself are fetched from the main thread, and the state lock is taken in short pieces
 * between those waits. Each build starts a new generation in the record, which callbacks and
 * retries use to tell whether they still belong to the current view. With extensions, the view
 * starts on a blank page and moves to its real address after the extension pass.
 */
#include "services/create_view.h"

#include "downloads/download_start.h"

#include "services/links.h"
#include "services/page_menu_setup.h"

#include "base/log.h"
#include "base/service_address.h"
#include "base/service_id.h"
#include "base/url_origin.h"
#include "base/utf8.h"
#include "bridge/page_keys.h"
#include "extensions/extensions_folder.h"
#include "extensions/profile_sync.h"
#include "platform/window_frame.h"
#include "services/data_folders.h"
#include "services/deferred_navigation.h"
#include "services/load_failures.h"
#include "services/page_dialogs.h"
#include "services/page_events.h"
#include "services/permissions.h"
#include "services/runtime_records.h"
#include "services/status_sender.h"
#include "services/view_scripts.h"
#include "services/view_setup.h"
#include "services/wake.h"
#include "shell/answer_from_main.h"
#include "shell/app.h"
#include "shell/start_flags.h"
#include "shell/theme.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <system_error>

namespace ombrix {

namespace fs = std::filesystem;

namespace {

// The one label for a service's view: the build, the download and dialog handlers and the later
// lookups by label must agree on it.
std::string view_label_of(std::string_view id)
{
    return "svc-" + std::string(id);
}

struct WindowFacts {
    double width = 0;
    double height = 0;
};

// The inner size of "main" in logical pixels, or why it cannot be read.
std::expected<WindowFacts, std::string> main_inner_size(App& app)
{
    // Tells a missing window apart from one that cannot be measured yet, which is reported as not
    // ready below.
    if (!app.system().window(MAIN_WINDOW_LABEL))
        return std::unexpected(std::string("main window missing"));
    auto answer = on_main(app, [&app]() -> std::optional<WindowFacts> {
        // Looked up again, as the window may have closed before this ran on the main thread.
        auto main = app.system().window(MAIN_WINDOW_LABEL);
        if (!main)
            return std::nullopt;
        auto size = main->inner_size();
        auto scale = main->scale_factor();
        if (!size || !scale || *scale <= 0)
            return std::nullopt;
        // The window reports physical pixels: 1500 by 900 at a scale of 1.5 gives 1000 by 600.
        return WindowFacts{size->width / *scale, size->height / *scale};
    });
    // The outer value is empty when the main thread gave no answer, the inner one when the window
    // could not be read; both mean the same to the caller.
    if (!answer || !*answer)
        return std::unexpected(std::string("window not ready"));
    WindowFacts facts = **answer;
    // A window without a usable size, such as 0 by 0, would give the page nothing to lay out in,
    // so both sides take the fallback, even if only one is too small.
    if (facts.width < 1 || facts.height < 1)
        facts = {FALLBACK_WINDOW_WIDTH, FALLBACK_WINDOW_HEIGHT};
    return facts;
}

// The background of the view in the window's theme; none when "main" or its theme cannot be read.
std::optional<platform::Rgba> view_background(App& app)
{
    auto answer = on_main(app, [&app]() -> std::optional<platform::Theme> {
        auto main = app.system().window(MAIN_WINDOW_LABEL);
        if (!main)
            return std::nullopt;
        auto theme = main->theme();
        if (!theme)
            return std::nullopt;
        return *theme;
    });
    if (!answer || !*answer)
        return std::nullopt;
    return page_background(**answer);
}

// Makes the record ready for a new view; the caller holds the state lock. The url is left as it
// was, since it is the address a rebuilt view may return to.
void start_new_view_generation(ServiceRuntime& record, platform::Clock::Instant now)
{
    // Work that still carries the old number no longer matches the record from here on.
    ++record.sleep_generation;
    record.status = ViewState::loading;
    record.shown_state = 2;
    record.failed_loads = 0;
    record.retry_pending = false;
    record.crashed = false;
    record.unresponsive = false;
    record.warming = false;
    record.settled = false;
    record.audio = false;
    record.can_back = false;
    record.can_forward = false;
    clear_page_activity(record);
    record.loading_time = now;
    record.background_time.reset();
    record.no_address_noted = false;
    record.page_count.reset();
    record.host_answers.clear();
}

// The page's current address when a rebuilt view may go back to it: short enough, readable, and of the
// service's own origin.
bool reusable_address(const std::string& current, const Url& service_url)
{
    return !current.empty() && current.size() <= MAX_START_ADDRESS_BYTES && same_origin(current, service_url);
}

// Creates the view on the main thread and waits for the engine's answer, or for the engine to drop the build.
std::expected<std::shared_ptr<platform::WebView>, std::string> build_child_webview(App& app,
                                                                                   platform::WebViewOptions options)
{
    using Result = std::expected<std::shared_ptr<platform::WebView>, std::string>;
    return answer_from_main<std::shared_ptr<platform::WebView>>(
        app, [&app, options = std::move(options)](auto give) mutable {
            auto main = app.system().window(MAIN_WINDOW_LABEL);
            if (!main) {
                // Every path has to give an answer, because the calling thread is waiting for it.
                give(std::unexpected(std::string("main window missing")));
                return;
            }
            app.system().build_webview(*main, std::move(options),
                                       [give](platform::PlatformResult<std::shared_ptr<platform::WebView>> r) {
                                           give(r ? Result(std::move(*r)) : Result(std::unexpected(std::move(r.error()))));
                                       });
        });
}

struct BuildInputs {
    Service service;
    Url address;
    std::string start_address;
    std::uint32_t generation = 0;
    bool hardware_acceleration = true;
    bool devtools_allowed = false;
};

// A user agent of nothing but blanks counts as not set, so the view does not get an empty one.
std::optional<std::string> trimmed_user_agent(const std::optional<std::string>& agent)
{
    if (!agent)
        return std::nullopt;
    auto text = utf8::trim(*agent);
    if (text.empty())
        return std::nullopt;
    return std::string(text);
}

} // namespace

std::optional<fs::path> join_extension_folder(const fs::path& base, std::string_view name)
{
    if (name.empty() || name.size() > 64)
        return std::nullopt;
    // Letters, digits and hyphens leave no way to write a separator or a dot, so the result is a
    // direct child of base: "ab-1" is joined, "../ab" is refused.
    bool plain = std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
    if (!plain)
        return std::nullopt;
    return base / std::string(name);
}

// None and an empty list differ: none lets the view open its address directly, while an empty list
// still sends it through the blank page and the extension pass. The caller holds the state lock
// when the state is the shared one.
std::optional<std::vector<ViewExtension>> service_extension_folders(const AppState& state, std::string_view service_id,
                                                                    const fs::path& extensions_folder)
{
    const Service* service = find_service(state.services, service_id);
    if (!service || !state.settings.extensions_on || service->is_private)
        return std::nullopt;
    std::vector<ViewExtension> list;
    for (const auto& id : service->extensions) {
        auto installed = std::find_if(state.settings.extensions.begin(), state.settings.extensions.end(),
                                      [&](const Extension& e) { return e.id == id; });
        // An id the service still names but that is no longer installed is passed over; the others
        // are still loaded.
        if (installed == state.settings.extensions.end())
            continue;
        auto folder = join_extension_folder(extensions_folder, installed->folder);
        if (!folder)
            continue;
        bool reinstall = std::find(installed->reinstall.begin(), installed->reinstall.end(), service->id) !=
                         installed->reinstall.end();
        list.push_back(
            {service->id, installed->id, installed->name, installed->folder, *folder, installed->wv_id, reinstall});
    }
    return list;
}

void load_service_extensions(App& app, std::shared_ptr<platform::WebView> view,
                             std::optional<std::vector<ViewExtension>> extensions,
                             std::shared_ptr<DeferredNavigation> deferred)
{
    static std::once_flag sweep;
    // Started by the first view of the process that gets here, with or without extensions of its
    // own.
    std::call_once(sweep, [&app] { start_extensions_sweep(app); });
    if (extensions) {
        std::vector<std::string> known;
        {
            auto& shared = app.shared();
            auto guard = shared.lock();
            // Copied under the lock, because the posted job runs later and on another thread.
            known = shared.state.settings.extension_installs;
            for (const auto& e : shared.state.settings.extensions)
                if (e.wv_id)
                    known.push_back(*e.wv_id);
        }
        std::string label = view->label();
        // The job holds the only reference from here on: the navigation goes when the pass lets go of it,
        // on the main thread, or with the job if it never runs.
        post_view_job(app, std::move(label), "extensions",
                      [&app, list = std::move(*extensions), known = std::move(known),
                       deferred = std::move(deferred)](const auto& v) mutable {
                          sync_view_extensions(v, app, std::move(list), std::move(known), std::move(deferred));
                      });
        return;
    }
    // With no extension pass to run, an empty job carries the reference to the main thread, so it
    // is let go of there and not on this thread.
    if (deferred) {
        (void)app.loop().post([deferred = std::move(deferred)] {});
    }
}

// Returns a copy of the record, so the caller can send the status after the lock is released; none
// when the service has no record.
std::optional<ServiceRuntime> set_warming(App& app, const std::string& service_id)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    auto* record = runtime_entry(shared.runtimes, service_id);
    if (!record)
        return std::nullopt;
    record->warming = true;
    return *record;
}

std::optional<ServiceRuntime> clear_warming(App& app, const std::string& service_id)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    auto* record = runtime_entry(shared.runtimes, service_id);
    if (!record)
        return std::nullopt;
    record->warming = false;
    return *record;
}

void request_webview_mute(App& app, const std::shared_ptr<platform::WebView>& view, bool muted)
{
    set_webview_muted(app, view->label(), muted);
}

void install_context_menu_handler(App& app, const std::shared_ptr<platform::WebView>& view,
                                  const std::string& service_id, bool popup)
{
    post_view_job(app, view->label(), "context menu", [&app, service_id, popup](const auto& v) {
        install_page_context_menu(app, v, service_id, popup);
    });
}

// Must be called without the state lock, which it takes several times, and off the main thread,
// whose answers it waits for. On success the view is hidden, and several of its settings are still
// queued as jobs.
std::expected<BuiltServiceView, std::string> create_service_view(App& app, const std::string& service_id)
{
    // Read before the record is touched, so a missing window leaves the service in the state it
    // was in.
    auto window = main_inner_size(app);
    if (!window)
        return std::unexpected(window.error());

    auto& shared = app.shared();
    StageInsets insets;
    {
        auto guard = shared.lock();
        insets = shared.stage;
    }

    BuildInputs in;
    std::optional<ServiceRuntime> loading_copy;
    {
        auto guard = shared.lock();
        const Service* service = find_service(shared.state.services, service_id);
        if (!service || !service->enabled)
            return std::unexpected(std::string("service removed or disabled"));
        // Refused before anything changes: every folder of the view is made from the id.
        if (!valid_service_id(service_id))
            return std::unexpected(bad_service_id_text(service_id));
        // The pointer found above holds only under the lock; the copy serves the rest of the
        // build.
        in.service = *service;
        auto address = parse_url(in.service.url);
        if (!address)
            return std::unexpected(std::string(URL_NOT_FULL));
        in.address = *address;
        auto now = app.clock().monotonic();
        auto& record = runtime_entry_or_insert(shared.runtimes, service_id, now);
        // A private service gets no developer tools, even when its own setting asks for them.
        in.devtools_allowed = in.service.devtools.value_or(false) && !in.service.is_private;
        record.devtools_allowed = in.devtools_allowed;
        record.devtools_opened = false;
        in.start_address = reusable_address(record.url, in.address) ? record.url : in.service.url;
        start_new_view_generation(record, now);
        // Read after the increment: this is the number that the handlers carry and the retries
        // compare.
        in.generation = record.sleep_generation;
        loading_copy = record;
        in.hardware_acceleration = shared.state.settings.hardware_acceleration && !app.safe_mode();
    }
    // Sent from the copy, after the lock is released.
    emit_service_status(app, *loading_copy);
    show_active_service(app, false);

    std::optional<std::vector<ViewExtension>> extensions;
    {
        auto guard = shared.lock();
        extensions = service_extension_folders(shared.state, service_id, extensions_dir(app));
    }
    // Extensions have to be in place before the real page loads, so the start address is kept back
    // for the deferred navigation.
    std::string first_address = extensions ? std::string("about:blank") : in.start_address;

    // An error ends the build; an empty value means the service lives in the shared folder.
    auto own_folder = service_data_dir(app, in.service);
    if (!own_folder)
        return std::unexpected(own_folder.error());
    {
        auto guard = shared.lock();
        // Looked up again, as the record may have been removed while the lock was free.
        if (auto* record = runtime_entry(shared.runtimes, service_id))
            record->shared_browser = !*own_folder;
    }
    auto user_agent = trimmed_user_agent(in.service.user_agent);
    // Shared rather than copied, so every copy of the page context sees the same flag; it starts
    // true only when the view opens on the blank page.
    auto blank_start = std::make_shared<std::atomic<bool>>(extensions.has_value());
    auto background = view_background(app);
    // A window 1000 wide with insets of 200 and 0 leaves 800; insets larger than the window still
    // leave 1.
    double width = std::max(1.0, window->width - insets.left - insets.right);
    double height = std::max(1.0, window->height - insets.top - insets.bottom);

    PageScriptFill fill;
    {
        auto guard = shared.lock();
        auto keys = bridge::page_key_lists(shared.state);
        fill.keys_off = std::move(keys.keys_off);
        fill.key_map = std::move(keys.key_map);
    }
    fill.defer = defer_script();
    fill.pick_selector = pick_selector_script();
    fill.own_dark = own_dark_script();
    fill.unread_selector = unread_selector_of(in.service);
    std::string filled_page_script = fill_page_script(page_script(), fill);
    auto style = style_script(in.service, app.safe_mode());
    auto wrapper = user_script(in.service, app.safe_mode());
    // Without a user script there is nothing to restrict, so the lists are made from no guard.
    auto guard_lists = script_site_lists(wrapper ? site_guard(in.service) : std::nullopt);

    // Done before the build, while this build has no view using the folder yet. A failure does not
    // stop the build.
    if (in.service.is_private)
        (void)clear_private_folder(app, service_id);

    bool first_use = false;
    {
        std::error_code ec;
        (void)fs::status(shared_data_dir(app) / "EBWebView", ec);
        // A shared folder whose status cannot be read counts as not set up yet. This matters only
        // to a service that lives in it; one with its own folder does not wait.
        if (ec && !*own_folder) {
            first_use = true;
            if (auto copy = set_warming(app, service_id)) {
                // The status goes out before the pause, so the chrome can show the warming during
                // it.
                emit_service_status(app, *copy);
                app.clock().sleep_for(WARMING_PAUSE);
            }
        }
    }

    // The handlers below capture the contexts by value, because they outlive this function.
    ViewContext context{&app, service_id, in.address, user_agent, false, view_label_of(service_id)};
    PageHandlerContext page_context{&app, service_id, in.generation, blank_start};
    // Handed to the options before a view exists and to setup_view_handlers once it does; both
    // must be given this same object, or the routed events would not reach the handlers set later.
    auto handlers = std::make_shared<ViewHandlers>();
    // The page load, navigation and certificate handlers share these marks, so what one notes the
    // others can read, also across retries.
    auto failures = std::make_shared<LoadFailureContext>(
        LoadFailureContext{&app, service_id, in.generation, std::make_shared<LoadFailureMarks>()});

    std::uint32_t retries = 0;
    platform::Clock::Instant started;
    std::shared_ptr<platform::WebView> view;
    // The options are filled anew on each round, because the build takes them over.
    while (true) {
        // Set again for each try, so the slow build message does not count failed tries and the
        // pauses between them.
        started = app.clock().monotonic();
        platform::WebViewOptions options;
        options.label = view_label_of(service_id);
        options.url = first_address;
        options.navigation_allowed = [context](std::string_view url) { return on_view_navigation(context, url); };
        options.on_navigation_starting = [context](std::string_view url, bool user) {
            on_navigation_starting(context, url, user);
        };
        options.on_new_window = [context](const platform::NewWindowRequest& r) { return on_new_window(context, r); };
        options.on_permission_request = [context, generation = in.generation](const platform::PermissionRequest& r,
                                                                              platform::PermissionReply reply) {
            on_permission_requested(context, generation, r, std::move(reply));
        };
        options.on_script_dialog = [dialog = DialogContext{&app, service_id, context.view_label,
                                                           std::string(MAIN_WINDOW_LABEL), false}](
                                       const platform::ScriptDialogRequest& r, platform::ScriptDialogReply reply) {
            on_script_dialog(dialog, r, std::move(reply));
        };
        add_download_handlers(options, {&app, service_id, view_label_of(service_id), false});
        options.on_page_load = [page_context, failures](const platform::PageLoadEvent& e) {
            // The start is noted before the page handler runs, so the marks are up to date by the
            // time the navigation's end is judged.
            if (e.stage == platform::PageLoadStage::started)
                note_navigation_start(*failures->marks, e);
            on_page_load(page_context, e);
        };
        options.on_navigation_completed = [failures, label = view_label_of(service_id)](
                                              const platform::NavigationCompletedEvent& e) {
            // The view does not exist yet when this handler is made, so it is found by label on
            // each event; an event without a view is dropped.
            if (auto sender = failures->app->system().webview(label))
                on_navigation_completed(*failures, *sender, e);
        };
        options.on_certificate_error = [failures](const platform::CertificateErrorEvent& e) {
            on_certificate_error(failures->marks.get(), failures->service_id, e);
        };
        options.on_title = [page_context](std::string_view title) { on_title_changed(page_context, title); };
        route_view_events(options, handlers);
        options.user_agent = user_agent;
        options.init_script = filled_page_script;
        // Frames of the page's own site need it too; frames of other sites find no host object and it stops.
        options.init_script_main_frame_only = false;
        if (style)
            options.document_start_scripts.push_back(*style);
        if (wrapper)
            options.site_scripts.push_back({*wrapper, guard_lists.allow, guard_lists.block});
        if (background)
            options.background = *background;
        options.browser_arguments = browser_args(in.hardware_acceleration);
        options.hardware_acceleration = in.hardware_acceleration;
        options.devtools = in.devtools_allowed;
        options.visible = false;
        // Off screen, but already at the size of the stage, so the page lays itself out for the
        // space it will be shown in.
        options.bounds = {OFF_SCREEN_POSITION, OFF_SCREEN_POSITION, width, height};
        if (*own_folder) {
            options.data_folder = **own_folder;
        } else {
            options.data_folder = shared_data_dir(app);
            // Services in the shared folder are kept apart by a store id derived from the service
            // id; one with its own folder needs none.
            options.store_id = store_uuid(service_id);
        }

        auto built = build_child_webview(app, std::move(options));
        if (built) {
            view = std::move(*built);
            break;
        }
        std::string error = built.error();
        // Stays false when the retries are used up or the record has moved to another generation;
        // either ends the loop. The tries are at most VIEW_BUILD_RETRIES plus the first.
        bool current = false;
        if (retries < VIEW_BUILD_RETRIES) {
            auto guard = shared.lock();
            auto* record = runtime_entry(shared.runtimes, service_id);
            current = record && record->sleep_generation == in.generation;
        }
        if (current) {
            ++retries;
            log_line(fmt::format("{} not ready yet ({}), retrying", service_id, error));
            // The lock was released with the block above, so others can put the service to sleep
            // during the pause, which the next failed try then notices.
            app.clock().sleep_for(VIEW_BUILD_RETRY_PAUSE);
            continue;
        }
        std::optional<ServiceRuntime> copy;
        {
            auto guard = shared.lock();
            auto* record = runtime_entry(shared.runtimes, service_id);
            // Only a record still of this generation is set back to hibernated; a later one
            // belongs to another build and must keep its state.
            if (record && record->sleep_generation == in.generation) {
                record->warming = false;
                record->status = ViewState::hibernated;
                copy = *record;
            }
        }
        // No copy means the record was removed or taken over, so the caller is told that rather
        // than the engine's error.
        if (!copy)
            return std::unexpected(std::string(PUT_TO_SLEEP_WHILE_BUILDING));
        emit_service_status(app, *copy);
        return std::unexpected(error);
    }

    std::string label = view->label();
    post_view_job(app, label, "hide", [](const auto& v) { (void)v->hide(); });
    // Ends the warming told before the build; the failure path above clears the same flag itself.
    if (first_use)
        if (auto copy = clear_warming(app, service_id))
            emit_service_status(app, *copy);
    auto took = app.clock().monotonic() - started;
    if (took >= SLOW_VIEW_BUILD)
        log_line(fmt::format("a page's view took {} ms to build (own folder: {}, first use of the shared folder: {})",
                             std::chrono::duration_cast<std::chrono::milliseconds>(took).count(),
                             own_folder->has_value(), first_use));
    post_navigation_starting_job(app, context);
    // A zoom of 1.0 is left out as the view's normal size.
    if (in.service.zoom != 1.0)
        set_webview_zoom_factor(app, label, in.service.zoom);
    bool muted = false;
    {
        auto guard = shared.lock();
        // Read again instead of using the copy, since the user may have changed the muting while
        // the view was being built.
        const Service* current = find_service(shared.state.services, service_id);
        muted = shared.state.settings.mute_all || (current && current->muted);
        // Remembers that the silence comes from the general setting: with mute_all on and the
        // service itself not muted this is true, and with the service muted on its own it is
        // false.
        if (auto* record = runtime_entry(shared.runtimes, service_id))
            record->muted_by_all = muted && !in.service.muted;
    }
    if (muted)
        request_webview_mute(app, view, true);
    ThemeChoice theme = ThemeChoice::system;
    {
        auto guard = shared.lock();
        theme = theme_from_setting(shared.state.settings.theme);
    }
    post_view_job(app, label, "colour scheme", [&app, theme = platform_theme(theme)](const auto& v) {
        // A platform may offer no window frame, in which case the colour scheme is left as it is.
        if (auto* frame = app.system().window_frame())
            (void)frame->set_preferred_color_scheme(v->label(), theme);
    });
    post_password_autosave(app, label, in.service.is_private);
    std::shared_ptr<DeferredNavigation> deferred;
    // Made only for a view that started on the blank page; any other is already loading its
    // address.
    if (extensions)
        deferred = std::make_shared<DeferredNavigation>(app.loop(), view, in.start_address);
    // The reference is moved, not copied: one kept here would delay the navigation, which goes
    // when the last holder lets go.
    load_service_extensions(app, view, std::move(extensions), std::move(deferred));
    setup_view_handlers(app, label, context, in.generation, handlers);
    install_context_menu_handler(app, view, service_id, false);
    {
        auto guard = shared.lock();
        // Stamped at the end, so the time spent building does not count as time without use.
        if (auto* record = runtime_entry(shared.runtimes, service_id))
            record->last_use_time = app.clock().monotonic();
    }
    // The generation goes with the view, so the caller can check that the record still belongs to
    // it.
    return BuiltServiceView{std::move(view), in.generation};
}

} // namespace ombrix
