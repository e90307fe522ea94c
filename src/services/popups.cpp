/*
 * Opens a popup for a service page in three stages: the refusals, then the window with its view,
 * then the record of its label. The labels in the shared popup_windows set are what the limit is
 * counted from, and the window's destroyed event takes them out again. The shared lock is held for
 * short reads and writes and released before a window or view is created. Handlers outlive the
 * call, so they hold copies of the context and label, and a reference to the application.
 */
#include "services/popups.h"

#include "base/log.h"
#include "bridge/page_key_hook.h"
#include "downloads/download_start.h"
#include "services/links.h"
#include "services/load_failures.h"
#include "services/page_dialogs.h"
#include "services/page_menu_setup.h"
#include "services/permissions.h"
#include "services/popup_gate.h"
#include "services/popup_script.h"
#include "services/runtime_records.h"
#include "services/sleep.h"
#include "shell/app.h"
#include "shell/theme.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

namespace ombrix {

namespace {

// One counter for all services, so a label is not used again after its popup closes. A window that
// fails to open still uses up its number.
std::atomic<std::uint32_t>& popup_counter()
{
    static std::atomic<std::uint32_t> counter{0};
    return counter;
}

void forget_popup(App& app, const std::string& label)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    shared.popup_windows.erase(label);
}

} // namespace

// Takes the shared lock itself, so open_popup_window calls it with its own guard already released.
std::size_t open_popup_count(App& app, const std::string& service_id)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    return static_cast<std::size_t>(std::ranges::count_if(
        shared.popup_windows, [&](const std::string& label) { return is_popup_of(label, service_id); }));
}

// The refusals come in a fixed order: asleep, the gate, the limit. An asleep service never reaches
// the gate, so its request does not move the gate's time; a request over the limit has already
// passed the gate.
std::shared_ptr<platform::WebView> open_popup_window(const ViewContext& context, const platform::NewWindowRequest& request)
{
    App& app = *context.app;
    const std::string& id = context.service_id;
    bool devtools = false;
    std::optional<platform::Theme> theme;
    // Stays true unless a loaded record is found, so a service without a record is refused as
    // asleep.
    bool asleep = true;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        if (auto* record = runtime_entry(shared.runtimes, id); record && record->loaded()) {
            asleep = false;
            const Service* service = find_service(shared.state.services, id);
            // The record's permission and the service's own setting must both be on, and the
            // service not private; an unset setting counts as off.
            devtools = record->devtools_allowed && service && service->devtools.value_or(false) && !service->is_private;
        }
        theme = platform_theme(theme_from_setting(shared.state.settings.theme));
    }
    if (asleep) {
        log_popup_refusal(app, id, POPUP_ASLEEP);
        return nullptr;
    }
    if (auto reason = popup_refusal(context)) {
        log_popup_refusal(app, id, *reason);
        return nullptr;
    }
    // With four open, the fifth request is refused here.
    if (open_popup_count(app, id) >= MAX_POPUPS_PER_SERVICE) {
        log_popup_refusal(app, id, POPUP_TOO_MANY);
        return nullptr;
    }
    std::uint32_t n = popup_counter().fetch_add(1);
    // The first popup of the run, if service `a` opens it, is `popup-a-0`; the next gets 1 even if
    // it belongs to `b`.
    std::string label = fmt::format("popup-{}-{}", id, n);

    platform::WindowOptions window_options;
    window_options.label = label;
    window_options.title = "about:blank";
    window_options.inner_size = request.geometry ? platform::LogicalSize{request.geometry->width, request.geometry->height}
                                                 : platform::LogicalSize{DEFAULT_POPUP_WIDTH, DEFAULT_POPUP_HEIGHT};
    window_options.theme = theme;
    auto window = app.system().create_window(window_options);
    if (!window) {
        log_line(fmt::format("popup failed: {}", window.error()));
        return nullptr;
    }

    // The popup acts for the same service but under its own label, so the handlers below can tell
    // it from the service's view.
    ViewContext popup_context = context;
    popup_context.popup = true;
    popup_context.view_label = label;
    // Copies of this go into three handlers; the shared pointer gives them one common mutex and
    // string.
    PopupContext events{&app, label, id, std::make_shared<std::pair<std::mutex, std::string>>()};

    platform::WebViewOptions options;
    options.label = label;
    options.url = "about:blank";
    options.opener = context.view_label;
    options.user_agent = context.user_agent;
    options.devtools = devtools;
    options.auto_resize = true;
    options.init_script = popup_script();
    options.init_script_main_frame_only = true;
    // Without it a page that paints no background of its own shows black, its black text unreadable.
    options.background = page_background((*window)->theme().value_or(platform::Theme::light));
    options.bounds = {0, 0, window_options.inner_size.width, window_options.inner_size.height};
    options.navigation_allowed = [popup_context](std::string_view url) { return on_view_navigation(popup_context, url); };
    options.on_navigation_starting = [popup_context](std::string_view url, bool user) {
        on_navigation_starting(popup_context, url, user);
    };
    options.on_new_window = [popup_context](const platform::NewWindowRequest& r) { return on_new_window(popup_context, r); };
    add_download_handlers(options, {&app, id, label, true});
    // Destroying is left to a later turn of the loop, so the view is not torn down inside its own
    // callback. The window is looked up again by label because it may be gone by then.
    options.on_close_requested = [&app, label] {
        (void)app.loop().post([&app, label] {
            if (auto window = app.system().window(label))
                (void)window->destroy();
        });
    };
    options.on_permission_request = [popup_context](const platform::PermissionRequest& r, platform::PermissionReply reply) {
        on_permission_requested(popup_context, std::nullopt, r, std::move(reply));
    };
    options.on_script_dialog = [dialog = DialogContext{&app, id, label, label, true}](
                                   const platform::ScriptDialogRequest& r, platform::ScriptDialogReply reply) {
        on_script_dialog(dialog, r, std::move(reply));
    };
    // A popup shows no error page of its own; its marks only tell the page's refused certificate from a
    // subresource's.
    auto marks = std::make_shared<LoadFailureMarks>();
    options.on_certificate_error = [marks, id](const platform::CertificateErrorEvent& e) {
        on_certificate_error(marks.get(), id, e);
    };
    // The marks take in the start of a navigation before the popup's own handling, so a later
    // certificate error is judged against the new page.
    options.on_page_load = [events, marks](const platform::PageLoadEvent& e) {
        if (e.stage == platform::PageLoadStage::started)
            note_navigation_start(*marks, e);
        on_popup_page_load(events, e);
    };
    options.on_title = [events](std::string_view title) { on_popup_title_changed(events, title); };
    auto view = app.system().create_webview(**window, std::move(options));
    // The window already exists and would stay open empty, so it is destroyed. Its label is not
    // yet recorded, so there is nothing else to undo.
    if (!view) {
        log_line(fmt::format("popup failed: {}", view.error()));
        (void)(*window)->destroy();
        return nullptr;
    }
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        // Recorded once both window and view exist, so failed attempts do not count towards the
        // limit.
        shared.popup_windows.insert(label);
    }
    install_page_context_menu(app, *view, id, true);
    // The application's own keys (mute, do not disturb) work in its popups too; the view's keys that belong to
    // a service view alone (find, put away, full screen) stay with the popup's page.
    add_accelerator_key_handler(**view, app);
    (*window)->set_event_handler([events, &app, label](platform::WindowEvent& e) {
        on_popup_window_event(events, e);
        if (e.kind == platform::WindowEventKind::destroyed)
            forget_popup(app, label);
    });
    return *view;
}

} // namespace ombrix
