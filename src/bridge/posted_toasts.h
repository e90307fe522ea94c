#pragma once

// The toasts this process posted: numbered from one process-wide counter, tagged per page, remembered so
// that their clicks can be traced back and their service's toasts taken back.

#include "bridge/toast_document.h"
#include "platform/clock.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombrix {

class App;
struct ServiceRuntime;

// What a click on a toast leads to.
struct ClickContext {
    std::string service_id;
    std::optional<std::uint32_t> page_number;
    // A service-worker notification's data, as JSON text.
    std::optional<std::string> data;
    // The expiry of the live code the toast's copy button stands for, and that code.
    std::optional<platform::Clock::Instant> code_expiry;
    std::string code;
};

struct PostedToast {
    // The toast number, or NO_SERVICE_KEY for the application's own toasts.
    std::int64_t key = 0;
    std::string tag;
    ClickContext click;
};

inline constexpr std::int64_t NO_SERVICE_KEY = -1;
inline constexpr std::size_t POSTED_TOAST_LIMIT = 200;
inline constexpr std::size_t SERVICE_TOAST_LIMIT = 50;

// Oldest first, at most POSTED_TOAST_LIMIT; a dropped toast stays on screen but its clicks lead nowhere.
// Its own lock, never taken while the state lock is held.
class PostedToasts {
public:
    void remember(PostedToast toast);
    void forget_key(std::int64_t key);
    // Forgets the toasts whose numbers are listed.
    void forget_numbers(const std::vector<std::uint32_t>& numbers);
    void forget_all();
    std::optional<PostedToast> find_tag(const std::string& tag) const;
    std::vector<std::int64_t> keys() const;

private:
    mutable std::mutex m_mutex;
    std::deque<PostedToast> m_toasts;
};

// The process's registry.
PostedToasts& posted_toasts();

// The next number of the process-wide toast counter; the first is 1.
std::uint32_t next_toast_number();

// With the state lock held: the number a toast of this page tag is shown under (the earlier toast's, which
// it then replaces) and whether it replaces one.
std::pair<std::uint32_t, bool> note_toast_tag(ServiceRuntime& runtime, const std::string& tag, std::uint32_t number,
                                              std::optional<std::uint32_t> page_number);
// With the state lock held: the service posted this toast (kept once, the latest 50).
void note_toast_number(ServiceRuntime& runtime, std::uint32_t number);

// Shows the toast under its number, grouped by service, replacing the earlier toast of the number when
// `replace`; logs "toast failed: …" when the system refuses it. Any thread but never with the state lock.
void post_toast(App& app, const ToastDescription& toast, std::uint32_t number, bool replace,
                const std::string& service_id, ClickContext click);

// A click the system reported for the toast with this tag (main thread).
void on_toast_click(App& app, const std::string& tag, const std::string& argument);

enum class ToastArgument { service, copy_code, other };
struct ParsedToastArgument {
    ToastArgument kind = ToastArgument::other;
    std::string service_id;
};
// "svc=<id>" (the header), "copy-code" (the button), anything else (the toast itself).
ParsedToastArgument parse_toast_arguments(std::string_view text);

// Removes the application's toasts: the whole history, or one group per service id for a fallback
// identity.
void clear_app_toasts(App& app, const std::vector<std::string>& service_ids);
// The toasts of a service, with the page notification ids taken from its record.
void clear_service_toasts(App& app, const std::string& service_id, std::vector<std::uint32_t> notification_ids);
void register_notification_action_handler(App& app);
// The posted-toast registry: drops the toasts remembered under `key`, and remembers one (at most 200).
void forget_posted_toasts(int key);
void remember_posted_toast(int key, const std::string& tag);

} // namespace ombrix
