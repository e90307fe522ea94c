#pragma once

// Failed loads of a service's own view: counted per service, shown as the error page, tried again on a
// schedule that backs off and stops for services nobody looks at. Refused certificates are shown with their
// details and are not tried again by the schedule. A successful load clears it all and logs how long it took.

#include "platform/clock.h"
#include "platform/webview.h"
#include "services/error_page.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

class App;

inline constexpr std::chrono::seconds FAILURE_BURST{2};
inline constexpr std::chrono::seconds FAILURES_FORGOTTEN{600};
inline constexpr std::uint32_t BACKGROUND_TRIES = 8;
inline constexpr std::string_view BAD_CERTIFICATE = "a bad certificate";
inline constexpr std::string_view CERTIFICATE_REASON =
    "Its security certificate isn\u2019t valid, so someone could be listening in. Ombrix didn\u2019t open it.";
inline constexpr std::string_view WHEN_SOON = "Ombrix tries again soon.";
inline constexpr std::string_view WHEN_ONLINE = "Ombrix tries again when you\u2019re back online.";

// Set to {true, 0} just before the error page loads; the start of that load records its navigation id, and
// the completion with that id clears it.
struct ErrorPageMark {
    bool pending = false;
    std::uint64_t navigation_id = 0;
};

// The address the view's current navigation started with, and the certificate refused for it.
struct PendingCert {
    std::string navigating_address;
    std::optional<CertProblem> problem;
};

// What the handlers of one view share; it lives as long as the view and is touched on the main thread only.
struct LoadFailureMarks {
    ErrorPageMark error_page;
    PendingCert cert;
};

struct LoadFailureContext {
    App* app = nullptr;
    std::string service_id;
    std::uint32_t generation = 0;
    std::shared_ptr<LoadFailureMarks> marks;
};

// The sentence a failed load is explained with on the error page, by the engine's error status.
std::string failure_summary(int error_status);

// Seconds until the next try after the `count`th failure in a row: 5, doubling, at most 300.
std::uint32_t retry_delay_seconds(std::uint32_t count);

// Whether a failed navigation shows the error page: a status of the network or certificate set, a refused
// certificate of the page, or no answer at all while the status is unknown or a retry is under way.
bool failure_shows_page(int error_status, int http_status, bool cert_problem, bool retrying);

// Two addresses name the same page: parsed, without fragments; the raw texts when either does not parse.
bool same_page_address(std::string_view a, std::string_view b);

void note_navigation_start(LoadFailureMarks& marks, const platform::PageLoadEvent& event);
// Every certificate error is refused by the engine already; without a service's marks nothing else happens.
void on_certificate_error(LoadFailureMarks* marks, const std::string& service_id,
                          const platform::CertificateErrorEvent& event);
void on_navigation_completed(const LoadFailureContext& context, platform::WebView& sender,
                             const platform::NavigationCompletedEvent& event);
void note_page_ready(App& app, const std::string& service_id, std::uint32_t generation);

// Counts the failure and schedules the next try; answers the sentence of the error page that says when it
// comes (empty for a certificate, and when the view is gone).
std::string plan_retry(App& app, const std::string& service_id, std::uint32_t generation, std::string_view address,
                       std::string_view problem);

// Starts the thread of one scheduled try; false when no thread could be made (logged).
bool schedule_retry(App& app, const std::string& service_id, std::uint32_t generation, std::uint32_t count,
                    std::uint32_t delay_seconds);

} // namespace ombrix
