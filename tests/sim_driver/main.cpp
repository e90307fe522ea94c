// ombrix-sim: the real start-up and shell on the simulated platform, driven by JSON lines on standard
// input. See tests/README.md for the protocol.

#include "download_events.h"
#include "extension_events.h"
#include "page_asks.h"
#include "output.h"
#include "view_events.h"
#include "system_events.h"
#include "serve_chrome.h"

#include "base/log.h"
#include "bridge/live_code.h"
#include "bridge/notification_clicks.h"
#include "bridge/page_toast.h"
#include "commands/command_layer.h"
#include "commands/task_runtime.h"
#include "platform/posix/xdg_autostart.h"
#include "platform/posix/xdg_folders.h"
#include "platform/sim/sim_system.h"
#include "services/create_view.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/exit_app.h"
#include "shell/process_entry.h"
#include "updater/feed_config.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using json = nlohmann::json;
using namespace ombrix;
using sim_driver::output;
using platform::sim::SimSystem;

// What the command line asks of the driver itself, before the program starts. An optional that
// stays empty means the option was not given, and the simulated system then keeps its own default.
// `flags` is what follows "--" and goes to the program, not to the driver.
struct DriverOptions {
    std::optional<std::vector<platform::Monitor>> monitors;
    std::optional<json> window_state;
    bool other_instance = false;
    bool no_tray = false;
    bool serve_chrome = false;
    bool xdg_login_item = false;
    bool hello = false;
    std::optional<json> system;
    std::optional<std::string> updater;
    std::optional<std::string> ca_file;
    platform::BundleKind bundle = platform::BundleKind::nsis;
    std::vector<std::string> flags;
};

// The four numbers are handed on in the order in which they stand in the array. at() and get()
// throw on a short array or a value that is no number, and read_options turns that into a "bad
// option" message when it reads monitors.
platform::PhysicalRect rect_of(const json& v)
{
    return {v.at(0).get<int>(), v.at(1).get<int>(), v.at(2).get<int>(), v.at(3).get<int>()};
}

// Reads the driver's options up to "--" and takes the rest as flags of the program. An unknown or
// malformed option is reported on standard error, so that standard output keeps to the line
// protocol, and the empty result makes main return 2 before anything has started.
std::optional<DriverOptions> read_options(int argc, char** argv)
{
    DriverOptions options;
    int i = 1;
    for (; i < argc; ++i) {
        std::string_view a = argv[i];
        // The index moves past the separator before the loop ends, because the second loop goes on
        // from it. With "--no-tray -- --quiet", no_tray is set and flags holds just "--quiet".
        if (a == "--") {
            ++i;
            break;
        }
        // Covers parsing, absent keys and wrong types alike: the JSON library reports each of them
        // by an exception derived from std::exception.
        try {
            if (a.starts_with("--monitors=")) {
                std::vector<platform::Monitor> monitors;
                // The number given to substr is the length of the option's own text, here the 11
                // characters of "--monitors=". Only "rect" is required for a monitor: the work
                // area falls back to the whole rectangle, the scale to 1.0 and the name to "m".
                for (const auto& m : json::parse(a.substr(11)))
                    monitors.push_back({m.value("name", std::string("m")), rect_of(m.at("rect")),
                                        rect_of(m.contains("work") ? m.at("work") : m.at("rect")), m.value("scale", 1.0)});
                options.monitors = std::move(monitors);
            } else if (a.starts_with("--window-state=")) {
                // Just the JSON syntax is checked at this point. The members are read when
                // make_system builds the simulated system.
                options.window_state = json::parse(a.substr(15));
            } else if (a == "--other-instance") {
                options.other_instance = true;
            } else if (a == "--no-tray") {
                options.no_tray = true;
            } else if (a == "--serve-chrome") {
                options.serve_chrome = true;
            } else if (a == "--login-item=xdg") {
                options.xdg_login_item = true;
            } else if (a == "--hello=available") {
                options.hello = true;
            } else if (a.starts_with("--system=")) {
                options.system = json::parse(a.substr(9));
            } else if (a.starts_with("--updater=")) {
                options.updater = std::string(a.substr(10));
            } else if (a.starts_with("--ca-file=")) {
                options.ca_file = std::string(a.substr(10));
            } else if (a == "--bundle=nsis" || a == "--bundle=deb" || a == "--bundle=source") {
                // "source" is the value left over by the two comparisons, since the condition
                // above admits three texts, and it stands for a bundle kind of `other`.
                options.bundle = a == "--bundle=nsis"  ? platform::BundleKind::nsis
                                 : a == "--bundle=deb" ? platform::BundleKind::deb
                                                       : platform::BundleKind::other;
            } else {
                std::fprintf(stderr, "ombrix-sim: unknown option %s\n", argv[i]);
                return std::nullopt;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "ombrix-sim: bad option %s: %s\n", argv[i], e.what());
            return std::nullopt;
        }
    }
    // These are not examined here, so a flag that looks like one of the driver's options has no
    // effect on the driver.
    for (; i < argc; ++i)
        options.flags.emplace_back(argv[i]);
    return options;
}

// The feed of the run: the program's, with what --updater gives laid over it, and never anything beyond
// this computer.
bool use_test_feed(const DriverOptions& options)
{
    // The present configuration is the base that the JSON is read over. This has to happen before
    // run_process, so that the start-up already finds the replaced feed.
    auto config = updater::feed_config();
    if (options.updater) {
        auto read = updater::feed_config_from_json(*options.updater, config);
        if (!read) {
            std::fprintf(stderr, "ombrix-sim: bad option --updater: %s\n", read.error().c_str());
            return false;
        }
        config = std::move(*read);
    }
    // Comes after the JSON, so --ca-file wins over a value that --updater may have set.
    if (options.ca_file)
        config.ca_file = *options.ca_file;
    // Set last and without a condition, so that nothing in --updater can switch it off.
    config.loopback_only = true;
    updater::replace_feed_config(std::move(config));
    return true;
}

// The core's answer text goes out as the core wrote it, so that tests see its key order, repeated keys
// and number forms. A text that is not one JSON value on one line would break the line protocol: it is
// printed as a string under "bad_answer" instead.
void print_answer(const json& id, const std::string& answer)
{
    // Being valid JSON is not enough: JSON allows line breaks between its tokens, so an object
    // spread over two lines passes accept() and would still reach the reader as two lines.
    bool one_line = answer.find_first_of("\r\n") == std::string::npos;
    if (one_line && json::accept(answer)) {
        // The line is put together as text because parsing and dumping the answer would sort its
        // keys and drop repeated ones. With id 7 and the answer {"b":1,"a":2} it reads
        // {"id":7,"ok":{"b":1,"a":2}}. The id is dumped, so a string id keeps its quotes and
        // escapes.
        output().raw_line(R"({"id":)" + id.dump() + R"(,"ok":)" + answer + "}");
        return;
    }
    output().line({{"id", id}, {"bad_answer", answer}});
}

// Turns one input line at a time into calls on the simulated system or the app. handle() starts
// the work and settle() lets it run to rest, so the two are called in that order for each line,
// and the output a line causes comes before the next line is taken up. It owns neither the system
// nor the app, and both must outlive it.
class Driver {
public:
    Driver(SimSystem& system, App& app) : m_system(system), m_app(app) {}

    // Runs the main loop's jobs until nothing is queued and every background thread is blocked on the
    // simulated clock or has ended.
    void settle()
    {
        using namespace std::chrono_literals;
        // Works in passes: run the queued jobs, look at which threads and tasks exist, and ask the
        // clock whether each of them is asleep on it. Any change seen during a pass leads to
        // another pass, because a job or a thread may have woken something else. Must run on the
        // main thread, since the main loop's jobs are run from here.
        auto& loop = m_system.sim_loop();
        auto& clock = m_system.sim_clock();
        // The line just handled may have given a sleeping thread what it waits for, as any job may.
        clock.note_activity();
        // Only ends a hang; a busy machine just takes longer to get every thread to its wait.
        auto give_up = std::chrono::steady_clock::now() + 60s;
        // No count can be -1, so the first pass that finds the queue empty notes activity whatever
        // the number of threads is.
        int last_running = -1;
        // Two clocks are in play: the limit is measured on the real steady clock, because the
        // simulated one stands still while this loop waits. A loop that has closed takes no more
        // jobs, so there is nothing left to wait for.
        while (!loop.closed() && std::chrono::steady_clock::now() < give_up) {
            if (loop.run_pending() > 0) {
                // A job may have given a sleeping thread what it waits for: it counts as awake until it
                // has looked.
                clock.note_activity();
                // Goes back to the queue first, as a job may have queued another. The threads are
                // looked at only after a pass in which no job ran.
                continue;
            }
            // Threads and tasks are counted apart because their ids come from different places,
            // and both counts are compared again at the end of the pass.
            const int threads = background_threads_running();
            const int tasks = commands::tasks_in_flight();
            // A thread that ended or began may have changed what the others wait for, just as a job.
            if (threads + tasks != last_running) {
                // Only the sum is compared here. If one thread ends while a task begins, the sum
                // stays the same, and it is the separate checks under `quiet` that catch a change
                // during the pass.
                last_running = threads + tasks;
                clock.note_activity();
            }
            // With nothing running besides this thread, no new job can arrive, so there is no need
            // to ask the clock.
            if (threads + tasks == 0)
                break;
            // Each of the program's threads and tasks by its thread's id: other threads blocked on the clock
            // must not stand in for one of them that is running. Only work a long-lived thread counts for
            // itself is known by its number alone: each needs a sleeper of its own beyond the known threads.
            // A thread whose body has not begun, or a task queued for a worker, is running too, and no sleeper
            // may stand in for it. Read before the ids: a body that has begun is among them once it no longer
            // counts as starting.
            const int starting = background_threads_starting();
            // With 5 threads running, 3 ids known and 1 thread starting, one is unnamed, and the
            // clock must show one sleeper besides the three known ones. The figures are read one
            // after another, so a thread that begins or ends in between can make the result
            // negative. That pass then does not count as quiet, and the next one reads them
            // afresh.
            auto ids = background_thread_ids();
            const int unnamed = threads - static_cast<int>(ids.size()) - starting;
            const auto task_ids = commands::task_threads_running();
            // Two tasks in flight with one task thread mean that a task still waits for a worker.
            // It has no thread that could be asleep, so the pass cannot be quiet.
            const bool tasks_begun = static_cast<int>(task_ids.size()) == tasks;
            // Joined to the list only after `unnamed` has been worked out, because task threads
            // are not part of `threads` and would make that number too small.
            ids.insert(ids.end(), task_ids.begin(), task_ids.end());
            // The queue and the counts are read again after the sleepers: a thread that posts a job and then
            // waits for it may have done both between a first look at the queue and the look at the clock.
            // Once every thread is asleep none of them can post or start anything.
            const bool quiet = starting == 0 && unnamed >= 0 && tasks_begun &&
                               clock.settled(ids, static_cast<std::size_t>(unnamed)) &&
                               (m_main_busy || loop.pending() == 0) &&
                               background_threads_running() == threads && commands::tasks_in_flight() == tasks &&
                               background_threads_starting() == 0;
            // While main_busy holds the loop stalled, queued jobs are meant to stay queued. That
            // is why the check above passes over the queue when m_main_busy is set: waiting for it
            // to empty would last until the time limit.
            if (quiet)
                break;
            // A short sleep in real time gives the other threads the processor. It must not go
            // through the simulated clock, where a sleep of this thread would move the simulated
            // time on.
            std::this_thread::sleep_for(1ms);
        }
        // Done on every way out of the loop, including the time limit and a closed main loop.
        output().drain_log();
    }

    // The first key that matches decides, so a line carries one request. "file" is picked out
    // before the other "inspect" names because it needs a path as well. {"quit":false} matches
    // nothing and is answered as an unknown line. This does not settle: the caller does so
    // afterwards, or main_busy at each of its steps.
    void handle(const json& line)
    {
        if (line.contains("invoke"))
            invoke(line);
        else if (line.contains("advance_ms"))
            m_system.sim_clock().advance(std::chrono::milliseconds(line.at("advance_ms").get<std::int64_t>()));
        else if (line.contains("main_busy_ms"))
            main_busy(std::chrono::milliseconds(line.at("main_busy_ms").get<std::int64_t>()),
                      line.contains("with") ? &line.at("with") : nullptr);
        else if (line.contains("wall_jump_ms"))
            m_system.sim_clock().jump_wall(std::chrono::milliseconds(line.at("wall_jump_ms").get<std::int64_t>()));
        else if (line.contains("second_launch"))
            second_launch(line);
        else if (line.contains("event"))
            event(line.at("event"));
        else if (line.contains("inspect") && line.at("inspect") == "file")
            inspect_file(line.at("path").get<std::string>());
        else if (line.contains("inspect"))
            inspect(line.at("inspect").get<std::string>());
        else if (line.contains("write_file"))
            write_file(line.at("write_file"));
        else if (line.contains("build_view"))
            build_view(line.at("build_view").get<std::string>());
        else if (line.contains("page_toast"))
            page_toast(line.at("page_toast"));
        else if (line.value("quit", false))
            exit_app(m_app, 0);
        else
            output().line({{"error", "unknown line"}});
    }

private:
    // The main thread is busy for `length`: the clock moves on in steps of 50 ms and the other threads run
    // at each step, while the main loop's jobs wait until the end. `with`, a line of its own, is handled
    // once the loop is stalled, so that the work it starts meets the busy main thread.
    void main_busy(std::chrono::milliseconds length, const json* with)
    {
        using namespace std::chrono_literals;
        auto& loop = m_system.sim_loop();
        // The stall comes before `with` is handled, so jobs queued by that line wait as well. The
        // flag tells settle() not to wait for the queue to empty.
        loop.stall();
        m_main_busy = true;
        if (with)
            handle(*with);
        // 120 ms pass as steps of 50, 50 and 20. Small steps let a thread whose wait ends early do
        // its work, and begin its next wait, at about the right simulated time instead of after
        // the whole length. A length of zero takes no step at all.
        for (auto left = length; left > 0ms;) {
            auto step = std::min<std::chrono::milliseconds>(left, 50ms);
            m_system.sim_clock().advance(step);
            left -= step;
            settle();
        }
        // The jobs held back are not run here. They stay queued until the settle() that follows
        // the line, which looks at the queue again now that the flag is down.
        m_main_busy = false;
        loop.unstall();
    }

    void invoke(const json& line)
    {
        // A line without an id is answered with "id": null, so the answer has the same shape
        // either way.
        json id = line.value("id", json());
        std::string from = line.value("from", std::string(CHROME_LABEL));
        std::optional<std::string> origin;
        // Without "origin" the call carries none, which is not the same as an empty one.
        if (line.contains("origin"))
            origin = line.at("origin").get<std::string>();
        // Printed at once, from whichever thread answers: an answer given just before the process ends
        // (a restart) would be lost in a job of the main loop.
        auto reply = [id](std::expected<std::string, std::string> answer) {
            // The id is captured by value because the answer may come long after the input line is
            // gone, and from another thread.
            if (answer)
                print_answer(id, *answer);
            else
                output().line({{"id", id}, {"error", answer.error()}});
        };
        // A line without "frame" leaves the frame as its type sets it up. When "frame" is given,
        // what it omits is filled in as id 0 and the main frame.
        platform::InvokeFrame frame;
        if (line.contains("frame")) {
            frame.id = line.at("frame").value("id", std::uint64_t{0});
            frame.main = line.at("frame").value("main", true);
        }
        // The system takes the arguments as JSON text, so a line without "args" sends an empty
        // object and not an empty text.
        std::string args = line.contains("args") ? line.at("args").dump() : "{}";
        // When no handler takes the call, the error is printed here under the same id, so the test
        // still gets its answer line.
        if (!m_system.invoke(from, line.at("invoke").get<std::string>(), args, reply, origin, frame))
            output().line({{"id", id}, {"error", "no command handler"}});
    }

    // Builds the service's view on a thread of its own, as the wake path will, and prints the outcome.
    void build_view(std::string id)
    {
        // The id is copied into the thread's work, since this function returns before that work is
        // done. Being one of the background threads, it is counted by settle(), which therefore
        // waits until the view is built or the thread sleeps on the simulated clock. Keeping
        // `this` is fine because the process ends without destroying the driver.
        auto started = start_background_thread("build " + id, [this, id] {
            auto built = create_service_view(m_app, id);
            if (built)
                output().line({{"built", id}, {"generation", built->generation}});
            else
                output().line({{"built", id}, {"error", built.error()}});
        });
        // A thread that cannot be started is reported in the same form as a failed build, so a
        // test has one kind of line to look for.
        if (!started)
            output().line({{"built", id}, {"error", started.error()}});
    }

    // A service page's notification reaching the toast: its code kept as the recording of a notification
    // keeps it, then the toast posted, as the page notifications will.
    void page_toast(const json& t)
    {
        // The raw texts are what the page gave, and the other two are what the toast is to show.
        // Without "shown_title" or "shown_body" the raw text is used for both, so a test names
        // them only when they differ.
        PageToast toast;
        toast.service_id = t.at("service").get<std::string>();
        toast.raw_title = t.value("title", std::string());
        toast.raw_body = t.value("body", std::string());
        toast.title = t.value("shown_title", toast.raw_title);
        toast.body = t.value("shown_body", toast.raw_body);
        // The tag and the page number stay empty when they are not given, so that a notification
        // without a tag can be told from one whose tag is an empty text.
        if (t.contains("tag"))
            toast.tag = t.at("tag").get<std::string>();
        if (t.contains("page_number"))
            toast.page_number = t.at("page_number").get<std::uint32_t>();
        toast.show_text = t.value("show_text", true);
        toast.silent = t.value("silent", false);
        {
            // The code is looked for in the raw texts, so shortening or replacing the shown ones
            // does not hide it. The inner block keeps the lock to the noting and its output line,
            // and releases it before the toast is posted.
            auto& shared = m_app.shared();
            auto guard = shared.lock();
            auto code = note_one_time_code(shared, toast.service_id, toast.raw_title, toast.raw_body,
                                           m_app.clock().monotonic());
            // Printed for every toast, with null when no code was noted, so a test can also check
            // that a text was not taken for a code.
            output().line({{"noted_code", code ? json(*code) : json()}});
        }
        post_page_toast(m_app, toast);
    }

    // Failures and values of the simulated registry; "" or null ends a failure.
    void registry_event(const json& r)
    {
        // The members are independent of each other, so one event may set several of them. One
        // that is not given leaves its setting as it was.
        auto& registry = m_system.sim_registry();
        auto reason = [](const json& v) {
            return v.is_null() || v == "" ? std::nullopt : std::optional<std::string>(v.get<std::string>());
        };
        if (r.contains("fail_writes"))
            registry.fail_writes(reason(r.at("fail_writes")));
        if (r.contains("fail_removals"))
            registry.fail_removals(reason(r.at("fail_removals")));
        if (r.contains("startup_approved_key"))
            registry.set_startup_approved_key(r.at("startup_approved_key").get<bool>());
        // Name and command are both required here, unlike the failures above, which can be ended
        // by null.
        if (r.contains("machine_value"))
            registry.set_machine_value(r.at("machine_value").at("name").get<std::string>(),
                                       r.at("machine_value").at("command").get<std::string>());
    }

    // Puts a file in place of whatever is at the path, as another program would.
    void write_file(const json& f)
    {
        // Removing first matters when a folder or a symbolic link is at the path: the link itself
        // goes, not its target, and a new plain file takes its place. Nothing at the path is no
        // error. Folders above the path are not created.
        std::filesystem::path path = f.at("path").get<std::string>();
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // Without "text" the result is an empty file. Binary mode keeps the line endings as they
        // were given.
        out << f.value("text", std::string());
    }

    void second_launch(const json& line)
    {
        // The first argument is the program's name, as in the arguments main gives to the process
        // host, so flags start at index 1 in both cases.
        std::vector<std::string> args{"ombrix"};
        for (const auto& a : line.at("second_launch"))
            args.push_back(a.get<std::string>());
        m_system.second_launch(args, line.value("cwd", std::string("/")));
    }

    // As in handle(), the first key found decides what the event is. Events about the windows, the
    // tray, the toasts and the clipboard are dealt with here or in a helper below, and the rest is
    // offered to the handlers of the other areas.
    void event(const json& e)
    {
        // Read before the branches for those that take the view from the event itself. Several
        // others name it inside their own object instead, and then this value is not used.
        std::string view_label = e.value("view", std::string(CHROME_LABEL));
        if (e.contains("page_load")) {
            // An unknown view is passed over without an error line. Any stage other than
            // "finished" counts as started.
            if (auto view = m_system.sim_webview(view_label))
                view->page_load(e.at("page_load") == "finished" ? platform::PageLoadStage::finished
                                                                : platform::PageLoadStage::started,
                                e.contains("url") ? std::optional<std::string>(e.at("url")) : std::nullopt);
        } else if (e.contains("process_failure")) {
            // A name that is none of the three becomes `other`, so a misspelled kind is not
            // reported.
            std::string kind = e.at("process_failure");
            auto k = kind == "browser_exited"        ? platform::ProcessFailureKind::browser_exited
                     : kind == "render_exited"       ? platform::ProcessFailureKind::render_exited
                     : kind == "render_unresponsive" ? platform::ProcessFailureKind::render_unresponsive
                                                     : platform::ProcessFailureKind::other;
            if (auto view = m_system.sim_webview(view_label)) {
                auto [reason, code] = sim_driver::failure_reason(e);
                view->process_failure(k, reason, code);
            }
        } else if (e.contains("navigate")) {
            auto view = m_system.sim_webview(view_label);
            std::string url = e.at("navigate");
            // The answer line comes even when there is no such view, with "allowed" false. Without
            // "user" the navigation counts as the page's own and not as the user's doing.
            output().line({{"navigation", url}, {"allowed", view && view->page_navigates(url, e.value("user", false))}});
        } else if (e.contains("new_window")) {
            const auto& w = e.at("new_window");
            auto view = m_system.sim_webview(w.value("view", std::string("chrome")));
            platform::NewWindowRequest request{w.value("url", std::string()), w.value("user", false), std::nullopt};
            // A size is taken only as an array of two. Otherwise the request has no geometry, as
            // for a page that asked for no particular size. The position is 0, 0 because the event
            // gives none.
            if (w.contains("size") && w.at("size").is_array() && w.at("size").size() == 2)
                request.geometry = platform::LogicalRect{0, 0, w.at("size")[0].get<double>(), w.at("size")[1].get<double>()};
            auto popup = view ? view->page_new_window(request) : nullptr;
            // Null stands both for a request that opened no pop-up and for a view that does not
            // exist.
            output().line({{"new_window", popup ? json(popup->label()) : json()}});
        } else if (e.contains("context_menu")) {
            const auto& m = e.at("context_menu");
            auto view = m_system.sim_webview(m.value("view", std::string("chrome")));
            platform::ContextMenuRequest request;
            request.editable = m.value("editable", false);
            if (m.contains("link") && m.at("link").is_string())
                request.link = m.at("link").get<std::string>();
            if (m.contains("selection") && m.at("selection").is_string())
                request.selection = m.at("selection").get<std::string>();
            // Derived from the text so that the two cannot contradict each other. A selection that
            // is an empty text still counts as one.
            request.has_selection = request.selection.has_value();
            for (const auto& i : m.value("items", json::array())) {
                // The page's own menu entries: "-" becomes a separator, an object becomes an item,
                // and anything else is skipped.
                if (i.is_string() && i.get<std::string>() == "-")
                    request.items.push_back({"separator", "", true, {}});
                else if (i.is_object())
                    request.items.push_back({i.value("name", std::string()), i.value("label", std::string()), false, {}});
            }
            json shown = json::array();
            // Prints the items as they come back from the view, in the same notation as the input,
            // so a test can compare the two. An empty list and an unknown view are both printed as
            // null.
            for (const auto& i : view ? view->page_context_menu(request) : std::vector<platform::ContextMenuItem>{})
                shown.push_back(i.separator ? json("-") : json{{"name", i.name}, {"label", i.label}});
            output().line({{"context_menu", shown.empty() ? json() : shown}});
        } else if (e.contains("context_menu_pick")) {
            const auto& m = e.at("context_menu_pick");
            auto view = m_system.sim_webview(m.value("view", std::string("chrome")));
            // Checked in this order so that the pick is not tried on a null view. Both cases give
            // the same error.
            if (!view || !view->pick_context_item(m.value("name", std::string())))
                output().line({{"error", "no such menu item"}});
        } else if (e.contains("user_input")) {
            const auto& u = e.at("user_input");
            std::string label = u.value("view", std::string("chrome"));
            auto view = m_system.sim_webview(label);
            // Input belongs to a window, not to a view. The view's window is looked up first, and
            // if no view has the label, the label itself is used as that of a window.
            m_system.user_input_in(view ? view->window_label() : label);
        } else if (e.contains("window")) {
            window_event(e);
        } else if (e.contains("tray")) {
            tray_event(e);
        } else if (e.contains("popup_menu")) {
            popup_menu_event(e);
        } else if (e.contains("session_lock")) {
            m_system.lock_session();
        } else if (e.contains("shutting_down")) {
            m_system.set_shutting_down(e.at("shutting_down").get<bool>());
        } else if (e.contains("fail_webview_creations")) {
            const auto& f = e.at("fail_webview_creations");
            // An event with an empty object is enough: it makes one creation fail for the chrome
            // view, with a general reason.
            m_system.fail_webview_creations(f.value("label", std::string(CHROME_LABEL)), f.value("count", 1),
                                            f.value("reason", std::string("the browser could not start")));
        } else if (e.contains("fail_program_starts")) {
            m_system.fail_program_starts(e.at("fail_program_starts").get<std::string>());
        } else if (e.contains("registry")) {
            registry_event(e.at("registry"));
        } else if (e.contains("program_file")) {
            const auto& path = e.at("program_file");
            // Null means that there is no program file, which is kept apart from a path that is an
            // empty text.
            m_system.set_program_file(path.is_null() ? std::nullopt : std::optional<std::string>(path.get<std::string>()));
        } else if (e.contains("fail_toasts")) {
            m_system.sim_toasts().fail_shows(e.at("fail_toasts").get<std::string>());
        } else if (e.contains("toast_click")) {
            const auto& c = e.at("toast_click");
            if (!m_system.sim_toasts().click(c.at("tag").get<std::string>(), c.value("argument", std::string())))
                output().line({{"error", "no such toast or button"}});
        } else if (e.contains("notification_action")) {
            const auto& n = e.at("notification_action");
            // The extra data is passed on as JSON text, {} when none is given.
            on_notification_action(m_app, n.value("id", std::string()), n.value("extra", json::object()).dump());
        } else if (e.contains("desktop_busy")) {
            m_system.sim_toasts().set_desktop_busy(e.at("desktop_busy").get<bool>());
        } else if (e.contains("toast_actions")) {
            m_system.sim_toasts().set_supports_actions(e.at("toast_actions").get<bool>());
        } else if (e.contains("clipboard")) {
            const auto& c = e.at("clipboard");
            auto& clipboard = m_system.sim_clipboard();
            // The members are independent, so one event can set up several difficulties at once,
            // such as two failed opens followed by one failed format.
            if (c.contains("busy_opens"))
                clipboard.fail_opens(c.at("busy_opens").get<int>());
            if (c.contains("failed_empties"))
                clipboard.fail_empties(c.at("failed_empties").get<int>());
            if (c.contains("failed_format"))
                clipboard.fail_format(c.at("failed_format").get<std::string>());
            if (c.contains("taken_by_other"))
                clipboard.replace_with(c.at("taken_by_other").get<std::string>());
        } else if (e.contains("system_theme")) {
            m_system.screen().set_system_theme(e.at("system_theme") == "dark" ? platform::Theme::dark
                                                                               : platform::Theme::light);
        } else if (!sim_driver::service_view_event(m_system, e) && !sim_driver::system_event(m_system, e) &&
                   !sim_driver::download_event(m_system, e) && !sim_driver::page_ask_event(m_system, e) &&
                   !sim_driver::extension_event(m_system, e)) {
            // Reached only when all five handlers above have returned false. The first that
            // returns true ends the chain, so no event is handled twice.
            output().line({{"error", "unknown event"}});
        }
    }

    void window_event(const json& e)
    {
        // Acts on the main window unless a label is given. "set_size" changes the window through
        // the call a program would make, while "resized" fires just the event with the given size,
        // which lets a test send one without the other. The results of the calls are dropped on
        // purpose, as the test looks at the window through "inspect".
        auto window = m_system.sim_window(e.value("label", std::string(MAIN_WINDOW_LABEL)));
        if (!window) {
            output().line({{"error", "no such window"}});
            return;
        }
        std::string what = e.at("window");
        using Kind = platform::WindowEventKind;
        if (what == "close_requested")
            window->request_close();
        else if (what == "minimize")
            (void)window->minimize();
        else if (what == "unminimize")
            (void)window->unminimize();
        else if (what == "focus_gained")
            window->fire({.kind = Kind::focus_gained});
        else if (what == "focus_lost")
            window->fire({.kind = Kind::focus_lost});
        else if (what == "set_size")
            (void)window->set_size({e.value("width", 800), e.value("height", 600)});
        else if (what == "resized")
            window->fire({.kind = Kind::resized, .size = {e.value("width", 800), e.value("height", 600)}});
        else if (what == "theme_changed")
            window->fire({.kind = Kind::theme_changed,
                          .theme = e.value("theme", std::string("light")) == "dark" ? platform::Theme::dark
                                                                                     : platform::Theme::light});
        else
            output().line({{"error", "unknown window event"}});
    }

    // The user picks a menu item of the icon "tray" or clicks the icon with the left button.
    void tray_event(const json& e)
    {
        auto icon = m_system.sim_tray().icon("tray");
        // An icon object can still be there when the icon itself is gone, so both are checked, as
        // in the "tray" inspection.
        if (!icon || !icon->alive()) {
            output().line({{"error", "no tray icon"}});
            return;
        }
        std::string what = e.at("tray");
        if (what == "pick") {
            // The icon reports whether it has such an item, so a pick that hits nothing gives an
            // error line and does not pass unnoticed.
            if (!icon->pick(e.at("item").get<std::string>()))
                output().line({{"error", "no such menu item"}});
        } else if (what == "click") {
            icon->left_click();
        } else {
            output().line({{"error", "unknown tray event"}});
        }
    }

    // The user picks an item of the open pop-up menu by its text, or closes the menu.
    void popup_menu_event(const json& e)
    {
        auto& menus = m_system.sim_popup_menus();
        std::string what = e.at("popup_menu");
        // The last branch prints its own error and then yields true through the comma operator, so
        // the check below does not add a second, misleading line.
        bool done = what == "pick"      ? menus.pick_text(e.value("text", std::string()))
                    : what == "dismiss" ? menus.dismiss()
                                        : (output().line({{"error", "unknown popup_menu event"}}), true);
        if (!done)
            output().line({{"error", what == "pick" ? "no such menu item" : "no menu open"}});
    }

    // `greyed`: disabled items say so with "enabled": false.
    static json menu_json(const std::vector<platform::MenuItem>& items, bool greyed = false)
    {
        // Goes down into submenus by calling itself, with `greyed` passed on so that all levels
        // follow the same form. A check item {"id":"mute","text":"Mute","checked":true} differs
        // from a plain one by its "checked" member alone. The pop-up inspection asks for the
        // greyed form, the tray one does not.
        json list = json::array();
        for (const auto& item : items) {
            using Kind = platform::MenuItemKind;
            json entry;
            if (item.kind == Kind::separator)
                entry = "-";
            else if (item.kind == Kind::submenu)
                entry = {{"text", item.text}, {"items", menu_json(item.children, greyed)}};
            else if (item.kind == Kind::check)
                entry = {{"id", item.id}, {"text", item.text}, {"checked", item.checked}};
            else
                entry = {{"id", item.id}, {"text", item.text}};
            // A separator is a plain string, and adding a member to a string makes the JSON
            // library throw, hence the test for an object.
            if (greyed && !item.enabled && entry.is_object())
                entry["enabled"] = false;
            list.push_back(std::move(entry));
        }
        return list;
    }

    // The size of a file as it stands now, while the program runs; null when there is no plain file there.
    static void inspect_file(const std::string& path)
    {
        // The error_code forms are used so that an absent or unreadable file gives null instead of
        // an exception. The second check matters because the file may go between the two calls
        // while background threads are at work.
        std::error_code error;
        json size;
        if (std::filesystem::is_regular_file(path, error))
            if (auto bytes = std::filesystem::file_size(path, error); !error)
                size = bytes;
        output().line({{"file", {{"path", path}, {"size", size}}}});
    }

    void inspect(const std::string& what)
    {
        // Each of these three returns nothing for a name that is not its own, so they can be tried
        // in turn before the names handled here. The result goes out as it is, since it already
        // carries its key.
        if (auto downloads = sim_driver::inspect_downloads(m_system, what)) {
            output().line(*downloads);
        } else if (auto asks = sim_driver::inspect_page_asks(m_system, what)) {
            output().line(*asks);
        } else if (auto profiles = sim_driver::inspect_extensions(m_system, what)) {
            output().line(*profiles);
        } else if (what == "views") {
            output().line(sim_driver::inspect_views(m_system));
        } else if (what == "error_page") {
            output().line(sim_driver::inspect_error_pages(m_system));
        } else if (what == "page_calls") {
            output().line(sim_driver::inspect_page_calls(m_system));
        } else if (what == "snapshots") {
            output().line(sim_driver::inspect_snapshots(m_system));
        } else if (what == "window") {
            auto w = m_system.sim_window(MAIN_WINDOW_LABEL);
            // An absent window is a proper answer and not an error: tests can wait for the window
            // to go by looking for null.
            if (!w) {
                output().line({{"window", nullptr}});
                return;
            }
            // A value the window cannot give is replaced by a default, so the line always has the
            // same members.
            auto size = w->outer_size().value_or(platform::PhysicalSize{});
            auto pos = w->outer_position().value_or(platform::PhysicalPosition{});
            // Null means that the window has no theme of its own, which differs from a light one.
            // Background and minimum size follow the same rule.
            json theme = w->own_theme() ? json(*w->own_theme() == platform::Theme::dark ? "dark" : "light") : json();
            json bg = w->background() ? json::array({w->background()->red, w->background()->green, w->background()->blue})
                                      : json();
            json min = w->min_inner_size() ? json::array({w->min_inner_size()->width, w->min_inner_size()->height})
                                           : json();
            output().line({{"window",
                            {{"title", w->title().value_or("")},
                             {"size", json::array({size.width, size.height})},
                             {"position", json::array({pos.x, pos.y})},
                             {"min_size", min},
                             {"visible", w->is_visible().value_or(false)},
                             {"minimized", w->is_minimized().value_or(false)},
                             {"fullscreen", w->is_fullscreen().value_or(false)},
                             {"maximized", w->is_maximized().value_or(false)},
                             {"drags", w->drags_started()},
                             {"theme", theme},
                             {"background", bg}}}});
        } else if (what == "chrome") {
            auto v = m_system.sim_webview(CHROME_LABEL);
            if (!v) {
                output().line({{"chrome", nullptr}});
                return;
            }
            const auto& o = v->options();
            output().line({{"chrome",
                            {{"url", v->url().value_or("")},
                             {"init_script", o.init_script},
                             {"browser_arguments", o.browser_arguments},
                             {"data_folder", o.data_folder.string()},
                             {"bounds", json::array({o.bounds.x, o.bounds.y, o.bounds.width, o.bounds.height})},
                             {"reloads", v->reloads()},
                             {"moved_to_bottom", v->moved_to_bottom()}}}});
        } else if (what == "toasts") {
            json list = json::array();
            // Two lists are needed: the toasts shown at some time, in the order the store gives
            // them, and those on show now. Each entry comes from the first, and the second only
            // decides "on_show".
            auto current = m_system.sim_toasts().current();
            for (const auto& t : m_system.sim_toasts().shown_ever()) {
                json actions = json::array();
                for (const auto& a : t.actions)
                    actions.push_back({{"argument", a.argument}, {"content", a.content}});
                // Compared by tag, group, title and body, as a toast carries no number of its own
                // here. An earlier toast that equals a current one in all four is therefore also
                // reported as on show.
                bool on_show = std::any_of(current.begin(), current.end(), [&](const platform::Toast& c) {
                    return c.tag == t.tag && c.group == t.group && c.title == t.title && c.body == t.body;
                });
                list.push_back({{"title", t.title},
                                {"body", t.body},
                                {"silent", t.silent},
                                {"tag", t.tag},
                                {"group", t.group},
                                {"actions", actions},
                                {"image", t.image_path ? json(*t.image_path) : json()},
                                {"header", t.header ? json({{"id", t.header->id}, {"name", t.header->name}}) : json()},
                                {"document", t.document},
                                {"on_show", on_show}});
            }
            output().line({{"toasts", list}});
        } else if (what == "clipboard") {
            const auto& clipboard = m_system.sim_clipboard();
            json formats = json::array();
            for (const auto& f : clipboard.formats())
                formats.push_back({{"name", f.name}, {"bytes", f.bytes}});
            // Null when the clipboard holds no text, so that an empty text can be told from none.
            auto text = clipboard.text();
            output().line({{"clipboard",
                            {{"text", text ? json(*text) : json()},
                             {"formats", formats},
                             {"owner", clipboard.owner()},
                             {"opens", clipboard.open_attempts()}}}});
        } else if (what == "popup_menu") {
            const auto& last = m_system.sim_popup_menus().last();
            // The last menu is kept after it was closed, with "open" telling which it is. Null
            // therefore means that no menu is known at all.
            if (!last) {
                output().line({{"popup_menu", nullptr}});
                return;
            }
            output().line({{"popup_menu",
                            {{"view", last->webview_label},
                             {"at", json::array({last->at.x, last->at.y})},
                             {"open", last->open},
                             {"items", menu_json(last->items, true)}}}});
        } else if (what == "tray") {
            auto icon = m_system.sim_tray().icon("tray");
            if (!icon || !icon->alive()) {
                output().line({{"tray", nullptr}});
                return;
            }
            auto menu = icon->menu();
            // Counts how often each item's mark was set, which shows needless updates that the
            // menu's final state would hide. An id that the menu does not have is left out, and
            // without a menu the object stays empty.
            json marks = json::object();
            if (menu)
                for (const char* id : {"dnd", "mute"})
                    if (auto item = menu->sim_check_item(id))
                        marks[id] = item->marks_set();
            output().line({{"tray",
                            {{"tooltip", icon->tooltip()},
                             {"menu", menu ? menu_json(menu->items()) : json()},
                             {"menu_on_left_click", icon->menu_on_left_click()},
                             {"menus_set", icon->menus_set()},
                             {"marks_set", marks}}}});
        } else if (what == "registry") {
            auto values = m_system.sim_registry().values();
            json approved = json::object();
            for (const auto& [name, bytes] : values.startup_approved) {
                std::string hex;
                for (auto b : bytes) {
                    // Room for two digits and the closing zero that snprintf writes. The leading
                    // zero in the format keeps each byte at two digits, so the bytes 3 and 10 give
                    // "030a".
                    char two[3];
                    std::snprintf(two, sizeof two, "%02x", b);
                    hex += two;
                }
                approved[name] = hex;
            }
            output().line({{"registry",
                            {{"user_run", values.user_run},
                             {"startup_approved_key", values.startup_approved_key},
                             {"startup_approved", approved},
                             {"machine_run", values.machine_run}}}});
        } else if (what == "frame") {
            // An empty theme becomes null, so the list of pop-up themes below keeps its length and
            // order even when one of them was no fixed theme.
            auto theme_json = [](std::optional<platform::Theme> t) {
                return t ? json(*t == platform::Theme::dark ? "dark" : "light") : json();
            };
            const auto& frame = m_system.sim_window_frame();
            json popups = json::array();
            for (const auto& t : frame.popup_menu_themes())
                popups.push_back(theme_json(t));
            auto scheme = frame.preferred_color_scheme(CHROME_LABEL);
            // "unset" says that no value is known for the chrome view. It is a word and not null
            // because null already stands for an empty theme.
            output().line({{"frame",
                            {{"popup_menu_themes", popups},
                             {"chrome_color_scheme", scheme ? theme_json(*scheme) : json("unset")}}}});
        } else if (what == "programs") {
            output().line({{"programs", m_system.started_programs()}});
        } else if (what == "session") {
            auto w = m_system.session_watch_window();
            // Null when the session watch has no window.
            output().line({{"session_watch", w ? json(*w) : json()}});
        } else {
            output().line({{"error", "unknown inspect"}});
        }
    }

    SimSystem& m_system;
    App& m_app;
    // True between stall() and unstall(). It is used by the main thread alone, since handle(),
    // main_busy() and settle() run there, and so needs no lock.
    bool m_main_busy = false;
};

// The last step of the run once the host has been started. Does not return, so code after a call
// to it may rely on that.
[[noreturn]] void end(int code)
{
    // std::_Exit runs no destructors and flushes no streams, so what is still held back must be
    // written out here or it is lost. The driver's own output goes first, then the buffer of
    // stdout.
    output().flush();
    std::fflush(stdout);
    // Background threads may still run; the process ends without tearing down what they use.
    std::_Exit(code);
}

} // namespace

// Reads the options, prepares the host's callbacks, lets the program start, and then feeds it
// lines until it has exited or the input ends. The options and the host stay alive to the end
// because the callbacks refer to them.
int main(int argc, char** argv)
{
    auto options = read_options(argc, argv);
    if (!options || !use_test_feed(*options))
        return 2;

    // A view of the system without ownership, filled in by make_system. It stays null if the run
    // ends before a system is made, which is why it is checked before the handed launch is read.
    SimSystem* sim = nullptr;
    ProcessHost host;
    host.args.push_back("ombrix");
    host.args.insert(host.args.end(), options->flags.begin(), options->flags.end());
    host.write_stdout = [](std::string_view text) {
        // The flush is done even after a short write, and the result is true only if both went
        // well.
        bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
        return std::fflush(stdout) == 0 && ok;
    };
    host.remove_env = [](std::string_view name) -> std::expected<void, std::string> {
        // unsetenv needs a text that ends in a zero, which a string_view does not promise, so the
        // name is copied first.
        if (::unsetenv(std::string(name).c_str()) != 0)
            return std::unexpected(std::string("unsetenv failed"));
        return {};
    };
    // Called from within run_process. All that the options say about the platform is applied
    // before the system is handed over, so the start-up code never sees it half set up.
    host.make_system = [&]() -> std::unique_ptr<platform::System> {
        auto system = std::make_unique<SimSystem>(platform::posix::resolve_user_folders(platform::posix::process_env()),
                                                  host.args);
        if (options->monitors)
            system->screen().set_monitors(*options->monitors);
        if (options->window_state) {
            const auto& s = *options->window_state;
            system->set_window_state(std::string(MAIN_WINDOW_LABEL),
                                     {s.at("size").at(0).get<int>(), s.at("size").at(1).get<int>()},
                                     {s.at("position").at(0).get<int>(), s.at("position").at(1).get<int>()},
                                     s.value("maximized", false), s.value("fullscreen", false));
        }
        system->set_other_instance_running(options->other_instance);
        if (options->system) {
            const auto& s = *options->system;
            // Only an explicit null has an effect: it takes away both the current figures and the
            // total, as on a machine that cannot tell its memory.
            if (s.contains("memory") && s.at("memory").is_null()) {
                system->set_memory_figures(std::nullopt);
                system->set_total_memory(std::nullopt);
            }
            // Three cases: an absent key keeps the default, null means that no version is found,
            // and a text is taken as the version.
            if (s.contains("webview2"))
                system->set_webview2_version(s.at("webview2").is_null() ? std::nullopt
                                                                         : std::optional(s.at("webview2").get<std::string>()));
            if (s.contains("cores"))
                system->set_logical_processors(s.at("cores").get<std::uint32_t>());
        }
        system->set_bundle_kind(options->bundle);
        if (options->hello)
            system->sim_user_consent().set_availability(platform::ConsentAvailability::available);
        if (options->xdg_login_item)
            system->set_login_item(std::make_unique<platform::posix::XdgAutostart>(platform::posix::XdgAutostart::from_environment()));
        // Makes the creation of an icon fail with this text, so the program has to cope by itself
        // with a desktop without a tray.
        if (options->no_tray)
            system->sim_tray().fail_icon_creations("no notification area: nothing on this desktop shows tray icons");
        // Each emitted event is printed for the test and then passed on with its original payload
        // text. The parsed copy serves the output line alone. The parse is told not to throw, as
        // an exception would come out inside the program's own emit call.
        system->set_emit_observer([](const std::string& label, std::string_view event, std::string_view payload) {
            auto p = nlohmann::json::parse(payload, nullptr, false);
            output().line({{"event", std::string(event)}, {"view", label}, {"payload", p}});
            sim_driver::forward_chrome_event(label, event, payload);
        });
        // Puts log times on the simulated clock. The pointer stays good because the host keeps the
        // system and the process ends without destroying it.
        set_log_clock(&system->sim_clock());
        // This thread runs the start-up and later every line's jobs, and it is the only one that advances the
        // clock: a sleep here (the state file's read retries) passes that much simulated time at once.
        system->sim_clock().advance_on_sleep_of(std::this_thread::get_id());
        // Taken before the return hands the ownership on, as the local pointer is empty
        // afterwards. The address of the system does not change by that.
        sim = system.get();
        return system;
    };
    // The app exists by now but has not run yet, so the command handler is in place for the first
    // call a page can make, and the tracer sees the steps from the beginning.
    host.before_run = [](App& app) {
        app.system().set_command_handler(commands::command_handler(app));
        app.set_tracer([](std::string_view step) { output().line({{"trace", std::string(step)}}); });
    };

    // "--version" must create nothing and print exactly its line: the log pipe comes after that check.
    if (!(host.args.size() >= 2 && host.args[1] == "--version"))
        output().catch_log();

    // A value means that the run is already over, for example after "--version" or a launch handed
    // to another instance. Without one, the app is up and host.app can be used below.
    auto code = run_process(host);
    if (code) {
        // Shows what the other instance was given: the arguments and the working folder.
        if (sim && sim->handed_launch())
            output().line({{"handed", {{"args", sim->handed_launch()->args}, {"cwd", sim->handed_launch()->working_folder}}}});
        end(*code);
    }

    // Settled once before any input is read, so the first line meets a program whose start-up has
    // come to rest.
    Driver driver(*sim, *host.app);
    driver.settle();
    auto handle_text = [&](const std::string& text) {
        // Parsed without exceptions, so a malformed line costs one error line and the run goes on.
        // Arrays and plain values are refused as well, because handle() looks for keys.
        auto line = nlohmann::json::parse(text, nullptr, false);
        if (line.is_discarded() || !line.is_object()) {
            output().line({{"error", "not a JSON object"}});
            return;
        }
        driver.handle(line);
    };
    // In this mode lines come through the server as well as calls from the page, and both go the
    // same way as on standard input: handle_text for lines and the same settle(). The callbacks
    // refer to locals of main, which are alive until serve_chrome returns.
    if (options->serve_chrome) {
        sim_driver::serve_chrome({
            .invoke = [&](std::string name, std::string args, sim_driver::HttpReply reply) {
                // The reply is copied and not moved, unlike the name and the arguments, because it
                // is needed again when no handler takes the call.
                if (!sim->invoke(std::string(CHROME_LABEL), std::move(name), std::move(args), reply))
                    reply(std::unexpected(std::string("no command handler")));
            },
            .handle_line = handle_text,
            .settle = [&] { driver.settle(); },
            .ended = [&] { return sim->exit_code().has_value(); },
            .watch_end = [&](std::function<void()> wake) { sim->set_exit_observer(std::move(wake)); },
        });
    }
    std::string text;
    // The exit code is looked at before the next read, so a program that has ended does not keep
    // the driver waiting for another line. After serve_chrome the loop is skipped altogether.
    while (!options->serve_chrome && !sim->exit_code() && std::getline(std::cin, text)) {
        if (text.empty())
            continue;
        handle_text(text);
        // Comes after each line that is not empty, also one that was refused, so that the output
        // of a line is complete before the next is read.
        driver.settle();
    }
    // The input ended without the program having exited. It is closed in the ordinary way, as
    // "quit" does, so that its closing steps run and show up in the output.
    if (!sim->exit_code()) {
        exit_app(*host.app, 0);
        driver.settle();
    }
    // Falls back to 0 if the program has set no code even after that, so the last line has a
    // number in any case.
    int exit_code = sim->exit_code().value_or(0);
    // The last line of the run. The started programs are repeated here because a program started
    // during the exit could no longer be asked for by an "inspect" line.
    output().line({{"exit", exit_code}, {"programs", sim->started_programs()}});
    end(exit_code);
}
