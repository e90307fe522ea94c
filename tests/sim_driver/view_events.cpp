/*
 * Plays the part of the web pages and their engine: an event line becomes a call on one simulated
 * view, or on the engine that the views share, and the inspect functions turn the resulting state
 * into JSON. Most events find their view by label and do nothing when it does not exist; keys,
 * searches and script answers print an error line instead. Those lines still count as handled, so
 * the caller learns from the return value only whether the event was recognised.
 */
#include "view_events.h"

#include "output.h"

#include "bridge/page_shortcuts.h"

#include <charconv>

namespace ombrix::sim_driver {

using nlohmann::json;
using platform::sim::SimSystem;

// Reads the separate keys first and takes the older text apart only when they give neither a
// reason nor a code. For ", crashed, exit code 5" the leading comma and space go, the text is cut
// at ", exit code ", and the pair is "crashed" and 5.
std::pair<std::string, std::optional<int>> failure_reason(const json& event)
{
    std::string reason = event.value("reason", std::string());
    std::optional<int> code;
    if (event.contains("exit_code") && event.at("exit_code").is_number_integer())
        code = event.at("exit_code").get<int>();
    // A code alone is enough to stop here, with an empty reason; "details" is then not looked at.
    if (!reason.empty() || code || !event.contains("details"))
        return {reason, code};
    std::string details = event.value("details", std::string());
    if (details.starts_with(", "))
        details.erase(0, 2);
    constexpr std::string_view CODE = ", exit code ";
    if (auto at = details.find(CODE); at != std::string::npos) {
        int n = 0;
        auto digits = std::string_view(details).substr(at + CODE.size());
        // A number that is missing or does not fit an int leaves the code empty, but the tail is
        // cut from the reason all the same.
        if (auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n); ec == std::errc())
            code = n;
        details.erase(at);
    }
    return {details, code};
}

namespace {

// An event that names no view means the chrome.
std::string view_label(const json& e)
{
    return e.value("view", std::string("chrome"));
}


} // namespace

// One event, one action: the chain ends at the first key it knows, so the order of the branches
// decides when a line holds several. Fields read with at() must be there, or the JSON library
// throws; those read with value() have a default.
bool service_view_event(SimSystem& system, const json& e)
{
    auto& engine = system.web_engine();
    if (e.contains("title")) {
        if (auto view = system.sim_webview(view_label(e)))
            view->page_title(e.at("title").get<std::string>());
    } else if (e.contains("history")) {
        const auto& h = e.at("history");
        // Without "url" the view keeps its present address, so a line can change only the back and
        // forward flags. A flag left out counts as false, not as unchanged.
        if (auto view = system.sim_webview(view_label(e)))
            view->page_history(h.value("url", view->current_url()), h.value("canBack", false),
                               h.value("canForward", false));
    } else if (e.contains("audio")) {
        if (auto view = system.sim_webview(view_label(e)))
            view->page_audio(e.at("audio").get<bool>());
    } else if (e.contains("responsive")) {
        if (auto view = system.sim_webview(view_label(e)))
            view->page_responsive(e.at("responsive").get<bool>());
    } else if (e.contains("hold") || e.contains("release")) {
        // "hold" wins when both keys are present, and the name is then read from that key.
        bool hold = e.contains("hold");
        auto kind = platform::sim::sim_held_from_name(e.at(hold ? "hold" : "release").get<std::string>());
        if (!kind)
            output().line({{"error", "unknown answer to hold"}});
        else if (hold)
            engine.hold(*kind);
        else
            engine.release(*kind);
    } else if (e.contains("page")) {
        const auto& p = e.at("page");
        platform::sim::SimPage page;
        page.load_time = std::chrono::milliseconds(p.value("load_ms", 0));
        if (p.contains("title"))
            page.title = p.at("title").get<std::string>();
        page.audio = p.value("audio", false);
        // The page is registered with the engine under its address, not with a view, so no view
        // has to exist yet.
        engine.script_page(p.at("url").get<std::string>(), page);
    } else if (e.contains("feature")) {
        auto feature = platform::web_view_feature_from_name(e.at("feature").get<std::string>());
        if (!feature)
            output().line({{"error", "unknown feature"}});
        else
            engine.set_feature(*feature, e.value("on", false));
    } else if (e.contains("load_failed")) {
        const auto& f = e.at("load_failed");
        // The label inside the object comes first, then the one beside it, then "chrome".
        if (auto view = system.sim_webview(f.value("view", view_label(e))))
            view->load_failed(f.value("status", 0), f.value("http", 0));
    } else if (e.contains("certificate_error")) {
        const auto& c = e.at("certificate_error");
        if (auto view = system.sim_webview(c.value("view", view_label(e))))
            view->certificate_error(c.value("url", view->current_url()), c.value("status", 0),
                                    c.value("issuer", std::string()));
    } else if (e.contains("key")) {
        const auto& k = e.at("key");
        auto code = k.value("code", std::string());
        std::optional<std::pair<std::uint16_t, bool>> scan;
        // Searches backwards from name to scan code: each code from 1 to 127 is tried plain and
        // extended until key_name gives the wanted name. The program's own table is used, so the
        // driver has no second list to keep in step.
        for (std::uint16_t c = 1; c < 128 && !scan; ++c)
            for (bool extended : {false, true})
                if (bridge::key_name(c, extended) == code)
                    scan = std::pair{c, extended};
        // The label is read from inside the key object; a "view" beside "key" has no effect here.
        auto view = system.sim_webview(k.value("view", std::string("chrome")));
        if (!scan || !view) {
            output().line({{"error", !scan ? "unknown key code" : "no such view"}});
            // The event was recognised though it could not be carried out, so the answer is true
            // and the error line tells the rest.
            return true;
        }
        platform::KeyPress press;
        press.scan_code = scan->first;
        press.extended = scan->second;
        // AltGr is the right Alt key, which the system reports as Ctrl and Alt together.
        press.right_alt = k.value("altgr", false);
        press.ctrl = k.value("ctrl", false) || press.right_alt;
        press.shift = k.value("shift", false);
        press.alt = k.value("alt", false) || press.right_alt;
        press.super = k.value("super", false);
        press.was_down = k.value("repeat", false);
        bool up = k.value("up", false);
        // As Windows reports them: Alt without Ctrl, and F10, make the system's kinds.
        bool system_kind = !press.ctrl && (press.alt || code == "F10");
        // Alt+F4 goes down as system_key_down and a plain F10 likewise, but Ctrl+F10 is an
        // ordinary key_down. AltGr has set ctrl above, so AltGr+Q is ordinary too.
        press.kind = system_kind ? (up ? platform::KeyKind::system_key_up : platform::KeyKind::system_key_down)
                                 : (up ? platform::KeyKind::key_up : platform::KeyKind::key_down);
        auto answer = view->key_event(press);
        // Any answer other than the two named ones is printed as "passed".
        output().line({{"key", code},
                       {"view", view->label()},
                       {"answer", answer == platform::KeyAnswer::handled            ? "handled"
                                  : answer == platform::KeyAnswer::keep_from_engine ? "kept"
                                                                                    : "passed"}});
    } else if (e.contains("fullscreen_element")) {
        if (auto view = system.sim_webview(view_label(e)))
            view->set_fullscreen_element(e.at("fullscreen_element").get<bool>());
    } else if (e.contains("own_find")) {
        if (auto view = system.sim_webview(view_label(e)))
            view->set_own_find(e.at("own_find").get<bool>());
    } else if (e.contains("find_settles")) {
        const auto& f = e.at("find_settles");
        platform::FindReport report;
        // A count that is absent, null or negative is not taken over, and the report keeps its
        // initial value for it.
        if (f.contains("count") && f.at("count").is_number_unsigned())
            report.count = f.at("count").get<std::uint32_t>();
        if (f.contains("active") && f.at("active").is_number_unsigned())
            report.active = f.at("active").get<std::uint32_t>();
        auto view = system.sim_webview(view_label(e));
        // A missing view and a view without a running search print the same line.
        if (!view || !view->find_settles(report))
            output().line({{"error", "no search runs in that view"}});
    } else if (e.contains("evaluate_answer")) {
        const auto& a = e.at("evaluate_answer");
        // An object stands for a failed script and a string for its result: {"error":"x"} becomes
        // the error "x", and "5" becomes the text 5.
        platform::PlatformResult<std::string> value =
            a.is_object() ? platform::PlatformResult<std::string>(std::unexpected(a.value("error", std::string())))
                          : platform::PlatformResult<std::string>(a.get<std::string>());
        auto view = system.sim_webview(view_label(e));
        if (!view || !view->answer_evaluation(std::move(value)))
            output().line({{"error", "no script waits in that view"}});
    } else if (e.contains("fail_data_clears")) {
        // Set on the engine as a whole, so no view is looked up.
        engine.fail_data_clears(e.at("fail_data_clears").get<std::string>());
    } else if (e.contains("cookie")) {
        const auto& c = e.at("cookie");
        if (auto view = system.sim_webview(view_label(e)))
            view->page_sets_cookie(c.at("name").get<std::string>(), c.value("value", std::string()));
    } else {
        return false;
    }
    return true;
}

// Each posted message is text; it is parsed so that the output nests it as JSON rather than as an
// escaped string.
json inspect_page_calls(SimSystem& system)
{
    // Made an array from the start, so that no live view prints [] and not null.
    json views = json::array();
    for (auto& view : system.sim_webviews()) {
        if (!view->alive())
            continue;
        json calls = json::array();
        for (const auto& text : view->page_messages()) {
            // Parsing without exceptions gives a discarded value for text that is not JSON, and
            // such a message is kept as a plain string.
            auto value = json::parse(text, nullptr, false);
            calls.push_back(value.is_discarded() ? json(text) : value);
        }
        views.push_back({{"label", view->label()}, {"calls", calls}});
    }
    return {{"page_calls", views}};
}

// Filters the engine's call log instead of asking the views, so liveness plays no part and a label
// appears once for each logged snapshot.
json inspect_snapshots(SimSystem& system)
{
    json labels = json::array();
    for (const auto& c : system.web_engine().calls())
        if (c.call == "snapshot")
            labels.push_back(c.label);
    return {{"snapshots", labels}};
}

json inspect_error_pages(SimSystem& system)
{
    json views = json::array();
    for (auto& view : system.sim_webviews()) {
        if (!view->alive())
            continue;
        // An empty optional becomes null, which keeps it apart from a substitute page whose text
        // is empty.
        const auto& html = view->alternate_html();
        views.push_back({{"label", view->label()},
                         {"html", html ? json(*html) : json(nullptr)},
                         {"loads", view->alternate_loads()}});
    }
    return {{"error_page", std::move(views)}};
}

json inspect_views(SimSystem& system)
{
    json views = json::array();
    for (auto& view : system.sim_webviews()) {
        if (!view->alive())
            continue;
        const auto& o = view->options();
        // Bounds are a bare array in the order x, y, width, height. Unset options appear as null,
        // so every entry has the same keys. Cookies come from the engine by the view's store key,
        // not from the view itself.
        json entry = {
            {"label", view->label()},
            {"url", view->current_url()},
            {"visible", view->visible()},
            {"focused", view->focused()},
            {"bounds", {o.bounds.x, o.bounds.y, o.bounds.width, o.bounds.height}},
            {"zoom", view->zoom()},
            {"muted", view->muted()},
            {"user_agent", o.user_agent ? json(*o.user_agent) : json(nullptr)},
            {"data_folder", o.data_folder.string()},
            {"store_id", o.store_id ? json(platform::store_id_hex(*o.store_id)) : json(nullptr)},
            {"devtools", view->devtools_open()},
            {"cookies", system.web_engine().cookies(view->store_key())},
        };
        views.push_back(std::move(entry));
    }
    return {{"views", std::move(views)}};
}

} // namespace ombrix::sim_driver
