/*
 * Routes a web view's right clicks through the shared menu rules: the filter converts the engine's
 * items, has build_page_menu choose what is shown and converts the result back, and the pick
 * handler acts on the items added for a service. Facts about the service are looked up at each
 * click, so a changed setting shows in the next menu. The plain installer passes default facts and
 * ignores picks. The language tag sits apart from the application state, under its own mutex.
 */
#include "services/page_menu_setup.h"

#include "base/url.h"
#include "services/links.h"
#include "services/page_context_menu.h"
#include "services/runtime_records.h"
#include "shell/app.h"

#include <mutex>

namespace ombrix {

namespace {

struct MenuLanguage {
    std::mutex mutex;
    std::string tag;
};

// A function-local static is built on first use, and that is thread-safe, so the first caller may
// come from any thread. The tag is empty until one is set.
MenuLanguage& menu_language()
{
    static MenuLanguage language;
    return language;
}

// Returns a copy, so the mutex is free again before the translation address is built.
std::string current_menu_language()
{
    auto& language = menu_language();
    std::lock_guard lock(language.mutex);
    return language.tag;
}

std::vector<PageMenuItem> to_menu(const std::vector<platform::ContextMenuItem>& items)
{
    std::vector<PageMenuItem> out;
    out.reserve(items.size());
    for (const auto& i : items)
        out.push_back({i.name, i.label, i.separator, i.payload});
    return out;
}

std::vector<platform::ContextMenuItem> to_platform(const std::vector<PageMenuItem>& items)
{
    std::vector<platform::ContextMenuItem> out;
    out.reserve(items.size());
    for (const auto& i : items)
        out.push_back({i.name, i.label, i.separator, i.payload});
    return out;
}

// An unknown service, an unset devtools option and a private service all give false. A private
// service gets no devtools even with the option on.
bool devtools_allowed(App& app, const std::string& service_id)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    const Service* service = find_service(shared.state.services, service_id);
    return service && service->devtools.value_or(false) && !service->is_private;
}

void note_devtools_opened(App& app, const std::string& service_id)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    if (auto* record = runtime_entry(shared.runtimes, service_id))
        record->devtools_opened = true;
}

} // namespace

void set_page_menu_language(std::string_view tag)
{
    auto& language = menu_language();
    std::lock_guard lock(language.mutex);
    language.tag = std::string(tag);
}

void install_page_context_menu(App& app, const std::shared_ptr<platform::WebView>& view, const std::string& service_id,
                               bool popup)
{
    // The pick handler keeps its own copy of this context, so the address in it is the one the
    // service had at installation.
    ViewContext context{&app, service_id, std::nullopt, std::nullopt, popup, view->label()};
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        if (const Service* service = find_service(shared.state.services, service_id))
            context.address = parse_url(service->url);
    }
    platform::ContextMenuHandler handler;
    // The service id is copied because the handler outlives this call; the application is held by
    // reference and must outlive the handler.
    handler.filter = [&app, service_id, popup](const platform::ContextMenuRequest& request) {
        PageMenuFacts facts{.has_service = true, .full_menu = true, .own_items = true,
                            .devtools = devtools_allowed(app, service_id)};
        auto selection = request.selection;
        // The engine may know only that there is a selection; the service's page reports its text itself.
        // A popup carries no page script: the text reported is the main page's, not the one clicked on.
        if (!selection && request.has_selection && !popup)
            selection = page_selection(service_id);
        auto menu = build_page_menu(to_menu(request.items), {request.editable, request.link, selection}, facts);
        if (menu.inspect_kept && !popup)
            note_devtools_opened(app, service_id);
        return to_platform(menu.items);
    };
    handler.on_pick = [context](const platform::ContextMenuItem& item) {
        App& app = *context.app;
        if (item.name == OWN_OPEN_LINK) {
            ctx_open_link(context, item.payload);
        } else if (item.name == OWN_SEARCH) {
            if (auto address = search_address(item.payload))
                open_outside_or_notice(app, *address);
        } else if (item.name == OWN_TRANSLATE) {
            // The language is read at the pick, so a change needs no new installation.
            if (auto address = translate_address(item.payload, current_menu_language()))
                open_outside_or_notice(app, *address);
        }
    };
    // Without the engine's menu hook the view keeps the engine's own menu.
    (void)view->set_context_menu(std::move(handler));
}

void install_context_menu(platform::WebView& view)
{
    platform::ContextMenuHandler handler;
    handler.filter = [](const platform::ContextMenuRequest& request) {
        auto menu = build_page_menu(to_menu(request.items), {request.editable, request.link, request.selection}, {});
        return to_platform(menu.items);
    };
    handler.on_pick = [](const platform::ContextMenuItem&) {};
    (void)view.set_context_menu(std::move(handler));
}

} // namespace ombrix
