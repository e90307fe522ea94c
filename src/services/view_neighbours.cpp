#include "services/view_neighbours.h"

#include "base/site.h"
#include "shell/app.h"
#include "shell/neighbours.h"

#include <array>

namespace ombrix {

// --- page bridge

const std::string& page_script()
{
    // TODO: the page bridge builds the page script from the built-in one; until then a script that only
    // holds the six placeholders, so that what the views fill in is in place.
    static const std::string script = "(() => {\n/*DEFER*/\n/*PICKSEL*/\n/*OWNDARK*/\n"
                                      "const keysOff = /*KEYSOFF*/[];\nconst keyMap = /*KEYMAP*/{};\n"
                                      "const unreadSelector = /*UNREAD*/null;\n})();";
    return script;
}

const std::string& defer_script()
{
    // TODO: the page bridge stores the DEFER fragment.
    static const std::string text;
    return text;
}

const std::string& pick_selector_script()
{
    // TODO: the page bridge stores the PICKSEL fragment.
    static const std::string text;
    return text;
}

const std::string& own_dark_script()
{
    // TODO: the page bridge stores the OWNDARK fragment.
    static const std::string text;
    return text;
}

PageKeyLists page_key_lists(const AppState&)
{
    // TODO: the page bridge builds the keys-off list and the key map from the settings and services.
    return {};
}

// --- page behaviour

UrlKind classify_window_url(std::string_view url)
{
    // TODO: the page behaviour adds the outside applications' schemes and the app's own hosts.
    auto parsed = parse_url(url);
    if (!parsed)
        return UrlKind::blocked;
    static constexpr std::array<std::string_view, 5> PAGE{"http", "https", "about", "data", "blob"};
    for (auto scheme : PAGE)
        if (parsed->scheme == scheme)
            return UrlKind::page;
    return UrlKind::blocked;
}

bool same_site(std::string_view service_url, std::string_view page_url)
{
    // TODO: the page behaviour owns the site rules; this is their plain form.
    auto service = parse_url(service_url);
    auto page = parse_url(page_url);
    if (!service || !page || !service->has_host() || !page->has_host())
        return false;
    auto web = [](const Url& u) { return u.scheme == "http" || u.scheme == "https"; };
    if (!web(*service) || !web(*page))
        return false;
    if (page->scheme == "http" && service->scheme != "http")
        return false;
    if (service->port != page->port)
        return false;
    return site_of_host(service->host_text()) == site_of_host(page->host_text());
}

std::string short_host(std::string_view host, std::size_t max_chars)
{
    // TODO: the page behaviour counts characters rather than bytes of international names.
    if (host.size() <= max_chars)
        return std::string(host);
    std::string site = site_of_host(host);
    if (site.size() >= max_chars || site.size() >= host.size())
        return std::string(host.substr(host.size() - max_chars));
    std::string_view rest = host.substr(0, host.size() - site.size());
    static constexpr std::string_view ELLIPSIS = "\u2026";
    std::size_t room = max_chars - site.size() - 1;
    std::size_t head = (room + 1) / 2;
    std::size_t tail = room - head;
    return std::string(rest.substr(0, head)) + std::string(ELLIPSIS) + std::string(rest.substr(rest.size() - tail)) +
           site;
}

std::optional<Url> parse_url_unblob(std::string_view text)
{
    auto url = parse_url(text);
    if (url && url->scheme == "blob" && url->opaque_path)
        return parse_url(*url->opaque_path);
    return url;
}

std::string page_origin_label(const std::optional<Url>& url)
{
    // TODO: the page behaviour names pages by their scheme and host for the user.
    if (!url)
        return "A web page";
    return url->scheme + "://" + url->host_text();
}

std::expected<void, std::string> open_in_other_app(App&, std::string_view)
{
    // TODO: the page behaviour hands the address to the system's opener.
    return std::unexpected(std::string("opening pages in another app is not part of this build yet"));
}

void on_address_changed(App&, const std::string&, std::uint32_t, const platform::HistoryEvent&)
{
    // TODO: the page behaviour keeps url, canBack and canForward of the record and sends the status.
}

void on_audio_changed(App&, const std::string&, std::uint32_t, bool)
{
    // TODO: the page behaviour keeps the audio flag and its time and sends the status.
}

std::optional<std::uint64_t> take_view_media_ask(Shared&, const std::string&, const std::optional<std::string>&)
{
    // TODO: the page behaviour keeps the pending permission ask; until then none is ever pending.
    return std::nullopt;
}

// --- recovery

void on_process_failed(App&, const std::string&, std::uint32_t, const platform::ProcessFailure&)
{
    // TODO: the recovery from browser failures marks the view crashed and brings it back.
}

void on_responsiveness_changed(App&, const std::string&, std::uint32_t, bool)
{
    // TODO: the recovery from browser failures marks the view unresponsive and answers it.
}

// --- stage

void end_stale_media_ask(App&)
{
    // TODO: the page behaviour ends a permission ask whose view has left the stage.
}

void clear_service_toasts(App&, const std::string&, std::vector<std::uint32_t>)
{
    // TODO: the page bridge removes the service's toasts from the system's list.
}

// --- extensions

DeferredNavigation::~DeferredNavigation()
{
    auto go = [view = std::move(m_view), url = std::move(m_url)] {
        if (view && view->alive())
            (void)view->navigate(url);
    };
    if (m_loop.on_main_thread())
        go();
    else
        (void)m_loop.post(std::move(go));
}

std::filesystem::path extensions_dir(App& app)
{
    return shared_data_dir(app) / "extensions";
}

void start_extensions_sweep(App&)
{
    // TODO: the extensions sweep stale extension folders once per run.
}

void sync_view_extensions(std::shared_ptr<platform::WebView>, App&, std::vector<ViewExtension>,
                          std::vector<std::string>, std::shared_ptr<DeferredNavigation>)
{
    // TODO: the extensions make exactly the listed ones active in the view's store; until then none is
    // added, and the deferred navigation goes as this call lets go of it.
}

} // namespace ombrix
