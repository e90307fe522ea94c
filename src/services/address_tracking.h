#pragma once

// Where each service page is, where its history can go and whether it plays audio, as its view reports
// them: kept in the live record and sent to the chrome (`runtime`) and to the page's toolbar. A busy page's
// address changes are paced: the first at once, then at most one a second, the last one always delivered.

#include "platform/webview.h"
#include "services/status_sender.h"
#include "shell/shared.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

class App;

inline constexpr std::size_t MAX_ADDRESS_CHARS = 2048;
inline constexpr std::chrono::seconds ADDRESS_STATUS_SPACING{1};

// What the view says now; none keeps what the record holds.
struct AddressReport {
    std::optional<std::string> url; // as the engine gave it
    std::optional<bool> can_back;
    std::optional<bool> can_forward;
    std::optional<bool> audio;
};

// The outcome of one report, decided under the state lock.
struct AddressStep {
    std::optional<StatusChange> change; // to send now
    bool delayed = false;               // a delayed send is to be queued for a second from now
    bool log_no_address = false;        // the view's first report without an address
};

// Under the caller's hold of the state lock. Reports of another view generation than the record's change
// nothing.
AddressStep track_address(Shared& shared, std::string_view service_id, std::uint32_t generation,
                          const AddressReport& report, platform::Clock::Instant now);

// The paced send that a skipped address change left pending; runs on the timer thread.
void delayed_status_emit(App& app, const std::string& service_id, std::uint32_t generation);

// The page's address or history changed, or its audio started or stopped.
void on_address_changed(App& app, const std::string& service_id, std::uint32_t generation,
                        const platform::HistoryEvent& event);
void on_audio_changed(App& app, const std::string& service_id, std::uint32_t generation, bool playing);

} // namespace ombrix
