/*
 * Opens an extension's popup as a window in the profile of the service it belongs to, and lists
 * which of a service's extensions have one. open_extension_popup claims the label, brings an open
 * popup forward or checks the request, builds window and view on the main thread, then checks
 * again, because the state lock isn't held during the build. The view stays on its own extension's
 * pages; web addresses are handed outside at a limited pace. The claimed labels and the time of
 * the last handover are shared by the whole process, each under its own mutex.
 */
#include "extensions/extension_popups.h"

#include "base/log.h"
#include "base/url.h"
#include "extensions/extensions_folder.h"
#include "extensions/manifest.h"
#include "extensions/manifest_popup.h"
#include "extensions/popup_label.h"
#include "platform/browser_extensions.h"
#include "services/create_view.h"
#include "services/data_folders.h"
#include "services/links.h"
#include "services/view_scripts.h"
#include "services/wake.h"
#include "shell/answer_from_main.h"
#include "shell/app.h"
#include "shell/theme.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace ombrix::extensions {

namespace {

constexpr std::string_view UNLOCK_FIRST = "Unlock Ombrix first";
constexpr std::string_view UNKNOWN_SERVICE = "unknown service";
constexpr std::string_view ALREADY_GONE = "That extension is already gone";
constexpr std::string_view OWN_SCHEME = "chrome-extension://";
// One pause for all popups together, not one per popup.
constexpr auto OUTSIDE_PAUSE = std::chrono::seconds(1);

struct OpeningList {
    std::mutex mutex;
    std::vector<std::string> labels;
};

// Built on first use and shared by all callers; `labels` may only be touched while `mutex` is
// held.
OpeningList& opening_list()
{
    static OpeningList list;
    return list;
}

// The label's place among the openings under way; given back on every way out.
class Opening {
public:
    explicit Opening(std::string label) : m_label(std::move(label))
    {
        auto& list = opening_list();
        std::lock_guard lock(list.mutex);
        // When the label is already taken, m_claimed stays false, so this object's destructor
        // leaves the other opening's claim in place.
        if (std::ranges::find(list.labels, m_label) != list.labels.end())
            return;
        list.labels.push_back(m_label);
        m_claimed = true;
    }
    // A copy would give the label back while the original is still opening.
    Opening(const Opening&) = delete;
    Opening& operator=(const Opening&) = delete;
    ~Opening()
    {
        if (!m_claimed)
            return;
        auto& list = opening_list();
        std::lock_guard lock(list.mutex);
        std::erase(list.labels, m_label);
    }
    bool claimed() const { return m_claimed; }

private:
    std::string m_label;
    bool m_claimed = false;
};

struct OutsideClock {
    std::mutex mutex;
    std::optional<platform::Clock::Instant> last;
};

OutsideClock& outside_clock()
{
    static OutsideClock clock;
    return clock;
}

// False both when there is no engine object and when the engine reports no support.
bool engine_runs_extensions(App& app)
{
    auto* engine = app.system().browser_extensions();
    return engine && engine->supported();
}

// The pointer leads into `state`, so it holds only while the state lock is kept and the list is
// unchanged.
const Extension* installed_extension(const AppState& state, std::string_view id)
{
    auto e = std::ranges::find_if(state.settings.extensions, [&](const Extension& x) { return x.id == id; });
    return e == state.settings.extensions.end() ? nullptr : &*e;
}

// None when the folder name is refused, the manifest can't be read or it names no usable popup. It
// reads from disk, so both callers use it after releasing the state lock.
std::optional<std::string> popup_page(const std::filesystem::path& base, std::string_view folder_name)
{
    auto folder = join_extension_folder(base, folder_name);
    if (!folder)
        return std::nullopt;
    auto manifest = read_manifest(*folder);
    if (!manifest)
        return std::nullopt;
    return manifest_popup(*manifest, *folder);
}

// The id becomes the host of the popup's address. A '/' or ':' in it would change what the address
// means, so only ASCII letters and digits pass, and an empty id fails.
bool plain_engine_id(std::string_view id)
{
    return !id.empty() && std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// What the window needs, copied under the state lock.
struct PopupCopy {
    Service service;
    Extension extension;
    std::optional<platform::Theme> theme;
    // Also false in safe mode, whatever the setting says.
    bool hardware_acceleration = true;
};

// The order of the checks decides which message is given: an unknown service is reported as
// unknown even while the app is locked. The result holds full copies, because `service` and
// `extension` point into the state and can't be used once the guard is gone.
std::expected<PopupCopy, std::string> check_request(App& app, const std::string& service_id,
                                                    const std::string& extension_id)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    const Service* service = find_service(shared.state.services, service_id);
    if (!service)
        return std::unexpected(std::string(UNKNOWN_SERVICE));
    const Extension* extension = installed_extension(shared.state, extension_id);
    if (!extension)
        return std::unexpected(std::string(ALREADY_GONE));
    if (shared.locked)
        return std::unexpected(std::string(UNLOCK_FIRST));
    if (service->is_private)
        return std::unexpected(std::string(PRIVATE_NO_EXTENSIONS));
    if (!shared.state.settings.extensions_on)
        return std::unexpected(std::string(EXTENSIONS_OFF));
    if (std::ranges::find(service->extensions, extension_id) == service->extensions.end())
        return std::unexpected(std::string(NOT_ON_FOR_SERVICE));
    return PopupCopy{*service, *extension, platform_theme(theme_from_setting(shared.state.settings.theme)),
                     shared.state.settings.hardware_acceleration && !app.safe_mode()};
}

// The same checks once the window stands: the state may have changed while it was built.
std::optional<std::string> check_again(App& app, const PopupCopy& copy)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    if (shared.locked)
        return std::string(UNLOCK_FIRST);
    if (copy.service.is_private)
        return std::string(PRIVATE_NO_EXTENSIONS);
    if (!shared.state.settings.extensions_on)
        return std::string(EXTENSIONS_OFF);
    const Service* service = find_service(shared.state.services, copy.service.id);
    // A service removed, an extension switched off for it and an extension uninstalled in the
    // meantime all get the same answer.
    if (!service || std::ranges::find(service->extensions, copy.extension.id) == service->extensions.end() ||
        !installed_extension(shared.state, copy.extension.id))
        return std::string(NOT_ON_FOR_SERVICE);
    return std::nullopt;
}

// Takes the state lock itself, so it must not be called with that lock held.
void forget_popup_label(App& app, const std::string& label)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    shared.popup_windows.erase(label);
}

// The popup's view, with its four handlers.
platform::WebViewOptions popup_view_options(App& app, const std::string& label, const std::string& address,
                                            const PopupCopy& copy, const std::optional<std::filesystem::path>& own_folder)
{
    // Read without a test: open_extension_popup has already refused an extension without an engine
    // id.
    const std::string wv_id = *copy.extension.wv_id;
    platform::WebViewOptions options;
    options.label = label;
    options.url = address;
    options.auto_resize = true;
    options.bounds = {0, 0, POPUP_WIDTH, POPUP_HEIGHT};
    options.browser_arguments = browser_args(copy.hardware_acceleration);
    options.hardware_acceleration = copy.hardware_acceleration;
    // The service view's own folder, or its store in the shared folder: the popup runs in that profile.
    if (own_folder) {
        options.data_folder = *own_folder;
    } else {
        options.data_folder = shared_data_dir(app);
        options.store_id = store_uuid(copy.service.id);
    }
    // The handlers run long after this function has returned, so they hold the id by value. `app`
    // is held by reference and has to outlive the view.
    options.navigation_allowed = [&app, wv_id](std::string_view url) {
        if (own_popup_page(url, wv_id))
            return true;
        (void)hand_popup_address_outside(app, url);
        return false;
    };
    // No view is ever returned, so even an own page gets no second window here; a web address is
    // handed outside instead.
    options.on_new_window = [&app, wv_id](const platform::NewWindowRequest& request) -> std::shared_ptr<platform::WebView> {
        if (!own_popup_page(request.url, wv_id))
            (void)hand_popup_address_outside(app, request.url);
        return nullptr;
    };
    options.on_download_starting = [](const platform::DownloadRequest&) -> std::optional<std::filesystem::path> {
        return std::nullopt;
    };
    // Permission requests are answered no at once, without asking the user.
    options.on_permission_request = [](const platform::PermissionRequest&, platform::PermissionReply reply) {
        reply(false);
    };
    options.on_close_requested = [&app, label] {
        (void)app.loop().post([&app, label] {
            if (auto w = app.system().window(label))
                (void)w->destroy();
        });
    };
    return options;
}

// Builds the window and its view on the main thread and waits for the engine's answer, or for the engine to
// drop the build.
std::expected<void, std::string> build_popup(App& app, const std::string& label, const std::string& address,
                                             const PopupCopy& copy, const std::optional<std::filesystem::path>& own_folder)
{
    platform::WindowOptions window_options;
    window_options.label = label;
    window_options.title = copy.extension.name;
    window_options.inner_size = {POPUP_WIDTH, POPUP_HEIGHT};
    window_options.min_inner_size = platform::LogicalSize{POPUP_MIN_SIZE, POPUP_MIN_SIZE};
    window_options.theme = copy.theme;
    auto options = popup_view_options(app, label, address, copy, own_folder);
    // `give` answers the waiting caller once on each path: no window, no view, or success. The
    // lambda is mutable because the view's options are moved out of it.
    return answer_from_main<void>(app, [&app, window_options = std::move(window_options),
                                        options = std::move(options)](auto give) mutable {
        auto window = app.system().create_window(window_options);
        if (!window) {
            give(std::unexpected(window.error()));
            return;
        }
        auto label = window_options.label;
        app.system().build_webview(
            **window, std::move(options),
            [&app, give, window = *window, label](platform::PlatformResult<std::shared_ptr<platform::WebView>> r) {
                if (!r) {
                    (void)window->destroy();
                    give(std::unexpected(r.error()));
                    return;
                }
                {
                    auto& shared = app.shared();
                    auto guard = shared.lock();
                    // Noted before the handler below is set, so a destroyed event always finds the
                    // label to remove. The guard ends with this block, as forget_popup_label takes
                    // the same lock.
                    shared.popup_windows.insert(label);
                }
                window->set_event_handler([&app, label](platform::WindowEvent& e) {
                    if (e.kind == platform::WindowEventKind::destroyed)
                        forget_popup_label(app, label);
                });
                give({});
            });
    });
}

} // namespace

bool own_popup_page(std::string_view address, std::string_view wv_id)
{
    if (!address.starts_with(OWN_SCHEME))
        return false;
    auto url = parse_url(address);
    // The host must equal the id as a whole: a page of "abcd" is refused for "abc", which a prefix
    // test would let through.
    return url && url->scheme == "chrome-extension" && url->has_host() && url->host_text() == wv_id;
}

// True only when the address was really passed on. Other schemes, a locked app and a call too soon
// after the last one give false.
bool hand_popup_address_outside(App& app, std::string_view address)
{
    if (!address.starts_with("http://") && !address.starts_with("https://"))
        return false;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        if (shared.locked)
            return false;
    }
    {
        auto& clock = outside_clock();
        // The state lock was released above, so the two locks are never held together.
        std::lock_guard lock(clock.mutex);
        auto now = app.clock().monotonic();
        // A refused call doesn't move the time: of calls at 0, 0.6 and 1.1 seconds, the first and
        // third pass.
        if (clock.last && now - *clock.last < OUTSIDE_PAUSE)
            return false;
        clock.last = now;
    }
    // Called with neither lock held.
    open_outside_or_notice(app, address);
    return true;
}

std::vector<std::string> extension_popups(App& app, std::string_view service_id)
{
    auto base = extensions_dir(app);
    std::vector<std::pair<std::string, std::string>> noted; // id, folder name
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        const Service* service = find_service(shared.state.services, service_id);
        if (!service || shared.locked || service->is_private || !shared.state.settings.extensions_on)
            return {};
        // Ids and folder names are copied here so that the manifests can be read after the lock is
        // released. Extensions no longer installed, or with a folder name that can't be joined,
        // drop out.
        for (const auto& id : service->extensions)
            if (const Extension* e = installed_extension(shared.state, id); e && join_extension_folder(base, e->folder))
                noted.emplace_back(e->id, e->folder);
    }
    if (!engine_runs_extensions(app))
        return {};
    std::vector<std::string> kept;
    // The result keeps the order of the service's own list.
    for (const auto& [id, folder] : noted)
        if (popup_page(base, folder))
            kept.push_back(id);
    return kept;
}

std::expected<void, std::string> open_extension_popup(App& app, const std::string& service_id,
                                                      const std::string& extension_id)
{
    const std::string label = extension_popup_label(service_id, extension_id);
    // Has to be a named object: it holds the label until the function returns, through the build
    // and the second check.
    Opening opening(label);
    // A second request while the first is still opening counts as success and does nothing.
    if (!opening.claimed())
        return {};

    auto brought_forward = on_main(app, [&app, label] {
        // The view is looked up, not the window, because a window without its view is not yet a
        // finished popup.
        if (!app.system().webview(label))
            return false;
        if (auto window = app.system().window(label)) {
            (void)window->unminimize();
            (void)window->set_focus();
        }
        return true;
    });
    // A call that didn't reach the main thread and one that found no view both go on to open a new
    // popup.
    if (brought_forward && *brought_forward)
        return {};

    auto copy = check_request(app, service_id, extension_id);
    if (!copy)
        return std::unexpected(copy.error());
    if (!engine_runs_extensions(app))
        return std::unexpected(std::string(EXTENSIONS_DONT_RUN_HERE));

    const auto& wv_id = copy->extension.wv_id;
    // The popup runs in the service's profile, so the service's view must be open and the
    // extension must have a usable engine id.
    if (!wv_id || !plain_engine_id(*wv_id) || !service_webview(app, service_id))
        return std::unexpected(std::string(POPUP_SERVICE_NOT_OPEN));
    auto page = popup_page(extensions_dir(app), copy->extension.folder);
    if (!page)
        return std::unexpected(std::string(NO_POPUP));
    std::string path = *page;
    // A page written as "ui\popup.html" becomes "ui/popup.html" in the address.
    std::ranges::replace(path, '\\', '/');
    std::string address = fmt::format("chrome-extension://{}/{}", *wv_id, path);
    // Stops a page path that makes an invalid address before any window is built.
    if (!parse_url(address))
        return std::unexpected(std::string(NO_POPUP));

    // Two layers: the outer one fails when the folder can't be had, the inner one is empty when
    // the service keeps its data in the shared folder.
    auto own_folder = service_data_dir(app, copy->service);
    if (!own_folder) {
        log_line(fmt::format("extensions: a popup didn't open: {}", own_folder.error()));
        return std::unexpected(std::string(POPUP_FAILED));
    }
    auto built = build_popup(app, label, address, *copy, *own_folder);
    if (!built) {
        // The engine's own error goes to the log, while the caller gets a fixed sentence.
        log_line(fmt::format("extensions: a popup didn't open: {}", built.error()));
        return std::unexpected(std::string(POPUP_FAILED));
    }

    if (auto refused = check_again(app, *copy)) {
        (void)on_main(app, [&app, label] {
            if (auto window = app.system().window(label))
                (void)window->destroy();
        });
        return std::unexpected(*refused);
    }
    log_line(fmt::format("extensions: {}'s popup opened", copy->extension.name));
    return {};
}

} // namespace ombrix::extensions
