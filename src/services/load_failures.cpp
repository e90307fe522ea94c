/*
 * Follows each load of a service's view to its end and decides between a ready page, an error page
 * and another try. note_navigation_start has to run first, since certificate errors and
 * completions are judged against the address it stores. A success goes to note_page_ready, which
 * clears the failure count; a failure that deserves a page goes to plan_retry, whose answer
 * becomes a sentence on that page. Records are changed under the shared lock and only when their
 * sleep_generation matches, so a late event from an earlier view changes nothing. Status messages
 * and threads are started from copies after the lock is released.
 */
#include "services/load_failures.h"

#include "base/log.h"
#include "base/url.h"
#include "services/error_page.h"
#include "services/recovery.h"
#include "services/runtime_records.h"
#include "services/status_sender.h"
#include "shell/app.h"
#include "shell/background_thread.h"

#include <fmt/format.h>

#include <algorithm>

namespace ombrix {

namespace {

using Instant = platform::Clock::Instant;

constexpr std::uint32_t LONGEST_DELAY = 300;

// Such a start is never used as the address that failed, and it is one of the signs by which a
// pending error page is recognised.
bool is_blank_start(std::string_view url)
{
    return url == "about:blank" || url.starts_with("data:");
}

std::string without_fragment(std::string_view address)
{
    auto url = parse_url(address);
    if (!url)
        return std::string(address);
    url->fragment.reset();
    return url->href();
}

// What plan_retry decided under the lock.
struct Plan {
    bool found = false;
    bool burst = false;
    bool is_private = false;
    bool send = false;
    bool keep_trying = true;
    std::uint32_t count = 0;
    std::optional<ServiceRuntime> copy;
};

} // namespace

// Statuses 1 to 5 share the certificate sentence. A status without a case of its own, such as 8 or
// 9, gets the general one.
std::string failure_summary(int error_status)
{
    switch (error_status) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        return std::string(CERTIFICATE_REASON);
    case 0:
    case 6:
    case 12:
        return "Ombrix couldn\u2019t connect to the server.";
    case 7:
        return "The server took too long to answer.";
    case 10:
        return "The server closed the connection.";
    case 11:
        return "The connection was lost.";
    case 13:
        return "Ombrix couldn\u2019t find that address.";
    default:
        return "The page didn\u2019t load.";
    }
}

std::uint32_t retry_delay_seconds(std::uint32_t count)
{
    if (count <= 1)
        return 5;
    if (count >= 7)
        return LONGEST_DELAY;
    // Counts 2 to 6 give 10, 20, 40, 80 and 160 s. Count 7 would give 320, over the limit, and
    // returning early from there on also keeps the shift within the width of the type. Count 0 is
    // treated like 1.
    return std::min<std::uint32_t>(LONGEST_DELAY, 5U << (count - 1));
}

bool failure_shows_page(int error_status, int http_status, bool cert_problem, bool retrying)
{
    // Status 0, 8, 9 and anything from 14 up are outside the set and depend on the rest. Status 9
    // without an HTTP answer shows the page only during a retry; status 0 with HTTP 404 doesn't
    // show it, since the server did answer.
    bool network = (error_status >= 1 && error_status <= 7) || (error_status >= 10 && error_status <= 13);
    return network || cert_problem || (http_status == 0 && (error_status == 0 || retrying));
}

bool same_page_address(std::string_view a, std::string_view b)
{
    auto ua = parse_url(a);
    auto ub = parse_url(b);
    if (!ua || !ub)
        return a == b;
    return without_fragment(a) == without_fragment(b);
}

void note_navigation_start(LoadFailureMarks& marks, const platform::PageLoadEvent& event)
{
    marks.cert.navigating_address = event.url;
    // A certificate refused for the previous navigation must not be blamed on this one.
    marks.cert.problem.reset();
    // The pending mark is exchanged for the navigation's id only when the start looks like the
    // error page, so a real page starting in between isn't taken for it.
    if (marks.error_page.pending && (event.alternate || is_blank_start(event.url)))
        marks.error_page = {false, event.navigation_id};
}

void on_certificate_error(LoadFailureMarks* marks, const std::string& service_id,
                          const platform::CertificateErrorEvent& event)
{
    if (!marks)
        return;
    // Only a refusal for the address being navigated to is kept for the error page. One for an
    // image or script elsewhere is logged and leaves the page's own result alone.
    if (same_page_address(event.url, marks->cert.navigating_address)) {
        CertProblem problem{event.url, std::nullopt, event.kind};
        if (!event.issuer.empty())
            problem.issuer = event.issuer;
        marks->cert.problem = std::move(problem);
        return;
    }
    log_line(fmt::format("{}: a refused certificate for another address than the page's (a subresource)", service_id));
}

void on_navigation_completed(const LoadFailureContext& context, platform::WebView& sender,
                             const platform::NavigationCompletedEvent& event)
{
    App& app = *context.app;
    const std::string& id = context.service_id;
    auto& marks = *context.marks;
    // The error page's own completion stops here; otherwise its success would reach
    // note_page_ready and wipe the failure it reports. Id 0 is excluded because a cleared mark
    // holds 0 and would match an event without an id.
    if (event.navigation_id != 0 && event.navigation_id == marks.error_page.navigation_id) {
        marks.error_page = {};
        return;
    }
    // Taken out of the marks at once, so a later completion can't report the same certificate
    // again.
    auto problem = std::exchange(marks.cert.problem, std::nullopt);
    if (event.success || event.error_status == 14)
        problem.reset();
    if (event.success) {
        note_page_ready(app, id, context.generation);
        return;
    }
    // Status 14 ends here: nothing is counted, no page is shown and no try is planned.
    if (event.error_status == 14)
        return;

    auto& shared = app.shared();
    std::optional<ServiceRuntime> title_copy;
    {
        auto guard = shared.lock();
        auto* record = runtime_entry(shared.runtimes, id);
        if (record && record->sleep_generation == context.generation) {
            // A failed load must not leave its start time behind, or a later success would be
            // timed from it.
            record->loading_time.reset();
            if (event.error_status == 0 && event.http_status == 0) {
                std::string before = record->title;
                auto changed = apply_pending_title(*record, app.clock().monotonic());
                if (changed || record->title != before)
                    title_copy = *record;
            }
        }
    }
    if (title_copy) {
        emit_service_status(app, *title_copy);
        refresh_badges(app);
    }

    bool retrying = is_failed_view(app, id, context.generation);
    if (!failure_shows_page(event.error_status, event.http_status, problem.has_value(), retrying)) {
        log_line(fmt::format("{}: a load ended without success (status {}, HTTP {})", id, event.error_status,
                             event.http_status));
        // With an HTTP answer the load counts as ready although it failed, which also clears
        // earlier failures. Without one the record stays as it is.
        if (event.http_status != 0)
            note_page_ready(app, id, context.generation);
        return;
    }

    // The address the failed navigation started with: an engine may not name one for a page that never
    // committed (WebKitGTK answers none for a first load that failed).
    std::string address;
    if (problem) {
        address = problem->address;
    } else if (!marks.cert.navigating_address.empty() && !is_blank_start(marks.cert.navigating_address)) {
        address = marks.cert.navigating_address;
    } else if (auto current = sender.url()) {
        address = *current;
    }
    std::string problem_text = problem ? std::string(BAD_CERTIFICATE) : fmt::format("status {}", event.error_status);
    // Planned before the address is checked below, so a failure with an address that gets no error
    // page is still counted.
    std::string when = plan_retry(app, id, context.generation, address, problem_text);
    // This answer means a repeat within the burst time, so the page and the try of the first
    // failure are left to stand.
    if (when == WHEN_SOON)
        return;
    auto parsed = parse_url(address);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https"))
        return;
    std::string reason = problem ? std::string(CERTIFICATE_REASON) : failure_summary(event.error_status);
    std::string html = error_page_html(address, reason, when, problem,
                                       trust_help_id(app.system().platform_facts().platform));
    // Set before the call, so the mark is already there when the start of the load is reported. It
    // is taken back if the load can't begin.
    marks.error_page = {true, 0};
    if (!sender.load_alternate_html(html, address))
        marks.error_page = {};
}

void note_page_ready(App& app, const std::string& service_id, std::uint32_t generation)
{
    auto& shared = app.shared();
    std::optional<std::string> timing;
    std::optional<ServiceRuntime> copy;
    {
        auto guard = shared.lock();
        bool active = shared.state.active_service && *shared.state.active_service == service_id;
        auto* record = runtime_entry(shared.runtimes, service_id);
        if (!record || record->sleep_generation != generation)
            return;
        // The start time is used up here, so a second completion of the same load logs no second
        // timing.
        auto started = std::exchange(record->loading_time, std::nullopt);
        if (record->failed_loads == 0 && started) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(app.clock().monotonic() - *started);
            // loaded_once is read before it is set below: the first timed load says "first load",
            // later ones "wake". A load that follows failures isn't timed.
            timing = fmt::format("ready in {} ms ({}{})", ms.count(), record->loaded_once ? "wake" : "first load",
                                 active ? "" : ", in the background");
            record->loaded_once = true;
        }
        bool was_failed = record->failed_loads > 0;
        record->retry_pending = false;
        record->failed_loads = 0;
        // A page that loads has no certificate problem left to show.
        record->failed_cert = false;
        // Copied after the reset, so the status sent shows the service as recovered. A load with
        // no failure before it sends none.
        if (was_failed)
            copy = *record;
    }
    if (timing)
        log_line(service_id + ": " + *timing);
    if (copy)
        emit_service_status(app, *copy);
}

std::string plan_retry(App& app, const std::string& service_id, std::uint32_t generation, std::string_view address,
                       std::string_view problem)
{
    // The kind of failure is told by this text alone, so callers must pass BAD_CERTIFICATE itself
    // for a certificate.
    const bool certificate = problem == BAD_CERTIFICATE;
    auto& shared = app.shared();
    Plan plan;
    {
        auto guard = shared.lock();
        const Service* service = find_service(shared.state.services, service_id);
        plan.is_private = service && service->is_private;
        auto* record = runtime_entry(shared.runtimes, service_id);
        if (record && record->sleep_generation == generation) {
            plan.found = true;
            auto now = app.clock().monotonic();
            // With a try pending, a failure at 100 s makes one at 101.5 s part of the burst, while
            // one at 102 s is counted anew. A time earlier than the stored one is also treated as
            // a burst.
            if (record->retry_pending && record->failure_time &&
                (now < *record->failure_time || now - *record->failure_time < FAILURE_BURST)) {
                plan.burst = true;
            } else {
                std::uint32_t previous = record->failed_loads;
                // After more than 600 s the count starts over at 1, and so does the delay at 5 s;
                // at exactly 600 s it still goes on.
                if (record->failure_time && now - *record->failure_time > FAILURES_FORGOTTEN)
                    previous = 0;
                // Compared before failed_cert is overwritten below.
                bool cert_changed = record->failed_cert != certificate;
                record->failure_time = now;
                record->retry_pending = true;
                record->failed_address = std::string(address);
                record->failed_cert = certificate;
                record->failed_loads = previous + 1;
                plan.count = record->failed_loads;
                std::string before = record->title;
                bool title_changed = apply_pending_title(*record, now).has_value() || record->title != before;
                bool visited = shared.visited_id && *shared.visited_id == service_id;
                // A changed title is always sent. Otherwise a status goes out for a first failure
                // or a switch between certificate and other trouble, but not for the visited
                // service. A third failure of the same kind sends nothing.
                plan.send = title_changed || !((previous > 0 && !cert_changed) || visited);
                bool active = shared.state.active_service && *shared.state.active_service == service_id;
                bool keep_awake = service && service->keep_awake;
                // A service in the background that isn't kept awake still gets a timed try after
                // its 8th failure, but not after its 9th.
                plan.keep_trying = active || keep_awake || plan.count <= BACKGROUND_TRIES;
                if (plan.send)
                    plan.copy = *record;
            }
        }
    }
    if (plan.burst)
        return std::string(WHEN_SOON);
    if (!plan.found)
        return {};
    if (plan.copy) {
        emit_service_status(app, *plan.copy);
        refresh_badges(app);
    }
    // For a private service the log names no cause.
    std::string what = plan.is_private ? std::string("private") : std::string(problem);
    // Returns before schedule_retry, so no timed try follows a refused certificate. The empty
    // answer leaves the error page without a sentence about the next one.
    if (certificate) {
        log_line(fmt::format("{} couldn't load ({}); not tried again until the certificate is trusted or Try again now",
                             service_id, what));
        return {};
    }
    if (!plan.keep_trying) {
        log_line(fmt::format("{} couldn't load ({}); next try when back online", service_id, what));
        return std::string(WHEN_ONLINE);
    }
    auto delay = retry_delay_seconds(plan.count);
    log_line(fmt::format("{} couldn't load ({}); trying again in {} s", service_id, what, delay));
    (void)schedule_retry(app, service_id, generation, plan.count, delay);
    return fmt::format("Ombrix tries again in {} s.", delay);
}

bool schedule_retry(App& app, const std::string& service_id, std::uint32_t generation, std::uint32_t count,
                    std::uint32_t delay_seconds)
{
    // The id and numbers are copied into the thread, while app is held by reference and has to
    // outlive the wait. The delay is passed on to delayed_retry, so the caller isn't held up.
    auto started = start_background_thread("", [&app, service_id, generation, count, delay_seconds] {
        delayed_retry(app, service_id, generation, count, std::chrono::seconds(delay_seconds));
    });
    if (!started)
        log_line(fmt::format("{}: no thread for the next try ({})", service_id, started.error()));
    return started.has_value();
}

} // namespace ombrix
