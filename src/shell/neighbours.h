#pragma once

// What the shell calls in the areas built after it: one declaration each, in this one place. Each body is
// a stand-in marked TODO that does nothing it does not say; the owning area replaces it with the real
// operation under the same name.

#include "platform/webview.h"
#include "platform/window.h"
#include "shell/neighbour_records.h"
#include "shell/start_flags.h"
#include "state/app_state.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ombrix {

class App;
class Shared;

// --- app lock

// Asks once whether Windows Hello can verify the user and caches the answer (blocking; src/lock).
bool hello_availability(App& app);
// The user's session was locked: locks the app when the settings ask for it (src/lock).
void on_session_lock(App& app);

// --- service views

// Logs the start-up line and stores it as the log's start-up line.
void log_startup_line(App& app);
// Deletes the web-data stores of `pending_deletes` and the old sessions of `private_ids`.
void delete_pending_sessions(App& app, std::vector<std::string> pending_deletes, std::vector<std::string> private_ids);
void load_keep_awake_services(App& app, StartFlags flags, bool hidden);
void main_thread_watchdog(App& app);
void housekeeping_loop(App& app);
// Puts the right service view on the stage and lays the views out (src/services).
void show_active_service(App& app, bool flag);
// Brings "main" forward (src/services).
void raise_main_window(App& app);
// "main" gained the focus while visible: wakes and shows the active service.
void window_back(App& app);
// src/services.
void apply_caption_colour(App& app, bool focused);
// Gives the view's key events to the page keyboard handling first (src/bridge).
void add_accelerator_key_handler(platform::WebView& view, App& app);
// The shared web-data folder, and the folders inside it.
std::filesystem::path shared_data_dir(App& app);
std::filesystem::path sessions_dir(App& app);
std::filesystem::path private_sessions_dir(App& app);
// The total size of the files below `folder`, returned as soon as the sum exceeds `limit`; unreadable
// parts count as empty, links are neither followed nor counted (src/services).
std::uint64_t folder_size(const std::filesystem::path& folder, std::uint64_t limit);
// Removes the application's toasts: the whole history, or one group per service id for a fallback
// identity.
void clear_app_toasts(App& app, const std::vector<std::string>& service_ids);
// The favicons changed: icons.json is to be written again by the housekeeping thread.
void mark_icon_cache_dirty(App& app);
// The page reported an unsent draft less than 12 hours ago; and the service has a popup window open. Both
// with the state lock held (src/services).
bool has_recent_draft(App& app, const ServiceRuntime& runtime);
bool has_popup_window(App& app, const std::string& service_id);

// --- quit preparation (the steps the quit preparation calls)

// Answers every download still waiting for its save dialog as if no place was chosen, and discards it.
void finish_pending_save_choices(App& app);
// Removes the service from the state, lists its id in `pendingDeletes` and asks for a save; its view,
// downloads and data folders are left alone. The pages get the key map again when the service had a key.
void commit_removal_at_quit(App& app, const std::string& service_id);
// The task that removes a service completely (view, downloads, toasts, data stores); not awaited.
void spawn_remove_service_task(App& app, std::string service_id);

// --- downloads

void fail_unfinished_downloads(App& app, std::vector<SavedDownload> unfinished);

// --- page behaviour

void install_context_menu(platform::WebView& view);
// Takes the pending permission ask out of the state (under the state lock), or none.
std::optional<std::uint64_t> take_media_ask(Shared& shared);
void emit_media_end(App& app, std::uint64_t ask);

// --- notifications

void register_notification_action_handler(App& app);
// The posted-toast registry: drops the toasts remembered under `key`, and remembers one (at most 200).
void forget_posted_toasts(int key);
void remember_posted_toast(int key, const std::string& tag);

// --- updater

void set_updater_folder(App& app, std::filesystem::path folder);
std::optional<std::filesystem::path> update_file_path(App& app);
void seed_update_status(App& app, std::optional<std::uint64_t> last_ok_ms, std::optional<std::uint64_t> last_failed_ms);
void update_url_override(App& app);
void updater_timer(App& app);

struct PendingUpdate {
    std::string version;
    std::string url;
    std::string signature;
    // The manifest as received, and the public key that must verify the package.
    std::string manifest;
    std::string pubkey;
};

// The update slot and its lock.
struct UpdateSlot {
    std::mutex mutex;
    std::optional<PendingUpdate> update;
};
UpdateSlot& update_slot();
// The staged update may be installed as the program quits: `allowed` (no restart asked for), the system
// is not shutting down, this is the self-updating installer's build and its folder takes new files.
bool update_applies_on_quit(App& app, bool allowed);
// Set while an install on demand runs.
std::atomic<bool>& update_installing();
// Set just before the install on quit, which the exit event has prepared already.
std::atomic<bool>& update_installing_on_quit();
// Verifies the bytes and hands them to the installer, which ends the process; the error (the updater's
// own text) when it returns.
std::expected<void, std::string> verify_and_install(App& app, const PendingUpdate& update, const std::string& bytes);
// Installs the waiting update now; a started installer ends the process. The user's sentence otherwise.
std::expected<void, std::string> install_update_now(App& app);
bool update_install_running();

} // namespace ombrix
