/*
 * Simulates one web view: calls from the program mostly pass `enter`, which checks and records
 * them, and then change plain members, while other methods let a test act as the page, the user or
 * the system and run the program's callbacks. A load takes a new number from `m_load_serial`, and
 * its delayed finish is dropped once that number has moved on. Callbacks may close the view, so
 * `m_alive` is looked at again before further events. The view must be owned by a shared_ptr
 * before `start` is called, and `window_gone` ends it for good.
 */
#include "platform/sim/sim_webview.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace ombrix::platform::sim {

// An address that `navigation_allowed` refuses leaves the view with an empty address and no
// history, and `start` then loads nothing. `m_visible` reads `m_options` because `options` has
// been moved from by then.
SimWebView::SimWebView(WebViewOptions options, std::string window_label, MainLoop& loop, SimWebEngine& engine,
                       EmitObserver on_emit, std::function<void(const std::string& label)> on_closed)
    : m_options(std::move(options)), m_window_label(std::move(window_label)), m_loop(loop), m_engine(engine),
      m_on_emit(std::move(on_emit)), m_on_closed(std::move(on_closed)), m_visible(m_options.visible)
{
    if (!m_options.navigation_allowed || m_options.navigation_allowed(m_options.url)) {
        m_url = m_options.url;
        m_history.push_back(m_url);
    }
}

// Kept apart from the constructor because `load` uses weak_from_this, which yields an empty
// pointer until a shared_ptr owns the view; the finish of the load would then be dropped. The
// first address is already in the history, hence the `true`.
void SimWebView::start()
{
    if (!m_url.empty() && m_engine.page_for(m_url))
        load(m_url, true);
}

// Whether the view is alive is tested before the call is recorded, so calls to a closed view do
// not show in the engine's list. A call refused afterwards, by `need` for example, does show.
PlatformResult<void> SimWebView::enter(const char* op, std::string argument)
{
    if (!m_loop.on_main_thread()) {
        std::fprintf(stderr, "SimWebView::%s called off the main thread\n", op);
        std::abort();
    }
    if (!m_alive)
        return std::unexpected(std::string("the web view is gone"));
    m_engine.record(m_options.label, op, std::move(argument));
    return {};
}

PlatformResult<void> SimWebView::need(WebViewFeature feature)
{
    if (!m_engine.features().has(feature))
        return std::unexpected(not_available_text());
    return {};
}

// Without a data folder the key is made from the object's own address, so two such views that live
// at the same time never share cookies.
std::string SimWebView::store_key() const
{
    if (m_options.data_folder.empty())
        return "view " + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    return SimWebEngine::store_key(m_options.data_folder, m_options.store_id);
}

// Makes its own checks instead of using `enter`, so reading the address adds nothing to the record
// of calls.
PlatformResult<std::string> SimWebView::url()
{
    if (!m_loop.on_main_thread()) {
        std::fprintf(stderr, "SimWebView::url called off the main thread\n");
        std::abort();
    }
    if (!m_alive)
        return std::unexpected(std::string("the web view is gone"));
    return m_url;
}

PlatformResult<void> SimWebView::reload()
{
    auto r = enter("reload");
    if (!r)
        return r;
    ++m_reloads;
    // Loading as history keeps the entries and the position as they are. For an unscripted address
    // the reload is only counted and no event fires.
    if (!m_url.empty() && m_engine.page_for(m_url))
        load(m_url, true);
    return r;
}

// The call is recorded before `window_gone` ends the view; a second close finds it gone and
// answers with an error.
PlatformResult<void> SimWebView::close()
{
    auto r = enter("close");
    if (r)
        window_gone();
    return r;
}

PlatformResult<void> SimWebView::set_bounds(LogicalRect bounds)
{
    auto r = enter("set_bounds");
    if (r)
        m_options.bounds = bounds;
    return r;
}

PlatformResult<void> SimWebView::move_to_bottom()
{
    auto r = enter("move_to_bottom");
    if (r)
        ++m_moved_to_bottom;
    return r;
}

PlatformResult<void> SimWebView::emit(std::string_view event, std::string_view payload_json)
{
    if (!m_loop.on_main_thread()) {
        std::fprintf(stderr, "SimWebView::emit called off the main thread\n");
        std::abort();
    }
    if (!m_alive)
        return std::unexpected(std::string("the web view is gone"));
    // Events are kept here, apart from the engine's record of calls, and are stored before the
    // observer runs, so it can already find them.
    m_emitted.emplace_back(std::string(event), std::string(payload_json));
    if (m_on_emit)
        m_on_emit(m_options.label, event, payload_json);
    return {};
}

PlatformResult<void> SimWebView::navigate(std::string_view url)
{
    auto r = enter("navigate", std::string(url));
    if (!r)
        return r;
    // A refused address still answers success and stays in the record; only the load is left out,
    // and no event tells of it.
    if (m_options.navigation_allowed && !m_options.navigation_allowed(url))
        return {};
    load(std::string(url), false);
    return {};
}

PlatformResult<void> SimWebView::load_alternate_html(std::string_view html, std::string_view failed_url)
{
    auto r = enter("load_alternate_html", std::string(failed_url));
    if (!r)
        return r;
    // As WebView2's NavigateToString: the view's address becomes about:blank, the history stays.
    m_url = "about:blank";
    m_alternate_html = std::string(html);
    ++m_alternate_loads;
    // The new number also cancels the pending finish of the page being replaced, so that page
    // cannot report its end later.
    auto serial = ++m_load_serial;
    m_navigation_id = serial;
    if (m_options.on_page_load)
        m_options.on_page_load(PageLoadEvent{PageLoadStage::started, m_url, serial, true});
    std::weak_ptr<SimWebView> weak = weak_from_this();
    // With no delay the job still goes through the main loop instead of running here, so the
    // finish is an event of its own. The completion handler can close the view, hence the second
    // look at `m_alive`.
    m_engine.after(Clock::Duration::zero(), [weak, serial] {
        auto self = weak.lock();
        if (!self || !self->m_alive || self->m_load_serial != serial)
            return;
        if (self->m_options.on_navigation_completed)
            self->m_options.on_navigation_completed(NavigationCompletedEvent{serial, true, 0, 200});
        if (self->m_alive && self->m_options.on_page_load)
            self->m_options.on_page_load(PageLoadEvent{PageLoadStage::finished, self->m_url, serial, true});
    });
    return r;
}

PlatformResult<void> SimWebView::go_back()
{
    auto r = enter("go_back");
    if (r && can_back()) {
        // The position moves first and the entry is loaded as history, so nothing is cut off: from
        // [a, b] at 1 this loads a at 0, and b stays there for go_forward. When can_back says no,
        // the call succeeds without a load.
        --m_index;
        load(m_history[m_index], true);
    }
    return r;
}

PlatformResult<void> SimWebView::go_forward()
{
    auto r = enter("go_forward");
    if (r && can_forward()) {
        ++m_index;
        load(m_history[m_index], true);
    }
    return r;
}

PlatformResult<void> SimWebView::show()
{
    auto r = enter("show");
    if (r)
        m_visible = true;
    return r;
}

PlatformResult<void> SimWebView::hide()
{
    auto r = enter("hide");
    if (r) {
        m_visible = false;
        // Only the view that has the focus gives it up; when another view holds it, hiding this
        // one changes nothing there.
        if (m_engine.focused() == m_options.label)
            m_engine.set_focused({});
    }
    return r;
}

PlatformResult<void> SimWebView::focus()
{
    auto r = enter("focus");
    if (r)
        m_engine.set_focused(m_options.label);
    return r;
}

bool SimWebView::focused() const
{
    return m_alive && m_engine.focused() == m_options.label;
}

PlatformResult<void> SimWebView::set_zoom(double factor)
{
    auto r = enter("set_zoom", std::to_string(factor));
    if (!r)
        return r;
    if (auto n = need(WebViewFeature::zoom); !n)
        return n;
    // Written as a negation so that NaN, which is not greater than anything, is refused along with
    // 0 and negative factors.
    if (!(factor > 0))
        return std::unexpected(std::string("the zoom factor is not above 0"));
    m_zoom = factor;
    return r;
}

PlatformResult<void> SimWebView::set_muted(bool muted)
{
    auto r = enter("set_muted", muted ? "true" : "false");
    if (!r)
        return r;
    if (auto n = need(WebViewFeature::mute); !n)
        return n;
    m_muted = muted;
    return r;
}

PlatformResult<void> SimWebView::set_background_color(Rgba color)
{
    // The channels are recorded in decimal in the order red, green, blue, alpha, for example
    // "255,0,0,255". The colour kept below also fills later snapshots.
    auto r = enter("set_background_color", std::to_string(color.red) + "," + std::to_string(color.green) + "," +
                                               std::to_string(color.blue) + "," + std::to_string(color.alpha));
    if (!r)
        return r;
    m_options.background = color;
    return r;
}

PlatformResult<void> SimWebView::post_page_message(std::string_view message_json)
{
    auto r = enter("post_page_message", std::string(message_json));
    if (!r)
        return r;
    if (auto n = need(WebViewFeature::page_messages); !n)
        return n;
    m_page_messages.emplace_back(message_json);
    return r;
}

// Success and failure are both posted, so `done` runs from the main loop and a caller can treat
// the two alike.
void SimWebView::snapshot(SnapshotDone done)
{
    auto r = enter("snapshot");
    if (r)
        r = need(WebViewFeature::snapshot);
    if (!r) {
        m_loop.post([done = std::move(done), e = r.error()] { done(std::unexpected(e)); });
        return;
    }
    // A picture of the view's size in the view's background colour: what a page that paints nothing shows.
    RgbaPicture picture;
    picture.width = static_cast<std::uint32_t>(m_options.bounds.width > 0 ? m_options.bounds.width : 0);
    picture.height = static_cast<std::uint32_t>(m_options.bounds.height > 0 ? m_options.bounds.height : 0);
    auto c = m_options.background;
    // The product is taken in size_t so that large sizes do not wrap at 32 bits. A view of 3 by 2
    // gives 6 pixels and 24 bytes; a width or height of 0 or less gives an empty buffer.
    picture.rgba.reserve(std::size_t{picture.width} * picture.height * 4);
    for (std::size_t i = 0; i < std::size_t{picture.width} * picture.height; ++i)
        picture.rgba.insert(picture.rgba.end(), {c.red, c.green, c.blue, c.alpha});
    m_loop.post([done = std::move(done), picture = std::move(picture)] { done(picture); });
}

void SimWebView::evaluate_in_page(std::string_view expression, EvaluateDone done)
{
    auto r = enter("evaluate_in_page", std::string(expression));
    if (!r) {
        m_loop.post([done = std::move(done), e = r.error()] { done(std::unexpected(e)); });
        return;
    }
    // The expression is not run: it waits with its callback until the test answers the oldest one
    // through answer_evaluation.
    m_evaluations.emplace_back(std::string(expression), std::move(done));
}

std::vector<std::string> SimWebView::pending_evaluations() const
{
    std::vector<std::string> out;
    for (const auto& [expression, done] : m_evaluations)
        out.push_back(expression);
    return out;
}

bool SimWebView::answer_evaluation(PlatformResult<std::string> value)
{
    if (m_evaluations.empty())
        return false;
    // The callback leaves the queue before it runs, so it may ask for another evaluation without
    // disturbing the removal of this one.
    auto done = std::move(m_evaluations.front().second);
    m_evaluations.erase(m_evaluations.begin());
    done(std::move(value));
    return true;
}

PlatformResult<void> SimWebView::find_start(std::string_view text, bool backwards, FindReported reported)
{
    auto r = enter("find_start", std::string(text) + (backwards ? " back" : ""));
    if (!r)
        return r;
    if (!m_own_find)
        return std::unexpected(not_available_text());
    m_find_text = std::string(text);
    // A new search replaces the old one, whose callback is dropped without a last report. The
    // outcome comes later, from find_settles.
    m_find_state = {};
    m_find_reported = std::move(reported);
    return r;
}

// Does not step through matches: it returns the report last given to find_settles, or no report
// when no search is active. The direction shows only in the record.
PlatformResult<std::optional<FindReport>> SimWebView::find_next(bool backwards)
{
    auto r = enter("find_next", backwards ? "back" : "");
    if (!r)
        return std::unexpected(r.error());
    if (!m_own_find)
        return std::unexpected(not_available_text());
    if (!m_find_text)
        return std::optional<FindReport>{};
    return std::optional<FindReport>{m_find_state};
}

PlatformResult<void> SimWebView::find_stop()
{
    auto r = enter("find_stop");
    if (!r)
        return r;
    if (!m_own_find)
        return std::unexpected(not_available_text());
    m_find_text.reset();
    m_find_state = {};
    m_find_reported = nullptr;
    return r;
}

PlatformResult<void> SimWebView::set_key_hook(KeyHook hook)
{
    // Not recorded among the core's calls: every view gets its hook as it is built.
    if (!m_alive)
        return std::unexpected(std::string("the web view is gone"));
    // A refusal set in the engine leaves the view's previous hook in place.
    if (auto failure = m_engine.key_hook_failure(); !failure.empty())
        return std::unexpected(std::move(failure));
    m_key_hook = std::move(hook);
    return {};
}

KeyAnswer SimWebView::key_event(const KeyPress& key)
{
    // Runs a copy, so the hook may replace itself through set_key_hook while it is running.
    auto hook = m_key_hook;
    auto answer = hook ? hook(key) : KeyAnswer::pass;
    // Keys the hook does not take go on to the page and are kept by scan code; without a hook that
    // is every key.
    if (answer != KeyAnswer::handled)
        m_page_keys.push_back(key.scan_code);
    return answer;
}

bool SimWebView::find_settles(FindReport report)
{
    if (!m_find_text)
        return false;
    m_find_state = report;
    // The copy keeps the callback alive if it calls find_stop or starts a new search, as both
    // overwrite the member.
    if (auto reported = m_find_reported)
        reported(report);
    return true;
}

void SimWebView::clear_cache(WebViewDone done)
{
    auto r = enter("clear_cache");
    if (r)
        r = need(WebViewFeature::cache_clear);
    if (!r) {
        m_loop.post([done = std::move(done), e = r.error()] { done(std::unexpected(e)); });
        return;
    }
    // The weak pointer lets the view go while its answer is held. `done` still runs then, with an
    // error, so the caller hears back either way.
    std::weak_ptr<SimWebView> weak = weak_from_this();
    m_engine.answer(SimHeld::cache_clear, [weak, done = std::move(done)] {
        auto self = weak.lock();
        if (!self || !self->m_alive)
            done(std::unexpected(std::string("the web view is gone")));
        else
            done({});
    });
}

void SimWebView::clear_data(WebViewDone done)
{
    if (auto r = enter("clear_data"); !r) {
        m_loop.post([done = std::move(done), e = r.error()] { done(std::unexpected(e)); });
        return;
    }
    std::weak_ptr<SimWebView> weak = weak_from_this();
    m_engine.answer(SimHeld::data_clear, [weak, done = std::move(done)] {
        auto self = weak.lock();
        if (!self || !self->m_alive) {
            done(std::unexpected(std::string("the web view is gone")));
            return;
        }
        // The failure is looked up and the store emptied when the answer is delivered, not when it
        // was asked for. Cookies set while the answer is held are therefore cleared too, and a
        // failure reason set in that time counts.
        if (auto failure = self->m_engine.data_clear_failure(); !failure.empty()) {
            done(std::unexpected(failure));
            return;
        }
        self->m_engine.clear_store(self->store_key());
        done({});
    });
}

PlatformResult<void> SimWebView::set_memory_target(MemoryTarget target)
{
    auto r = enter("set_memory_target", target == MemoryTarget::low ? "low" : "normal");
    if (!r)
        return r;
    if (auto n = need(WebViewFeature::memory_target); !n)
        return n;
    m_memory_target = target;
    return r;
}

PlatformResult<void> SimWebView::open_devtools()
{
    auto r = enter("open_devtools");
    if (!r)
        return r;
    if (auto n = need(WebViewFeature::devtools); !n)
        return n;
    // Opening needs both the engine's feature and this view's own option; closing asks for the
    // feature alone.
    if (!m_options.devtools)
        return std::unexpected(std::string("developer tools are off for this view"));
    m_devtools_open = true;
    return r;
}

PlatformResult<void> SimWebView::close_devtools()
{
    auto r = enter("close_devtools");
    if (!r)
        return r;
    if (auto n = need(WebViewFeature::devtools); !n)
        return n;
    m_devtools_open = false;
    return r;
}

void SimWebView::load(std::string url, bool from_history)
{
    if (!from_history) {
        // A new address cuts off what follows the current entry: with [a, b, c] at 0, loading d
        // gives [a, d] at 1. The test for an empty list covers a view whose first address was
        // refused, which has no entry to keep.
        if (!m_history.empty())
            m_history.resize(m_index + 1);
        m_history.push_back(url);
        m_index = m_history.size() - 1;
    }
    m_url = std::move(url);
    m_alternate_html.reset();
    auto serial = ++m_load_serial;
    m_navigation_id = serial;
    // The page is looked up before the callbacks run and is copied into the job below, so
    // scripting the address anew does not change a load under way.
    auto page = m_engine.page_for(m_url);
    if (m_options.on_page_load)
        m_options.on_page_load(PageLoadEvent{PageLoadStage::started, m_url, serial});
    if (!m_alive)
        return;
    send_history();
    // An unscripted address has reported its start and its history by now; its finish is left to
    // the test, through page_load.
    if (!page)
        return;
    std::weak_ptr<SimWebView> weak = weak_from_this();
    m_engine.after(page->load_time, [weak, serial, page = *page] {
        auto self = weak.lock();
        // A newer load, a start reported through page_load or a load_failed has raised the serial,
        // which makes this finish stale: the job of load 3 does nothing once the serial is 4.
        if (!self || !self->m_alive || self->m_load_serial != serial)
            return;
        // The order is completion, finish, title, audio, with a look at `m_alive` between them, as
        // each callback may close the view. Audio is reported only when it differs from the last
        // state.
        if (self->m_options.on_navigation_completed)
            self->m_options.on_navigation_completed(NavigationCompletedEvent{serial, true, 0, 200});
        if (!self->m_alive)
            return;
        if (self->m_options.on_page_load)
            self->m_options.on_page_load(PageLoadEvent{PageLoadStage::finished, self->m_url, serial});
        if (!self->m_alive)
            return;
        if (page.title)
            self->page_title(*page.title);
        if (self->m_alive && page.audio != self->m_audio)
            self->page_audio(page.audio);
    });
}

void SimWebView::send_history()
{
    if (m_options.on_history)
        m_options.on_history(HistoryEvent{m_url, can_back(), can_forward()});
}

PlatformResult<void> SimWebView::set_context_menu(ContextMenuHandler handler)
{
    if (!m_alive)
        return std::unexpected(std::string("the view is gone"));
    m_context_menu = std::move(handler);
    return {};
}

std::vector<ContextMenuItem> SimWebView::page_context_menu(const ContextMenuRequest& request)
{
    if (!m_alive)
        return {};
    // Without a filter the request's items are shown unchanged. The list is kept because
    // pick_context_item accepts only names from the menu last shown.
    m_menu_shown = m_context_menu && m_context_menu->filter ? m_context_menu->filter(request) : request.items;
    return m_menu_shown;
}

namespace {

// The engine's side of one request: the core's answer, or the refusal when its last reply is let go.
struct ReplySlot {
    bool answered = false;
    bool value = false;
    std::function<void(bool)> later;
    void answer(bool v)
    {
        // The reply can be copied and called more than once; the first answer counts.
        if (answered)
            return;
        // Set before `later` runs, so neither a nested answer nor the destructor can run it a
        // second time.
        answered = true;
        value = v;
        if (later)
            later(v);
    }
    ~ReplySlot()
    {
        // Reached when the last owner of the slot goes. `later` is set only for a request that was
        // told "wait", so one settled at once gets no second answer from here.
        if (!answered && later)
            later(false);
    }
};

// Runs `ask` with a reply and says what came of it at once: `yes`, `no` or "wait".
template <typename Ask>
std::string ask_core(Ask&& ask, std::function<void(bool)> later, std::string_view yes, std::string_view no)
{
    auto slot = std::make_shared<ReplySlot>();
    // The reply shares ownership of the slot, so a core that keeps the reply also keeps the
    // request open.
    ask([slot](bool v) { slot->answer(v); });
    if (slot->answered)
        return std::string(slot->value ? yes : no);
    // Only this function's pointer is left: every copy of the reply was dropped unanswered, no
    // answer can come any more, and the request is refused now instead of waiting.
    if (slot.use_count() == 1)
        return std::string(no);
    slot->later = std::move(later);
    return "wait";
}

} // namespace

// Without a handler the request is denied. After "wait", `later` gets the decision once, or false
// when the core lets go of the reply without answering.
std::string SimWebView::page_permission(const PermissionRequest& request, std::function<void(bool)> later)
{
    if (!m_alive || !m_options.on_permission_request)
        return "deny";
    auto handler = m_options.on_permission_request;
    return ask_core([&](PermissionReply reply) { handler(request, std::move(reply)); }, std::move(later), "allow", "deny");
}

std::string SimWebView::page_dialog(const ScriptDialogRequest& request, std::function<void(bool)> later)
{
    if (!m_alive || !m_options.on_script_dialog)
        return "dismiss";
    auto handler = m_options.on_script_dialog;
    return ask_core([&](ScriptDialogReply reply) { handler(request, std::move(reply)); }, std::move(later), "accept",
                    "dismiss");
}

bool SimWebView::pick_context_item(std::string_view name)
{
    auto it = std::ranges::find_if(m_menu_shown, [&](const ContextMenuItem& i) { return !i.separator && i.name == name; });
    if (it == m_menu_shown.end())
        return false;
    // Copied because clearing the list destroys what `it` refers to. Clearing allows one pick per
    // menu shown, and it comes before the callback so that a menu opened from there is kept.
    auto item = *it;
    m_menu_shown.clear();
    if (m_context_menu && m_context_menu->on_pick)
        m_context_menu->on_pick(item);
    return true;
}

std::shared_ptr<WebView> SimWebView::page_new_window(const NewWindowRequest& request)
{
    if (!m_alive || !m_options.on_new_window)
        return nullptr;
    auto handler = m_options.on_new_window;
    auto popup = handler(request);
    auto sim = std::dynamic_pointer_cast<SimWebView>(popup);
    // The popup counts only when it is a live simulated view whose opener is this view's label;
    // otherwise the page gets no window. The result of its first navigation is ignored, so the
    // popup is returned even when that address is refused.
    if (!sim || !sim->alive() || sim->options().opener != label())
        return nullptr;
    (void)sim->page_navigates(request.url, false);
    return popup;
}

std::optional<std::pair<std::uint32_t, std::filesystem::path>> SimWebView::page_download(std::string url,
                                                                                        std::filesystem::path proposed,
                                                                                        std::int64_t total)
{
    if (!m_alive || !m_options.on_download_starting)
        return std::nullopt;
    auto hook = m_options.on_download_starting;
    auto path = hook(DownloadRequest{std::move(url), std::move(proposed)});
    if (!path)
        return std::nullopt;
    // The path is the hook's choice and may differ from the proposed one. The operation gets its
    // number from the engine before on_download_accepted runs. That callback is left out when the
    // first hook has closed the view.
    auto op = std::make_shared<SimDownloadOperation>(*path, total);
    auto number = m_engine.downloads().add(op);
    if (m_alive && m_options.on_download_accepted) {
        auto accepted = m_options.on_download_accepted;
        accepted(op);
    }
    return std::pair{number, *path};
}

bool SimWebView::page_external_scheme(const std::string& url)
{
    if (!m_alive || !m_options.on_external_scheme)
        return false;
    auto handler = m_options.on_external_scheme;
    return handler(url);
}

// Unlike `navigate`, this tells on_navigation_starting first, even about an address that is then
// refused, and a refusal shows as false.
bool SimWebView::page_navigates(std::string url, bool user_initiated)
{
    if (!m_alive)
        return false;
    if (m_options.on_navigation_starting) {
        auto starting = m_options.on_navigation_starting;
        starting(url, user_initiated);
        if (!m_alive)
            return false;
    }
    if (m_options.navigation_allowed && !m_options.navigation_allowed(url))
        return false;
    if (m_engine.page_for(url)) {
        load(std::move(url), false);
        return true;
    }
    // An unscripted address moves the history by the same rule as `load` but fires no event here;
    // the test reports the stages of the load through page_load.
    if (!m_history.empty())
        m_history.resize(m_index + 1);
    m_history.push_back(url);
    m_index = m_history.size() - 1;
    m_url = std::move(url);
    m_alternate_html.reset();
    return true;
}

// A start takes a new load number, which drops a scripted finish still waiting. A finish reuses
// the number of the last start, so the events of one load carry the same id, and completion is
// reported ahead of it.
void SimWebView::page_load(PageLoadStage stage, std::optional<std::string> url)
{
    if (!m_alive)
        return;
    if (url)
        m_url = std::move(*url);
    if (stage == PageLoadStage::started) {
        m_alternate_html.reset();
        m_navigation_id = ++m_load_serial;
    } else if (m_options.on_navigation_completed) {
        m_options.on_navigation_completed(NavigationCompletedEvent{m_navigation_id, true, 0, 200});
        if (!m_alive)
            return;
    }
    if (m_options.on_page_load)
        m_options.on_page_load(PageLoadEvent{stage, m_url, m_navigation_id});
}

void SimWebView::load_failed(int error_status, int http_status)
{
    if (!m_alive)
        return;
    // Kept to tell whether the handler starts another load. When load 4 fails, the serial goes to
    // 5 and the id stays 4; a substitute page then takes 6 for both, and as 6 differs from 4 no
    // finish is sent for the failed load.
    auto id = m_navigation_id;
    // The scripted page of this load never finishes now.
    ++m_load_serial;
    if (m_options.on_navigation_completed)
        m_options.on_navigation_completed(NavigationCompletedEvent{id, false, error_status, http_status});
    if (!m_alive)
        return;
    // A substitute page loaded from the completion handler is a newer load: this one's end is not reported.
    if (m_navigation_id == id && m_options.on_page_load)
        m_options.on_page_load(PageLoadEvent{PageLoadStage::finished, m_url, id});
}

// The wording follows `status` alone; numbers outside 1 to 5 read the same as 3.
void SimWebView::certificate_error(std::string url, int status, std::string issuer)
{
    if (!m_alive || !m_options.on_certificate_error)
        return;
    // WebView2's COREWEBVIEW2_WEB_ERROR_STATUS values of the certificate errors, worded as WebView2 does.
    std::string kind = status == 1   ? "made for a different address"
                       : status == 2 ? "expired"
                       : status == 3 ? "not valid"
                       : status == 4 ? "revoked"
                       : status == 5 ? "not trusted, or not valid"
                                     : "not valid";
    m_options.on_certificate_error(CertificateErrorEvent{std::move(url), std::move(issuer), std::move(kind)});
}

void SimWebView::page_title(std::string title)
{
    if (!m_alive)
        return;
    m_title = std::move(title);
    if (m_options.on_title)
        m_options.on_title(m_title);
}

// Reports the flags the test passes in, not those of the view's own list. Only the address
// changes: `m_history` and the position stay, so go_back still works from the old entries.
void SimWebView::page_history(std::string url, bool can_back, bool can_forward)
{
    if (!m_alive)
        return;
    m_url = url;
    if (m_options.on_history)
        m_options.on_history(HistoryEvent{std::move(url), can_back, can_forward});
}

void SimWebView::page_audio(bool playing)
{
    if (!m_alive)
        return;
    // The state is kept even when the feature is off; only the event is left out.
    m_audio = playing;
    if (m_engine.features().has(WebViewFeature::audio_events) && m_options.on_audio)
        m_options.on_audio(playing);
}

void SimWebView::page_responsive(bool responsive)
{
    if (m_alive && m_options.on_responsiveness)
        m_options.on_responsiveness(responsive);
}

void SimWebView::process_failure(ProcessFailureKind kind, std::string reason, std::optional<int> exit_code)
{
    if (!m_alive || !m_options.on_process_failure)
        return;
    ProcessFailure failure{kind, std::move(reason), exit_code};
    // Reason and exit code are cleared before the text is composed from them, so the text cannot
    // carry details that the engine is set not to give.
    if (!m_engine.features().has(WebViewFeature::failure_details)) {
        failure.reason.clear();
        failure.exit_code.reset();
    }
    // The WebView2 numbers of the kinds, with the frame renderer's for the rest.
    int number = kind == ProcessFailureKind::browser_exited        ? 0
                 : kind == ProcessFailureKind::render_exited       ? 1
                 : kind == ProcessFailureKind::render_unresponsive ? 2
                                                                   : 3;
    failure.text = "kind " + std::to_string(number) + process_failure_details(failure);
    m_options.on_process_failure(failure);
}

void SimWebView::page_sets_cookie(std::string name, std::string value)
{
    if (m_alive)
        m_engine.set_cookie(store_key(), std::move(name), std::move(value));
}

void SimWebView::window_gone()
{
    if (!m_alive)
        return;
    // Set first, so a callback below that comes back to this view finds it gone, and a nested call
    // of this method returns at once.
    m_alive = false;
    // The key of such a view is its object address, which a later view may be given again; without
    // this step it would start with these cookies. Stores in a data folder outlive the view.
    if (m_options.data_folder.empty())
        m_engine.clear_store(store_key());
    if (m_engine.focused() == m_options.label)
        m_engine.set_focused({});
    // Told last, so the observer finds the focus given up and the view's private cookies removed.
    if (m_on_closed)
        m_on_closed(m_options.label);
}

} // namespace ombrix::platform::sim
