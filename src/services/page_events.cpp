#include "services/page_events.h"

#include "base/json.h"
#include "base/page_address.h"
#include "base/utf8.h"
#include "base/visible_text.h"
#include "services/links.h"
#include "services/permissions.h"
#include "services/runtime_records.h"
#include "services/same_site.h"
#include "services/service_views_record.h"
#include "services/status_sender.h"
#include "services/wake.h"
#include "shell/app.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <map>

namespace ombrix {

namespace {

std::string view_label_of(std::string_view service_id)
{
    return "svc-" + std::string(service_id);
}

// The first `max_chars` code points of `text`.
std::string first_chars(std::string_view text, std::size_t max_chars)
{
    std::size_t at = 0;
    for (std::size_t n = 0; n < max_chars && at < text.size(); ++n)
        (void)utf8::next(text, at);
    return std::string(text.substr(0, at));
}

bool is_blank_address(std::string_view url)
{
    return url == "about:blank" || url.starts_with("data:");
}

std::optional<Away> away_of(std::string_view service_url, std::string_view page_url)
{
    if (same_site(service_url, page_url))
        return std::nullopt;
    Away away;
    auto parsed = parse_url_unblob(page_url);
    if (parsed && parsed->has_host() && !parsed->host_text().empty())
        away.full = parsed->host_text();
    else
        away.full = "a page with no address";
    away.host = short_host(away.full, AWAY_HOST_CHARS);
    away.http = parsed && parsed->scheme == "http";
    return away;
}

void update_pill(App& app, const std::string& id)
{
    auto& hook = service_views_record(app).update_pill;
    if (hook)
        hook(app, id, false, false);
}

struct PopupFocus {
    std::mutex mutex;
    std::deque<std::string> unfocused;
};

PopupFocus& popup_focus()
{
    static PopupFocus focus;
    return focus;
}

struct PageSelections {
    std::mutex mutex;
    std::map<std::string, std::string, std::less<>> texts;
};

PageSelections& page_selections()
{
    static PageSelections selections;
    return selections;
}

bool is_attention_marker(std::string_view title)
{
    if (title.empty())
        return false;
    std::size_t at = 0;
    char32_t first = utf8::next(title, at);
    return first == U'*' || first == U'\u2022' || first == U'\u25CF';
}

void set_popup_title(App& app, const std::string& label, std::string_view page_url, std::string_view title)
{
    auto view = app.system().webview(label);
    if (!view)
        return;
    auto window = app.system().window(view->window_label());
    if (!window)
        return;
    std::optional<Url> address;
    if (!page_url.empty())
        address = parse_url(page_url);
    (void)window->set_title(popup_window_title(address, title));
}

} // namespace

std::optional<std::uint32_t> title_count(std::string_view title, char open, char close)
{
    std::size_t from = 0;
    while (true) {
        auto start = title.find(open, from);
        if (start == std::string_view::npos)
            return std::nullopt;
        auto end = title.find(close, start + 1);
        if (end == std::string_view::npos)
            return std::nullopt;
        std::string inner;
        for (char c : title.substr(start + 1, end - start - 1))
            if (c != ',' && c != '.')
                inner += c;
        while (!inner.empty() && inner.back() == '+')
            inner.pop_back();
        if (!inner.empty() && std::all_of(inner.begin(), inner.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            std::uint64_t value = 0;
            for (char c : inner) {
                value = value * 10 + static_cast<std::uint64_t>(c - '0');
                if (value > std::numeric_limits<std::uint32_t>::max())
                    return std::numeric_limits<std::uint32_t>::max();
            }
            return static_cast<std::uint32_t>(value);
        }
        from = start + 1;
    }
}

void on_page_load(const PageHandlerContext& context, const platform::PageLoadEvent& event)
{
    App& app = *context.app;
    if (context.blank_start && context.blank_start->load()) {
        if (event.url == "about:blank")
            return;
        context.blank_start->store(false);
    }
    if (event.stage == platform::PageLoadStage::finished) {
        // The view the reveal is about to put on the stage is ready once the stage took it: until then the
        // chrome keeps its loading sign there. A settled view is ready whatever it loads.
        if (!is_active_service(app, context.service_id))
            set_view_state(app, context.service_id, context.generation, ViewState::ready);
        settle_view(app, context.service_id, context.generation);
        update_pill(app, context.service_id);
        return;
    }

    set_view_state(app, context.service_id, context.generation, ViewState::loading);
    set_page_selection(context.service_id, "");
    const std::string& url = event.url;
    bool blank = is_blank_address(url);
    bool current = false;
    std::optional<ServiceRuntime> copy;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        const Service* service = find_service(shared.state.services, context.service_id);
        std::optional<Away> away = away_of(service ? std::string_view(service->url) : std::string_view(), url);
        shared.page_addresses.insert_or_assign(view_label_of(context.service_id), url);
        auto* record = runtime_entry(shared.runtimes, context.service_id);
        if (record && record->sleep_generation == context.generation) {
            current = true;
            clear_page_activity(*record);
            record->favicon_time.reset();
            // The error page loading over a failed page keeps where the failed page was.
            if (record->away != away && !(blank && record->retry_pending)) {
                record->away = std::move(away);
                copy = *record;
            }
        }
    }
    if (!current)
        return;
    end_view_asks(app, context.service_id, std::nullopt);
    if (copy)
        emit_service_status(app, *copy);
}

void on_title_changed(const PageHandlerContext& context, std::string_view raw_title)
{
    App& app = *context.app;
    std::string title = first_chars(raw_title, MAX_TITLE_CHARS);
    bool marker = is_attention_marker(title);
    auto count = title_count(title, '(', ')');
    if (!count)
        count = title_count(title, '[', ']');
    std::optional<ServiceRuntime> change;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        auto* record = runtime_entry(shared.runtimes, context.service_id);
        // While the error page is shown its own title says nothing of the service.
        if (!record || record->sleep_generation != context.generation || record->retry_pending)
            return;
        auto now = app.clock().monotonic();
        record->previous_title = PreviousTitle{std::move(record->title), now, record->title_count};
        record->title = title;
        bool attention = record->attention;
        if (!record->away && !title.empty()) {
            record->title_count = count.value_or(0);
            attention = marker;
        }
        change = refresh_unread(*record, attention);
    }
    if (change)
        emit_status_throttled(app, context.service_id);
}

bool on_view_navigation(const ViewContext& context, std::string_view url)
{
    auto parsed = parse_url(url);
    if (parsed && parsed->has_host() && parsed->host_text() == ERROR_PAGE_HOST) {
        error_page_action(context, parsed->path());
        return false;
    }
    return classify_window_url(url) == UrlKind::page;
}

void error_page_action(const ViewContext& context, std::string_view path)
{
    if (context.popup)
        return;
    App& app = *context.app;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        auto* record = runtime_entry(shared.runtimes, context.service_id);
        if (!record || !record->retry_pending)
            return;
    }
    if (path == "/details") {
        std::string payload;
        json::write_string(payload, context.service_id);
        app.emit_to_chrome(ChromeEvent::open_details, std::move(payload));
    } else if (path == "/open-browser") {
        (void)open_page_in_browser(app, context.service_id);
    }
}

std::expected<void, std::string> open_page_in_browser(App& app, const std::string& service_id)
{
    std::string address;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        const Service* service = find_service(shared.state.services, service_id);
        if (!service)
            return std::unexpected(std::string("unknown service"));
        address = service->url;
        auto* record = runtime_entry(shared.runtimes, service_id);
        if (record && record->loaded()) {
            auto current = parse_url(record->url);
            if (current && (current->scheme == "http" || current->scheme == "https"))
                address = record->url;
        }
    }
    return open_in_other_app(app, address);
}

void end_view_asks(App& app, const std::string& service_id, const std::optional<std::string>& popup_label)
{
    std::optional<std::uint64_t> ask;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        ask = take_view_media_ask(shared, service_id, popup_label);
        if (auto* record = runtime_entry(shared.runtimes, service_id))
            record->host_answers.erase(popup_label.value_or(std::string()));
    }
    if (ask)
        emit_media_end(app, *ask);
}

void on_popup_window_event(const PopupContext& context, const platform::WindowEvent& event)
{
    App& app = *context.app;
    if (event.kind == platform::WindowEventKind::destroyed) {
        forget_unfocused_popup(context.label);
        {
            auto& shared = app.shared();
            auto guard = shared.lock();
            shared.page_addresses.erase(context.label);
        }
        end_view_asks(app, context.service_id, context.label);
        return;
    }
    if (event.kind != platform::WindowEventKind::focus_gained && event.kind != platform::WindowEventKind::focus_lost)
        return;
    std::optional<bool> focused;
    if (auto view = app.system().webview(context.label))
        if (auto window = app.system().window(view->window_label()))
            if (auto answer = window->is_focused())
                focused = *answer;
    auto& list = popup_focus();
    std::lock_guard lock(list.mutex);
    std::erase(list.unfocused, context.label);
    if (focused && !*focused)
        list.unfocused.push_back(context.label);
}

void on_popup_page_load(const PopupContext& context, const platform::PageLoadEvent& event)
{
    App& app = *context.app;
    std::string title;
    if (context.title) {
        std::lock_guard lock(context.title->first);
        title = context.title->second;
    }
    set_popup_title(app, context.label, event.url, title);
    if (event.stage != platform::PageLoadStage::started)
        return;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        shared.page_addresses.insert_or_assign(context.label, event.url);
    }
    end_view_asks(app, context.service_id, context.label);
}

void on_popup_title_changed(const PopupContext& context, std::string_view title)
{
    App& app = *context.app;
    std::string url;
    if (auto view = app.system().webview(context.label))
        if (auto current = view->url())
            url = *current;
    set_popup_title(app, context.label, url, title);
    if (context.title) {
        std::lock_guard lock(context.title->first);
        context.title->second = std::string(title);
    }
}

std::string popup_window_title(const std::optional<Url>& address, std::string_view title)
{
    std::string label = page_origin_label(address);
    std::string visible = visible_text(title, 120);
    if (visible.empty())
        return label;
    return label + " \u00B7 " + visible;
}

std::vector<std::string> unfocused_popups()
{
    auto& list = popup_focus();
    std::lock_guard lock(list.mutex);
    return {list.unfocused.begin(), list.unfocused.end()};
}

void forget_unfocused_popup(std::string_view label)
{
    auto& list = popup_focus();
    std::lock_guard lock(list.mutex);
    std::erase(list.unfocused, std::string(label));
}

void set_page_selection(const std::string& service_id, std::string_view text)
{
    auto& selections = page_selections();
    std::lock_guard lock(selections.mutex);
    if (text.empty()) {
        selections.texts.erase(service_id);
        return;
    }
    if (selections.texts.size() >= MAX_SELECTION_SERVICES && !selections.texts.contains(service_id))
        return;
    selections.texts.insert_or_assign(service_id, first_chars(text, MAX_SELECTION_CHARS));
}

std::optional<std::string> page_selection(const std::string& service_id)
{
    auto& selections = page_selections();
    std::lock_guard lock(selections.mutex);
    auto it = selections.texts.find(service_id);
    if (it == selections.texts.end())
        return std::nullopt;
    return it->second;
}

void clear_page_selection(const std::optional<std::string>& service_id)
{
    auto& selections = page_selections();
    std::lock_guard lock(selections.mutex);
    if (service_id)
        selections.texts.erase(*service_id);
    else
        selections.texts.clear();
}

} // namespace ombrix
