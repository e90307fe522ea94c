/*
 * Turns the JSON events of a simulated run into calls on the SimSystem and reads what that system
 * recorded back as JSON. download_event acts on the first key it recognises, in the order of its
 * branches, so an event carrying two of them has just the earlier one carried out. A started
 * download is printed with its op number, which later progress and end events must quote to reach
 * it. All state stays in the SimSystem. Fields read with at() are required and throw when missing,
 * while those read with value() fall back to a default.
 */
#include "download_events.h"

#include "output.h"

namespace ombrix::sim_driver {

namespace {

using json = nlohmann::json;

std::string kind_name(platform::DialogKind kind)
{
    switch (kind) {
    case platform::DialogKind::save: return "save";
    case platform::DialogKind::open: return "open";
    case platform::DialogKind::folder: return "folder";
    }
    // Reached only by a value outside the enumerators; with no default case above, a compiler can
    // warn when a new one is left out.
    return "open";
}

std::string progress_name(platform::ProgressKind kind)
{
    switch (kind) {
    case platform::ProgressKind::none: return "none";
    case platform::ProgressKind::indeterminate: return "indeterminate";
    case platform::ProgressKind::normal: return "normal";
    }
    return "none";
}

} // namespace

bool download_event(platform::sim::SimSystem& system, const json& event)
{
    if (event.contains("dialog_answer")) {
        const auto& a = event.at("dialog_answer");
        // A null answer is passed on as no path, a string as the path chosen; the key has to be
        // present either way.
        system.sim_dialogs().answer(a.is_null() ? std::nullopt
                                                : std::optional<std::filesystem::path>(a.get<std::string>()));
    } else if (event.contains("fail_dialogs")) {
        system.sim_dialogs().fail_dialogs(event.at("fail_dialogs").get<std::string>());
    } else if (event.contains("download")) {
        // value() returns the type of its default, so the 64-bit -1 keeps a total above 2 GiB
        // whole where a plain int would narrow it.
        const auto& d = event.at("download");
        auto view = system.sim_webview(d.value("view", std::string("chrome")));
        // Stays empty both when the view is unknown and when page_download gives nothing; either
        // way the line reads op null, allowed false, path null.
        std::optional<std::pair<std::uint32_t, std::filesystem::path>> started;
        if (view)
            started = view->page_download(d.value("url", std::string()), d.value("path", std::string()),
                                          d.value("total", std::int64_t{-1}));
        output().line({{"download_op",
                        {{"op", started ? json(started->first) : json()},
                         {"allowed", started.has_value()},
                         {"path", started ? json(started->second.string()) : json()}}}});
    } else if (event.contains("download_progress")) {
        const auto& p = event.at("download_progress");
        auto op = system.web_engine().downloads().operation(p.at("op").get<std::uint32_t>());
        // An event without a total passes nullopt, which stays distinct from a total of 0.
        std::optional<std::int64_t> total;
        if (p.contains("total"))
            total = p.at("total").get<std::int64_t>();
        // An unknown op and a progress call that returns false print the same error line, and the
        // event still counts as handled.
        if (!op || !op->progress(p.at("received").get<std::int64_t>(), total))
            output().line({{"error", "no such download running"}});
    } else if (event.contains("download_end")) {
        const auto& e = event.at("download_end");
        auto op = system.web_engine().downloads().operation(e.at("op").get<std::uint32_t>());
        // Any state but the exact word "completed" counts as not completed, a missing one too:
        // {"op": 3} ends download 3 with false, reason 0 and silent false.
        bool completed = e.value("state", std::string()) == "completed";
        if (!op || !op->end(completed, e.value("reason", 0), e.value("silent", false)))
            output().line({{"error", "no such download running"}});
    } else if (event.contains("mark")) {
        const auto& m = event.at("mark");
        system.web_engine().downloads().set_mark(m.at("path").get<std::string>(), m.at("text").get<std::string>());
    } else if (event.contains("external_scheme")) {
        const auto& x = event.at("external_scheme");
        auto view = system.sim_webview(x.value("view", std::string("chrome")));
        std::string url = x.value("url", std::string());
        // Without a view nothing is called and cancelled is false, yet the line is still printed.
        bool cancelled = view && view->page_external_scheme(url);
        output().line({{"external_scheme", url}, {"cancelled", cancelled}});
    } else if (event.contains("fail_opener")) {
        system.sim_opener().fail_with(event.at("fail_opener").get<std::string>());
    } else {
        // False means that no key was recognised; a recognised event that failed has printed its
        // error and returns true.
        return false;
    }
    return true;
}

std::optional<json> inspect_downloads(platform::sim::SimSystem& system, const std::string& what)
{
    if (what == "dialogs") {
        json list = json::array();
        for (const auto& d : system.sim_dialogs().shown()) {
            json filters = json::array();
            for (const auto& f : d.filters)
                filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
            // A missing folder and an empty owner become null, while an empty title or name stays
            // an empty string.
            list.push_back({{"kind", kind_name(d.kind)},
                            {"title", d.title},
                            {"folder", d.folder ? json(d.folder->string()) : json()},
                            {"name", d.name},
                            {"filters", filters},
                            {"owner", d.owner.empty() ? json() : json(d.owner)}});
        }
        return json{{"dialogs", list}};
    }
    if (what == "opened") {
        json list = json::array();
        // A non-empty address decides the form; otherwise the path goes under "reveal" or "open",
        // as in {"open": "/tmp/a.pdf"}.
        for (const auto& c : system.sim_opener().calls())
            list.push_back(c.address.empty() ? json{{c.reveal ? "reveal" : "open", c.path.string()}}
                                             : json{{"address", c.address}});
        return json{{"opened", list}};
    }
    if (what == "progress") {
        json list = json::array();
        for (const auto& p : system.sim_taskbar().progress_calls())
            list.push_back({{"window", p.window}, {"kind", progress_name(p.kind)}, {"percent", p.percent}});
        return json{{"progress", list}};
    }
    if (what == "marks") {
        // Starts as an object so that no marks print as {} and not as null.
        json marks = json::object();
        for (const auto& [path, text] : system.web_engine().downloads().marks())
            marks[path] = text;
        return json{{"marks", marks}};
    }
    return std::nullopt;
}

} // namespace ombrix::sim_driver
