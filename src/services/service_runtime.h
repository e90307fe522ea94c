#pragma once

// `ServiceRuntime`: the live record of one service's view, kept beside the persisted `Service` under the
// state lock. Nothing of it is saved. This header is data only, so that the shell can hold the records in
// `Shared` without linking the service-view area.

#include "platform/clock.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ombrix {

// No view and none being built; a view being built or loading; a view that finished a load or settled.
enum class ViewState : std::uint8_t { hibernated = 0, loading = 1, ready = 2 };

// Where the page is when it has left its service's own site.
struct Away {
    std::string host; // cut to 32 characters around its registrable domain
    std::string full; // the whole host, or "a page with no address"
    bool http = false;
    bool operator==(const Away&) const = default;
};

struct FrameReport {
    platform::Clock::Instant last_capture;
    std::optional<platform::Clock::Instant> sharing_since;
};

struct ForeignNotifyWindow {
    std::optional<platform::Clock::Instant> start;
    std::uint8_t count = 0;
};

// A page notification held back by the toast pacing; the page bridge fills in what it holds.
struct HeldNotification {
    std::string title;
    std::string body;
    std::optional<std::string> host;
    std::optional<std::string> data;
    std::optional<std::uint32_t> page_number;
    bool from_page = true;
    bool silent = false;
    std::optional<std::string> tag;
};

struct LiveNotification {
    std::optional<std::string> tag;
    std::uint32_t toast_number = 0;
    std::vector<std::uint32_t> page_numbers;
};

struct PreviousTitle {
    std::string title;
    platform::Clock::Instant changed;
    std::uint32_t title_count = 0;
};

// What the page's navigation toolbar was last told of its history.
struct PillPushed {
    bool can_back = false;
    bool can_forward = false;
    bool operator==(const PillPushed&) const = default;
};

// The toolbar's actions, each paced on its own slot: hello; home and downloads; browser.
enum class PillSlot : std::uint8_t { hello = 0, home = 1, browser = 2 };

struct DownloadWindow {
    platform::Clock::Instant start;
    std::uint32_t count = 0;
};

// Per asking view: three optional answers and three dismissed marks, one of each per ask kind (camera or
// microphone, screen, location).
struct HostAnswers {
    std::optional<std::string> media;
    std::optional<std::string> screen;
    std::optional<std::string> location;
    bool media_dismissed = false;
    bool screen_dismissed = false;
    bool location_dismissed = false;
};

// The fields in their fixed order; "time" is a point of the monotonic clock.
struct ServiceRuntime {
    using Instant = platform::Clock::Instant;

    ServiceRuntime() = default;
    ServiceRuntime(std::string service_id, Instant now)
        : id(std::move(service_id)), last_use_time(now), asleep_since_time(now)
    {
    }

    std::string id;
    ViewState status = ViewState::hibernated;
    std::uint32_t unread = 0;
    bool attention = false;
    std::string title;
    std::optional<std::string> favicon; // a PNG data address
    bool audio = false;
    bool capturing = false;
    bool sharing = false;
    std::optional<Instant> draft_time;
    bool muted_by_all = false;
    std::map<std::uint32_t, Instant> draft_frames;
    bool capture_flag = false;
    bool screen_flag = false;
    bool capture_noted = false;
    // The notice that the mute or do-not-disturb key went to the page's call was given for this call.
    bool call_keys_noticed = false;
    bool sharing_noted = false;
    std::map<std::uint32_t, FrameReport> frame_reports;
    bool visit_crash_mark = false;
    bool shared_browser = false;
    std::string url;
    bool can_back = false;
    bool can_forward = false;
    std::optional<Away> away;
    bool crashed = false;
    bool unresponsive = false;
    bool warming = false;
    Instant last_use_time{};
    Instant asleep_since_time{};
    std::optional<Instant> toast_time;
    std::optional<Instant> silenced_time;
    ForeignNotifyWindow foreign_notify_window;
    std::optional<Instant> worker_notify_time;
    std::optional<HeldNotification> held_notification;
    std::deque<LiveNotification> live_notifications;
    std::deque<std::uint32_t> pending_notification_ids;
    std::optional<Instant> audio_changed_time;
    bool settled = false;
    bool devtools_allowed = false;
    bool devtools_opened = false;
    std::optional<Instant> loading_time;
    bool loaded_once = false;
    std::uint32_t sleep_generation = 0;
    std::uint8_t shown_state = 2; // 0 hidden, 1 shown on the stage, 2 unknown
    std::optional<Instant> background_time;
    std::optional<Instant> favicon_time;
    std::optional<Instant> address_emit_time;
    bool address_emit_pending = false;
    bool no_address_noted = false;
    std::optional<std::string> pending_address;
    bool retry_pending = false;
    std::string failed_address;
    std::vector<Instant> crash_times;
    bool failed_cert = false;
    std::uint32_t failed_loads = 0;
    std::optional<Instant> failure_time;
    std::uint32_t title_count = 0;
    std::optional<PreviousTitle> previous_title;
    std::optional<std::uint32_t> page_count;
    // The toolbar's one introduction was given to this record.
    bool hello = false;
    std::optional<PillPushed> pill_state_sent;
    std::array<std::optional<Instant>, 3> pill_action_times;
    // The page cannot hold the calls its service is for: the toolbar offers the browser.
    bool no_calls = false;
    std::optional<std::uint64_t> favicon_hash_sent;
    std::optional<Instant> status_time;
    bool status_pending = false;
    std::optional<Instant> shortcut_time;
    std::optional<DownloadWindow> download_window;
    std::optional<Instant> download_refusal_time;
    std::optional<Instant> download_limit_time;
    std::map<std::string, HostAnswers> host_answers;
    // The toolbar's "Blocked: …" notes given to this record, by kind.
    std::vector<std::string> notes_shown;

    // The service has a view, or one is being built.
    bool loaded() const { return status != ViewState::hibernated; }
};

// Service id → record, under the state lock.
using RuntimeMap = std::map<std::string, ServiceRuntime, std::less<>>;

} // namespace ombrix
