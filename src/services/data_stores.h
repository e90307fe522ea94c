#pragma once

// Deleting a service's web data and measuring it. A store that the engine still holds open cannot be
// deleted, also for a while after its view closed: every deletion here fails softly with a text, and the
// callers log it and try again later (within the run, and at the next launch).

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <filesystem>
#include <vector>

namespace ombrix {

class App;

inline constexpr std::string_view PROFILE_STILL_OPEN = "its profile is still open";
inline constexpr std::string_view OLD_SESSION_STILL_CLOSING = "The old session is still closing. Try again in a moment.";

inline constexpr int OLD_SESSION_ATTEMPTS = 30;
inline constexpr std::chrono::seconds OLD_SESSION_PAUSE{2};
inline constexpr int RESET_ATTEMPTS = 10;
inline constexpr std::chrono::milliseconds RESET_PAUSE{500};
inline constexpr int REMOVAL_RETRIES = 30;
inline constexpr std::chrono::seconds REMOVAL_RETRY_PAUSE{2};
// How long a deletion waits for the engine to answer the removal of a store before it counts as failed.
inline constexpr std::chrono::seconds STORE_REMOVAL_DEADLINE{30};

// Asks the engine on the main thread to delete the service's store in the shared web-data folder and waits
// for its answer. Not on the main thread; no lock held.
std::expected<void, std::string> remove_framework_store(App& app, std::string_view id);

// Deletes everything a non-private life of the service left (`sessions/<id>`, its store in the shared
// folder), and `private-sessions/<id>` unless the service still exists and is private. Succeeds only when
// the store's folder is gone afterwards. Nothing is logged; the caller reports.
std::expected<void, std::string> remove_data_store(App& app, const std::string& id);

// Thread body, after a service turned private: deletes its store and then its own folder, renamed aside
// first so that no build can open it meanwhile; stops as soon as the service is gone or no longer private.
void delete_old_session(App& app, const std::string& id);
// Starts delete_old_session on a thread of its own.
void start_delete_old_session(App& app, const std::string& id);

// Before a private service is stored as non-private: its earlier non-private data goes, so that it starts
// from empty web data. OLD_SESSION_STILL_CLOSING while something of it cannot be deleted yet.
std::expected<void, std::string> reset_data_store(App& app, const std::string& id);

// Thread body, after a removal whose deletion failed: tries again every 2 s, 30 times at most, and stops
// without deleting once a service with the id exists again.
void retry_remove_data_store(App& app, const std::string& id);

// Bytes of the service's data: its own folder, else its store in the shared folder; none for a private
// service. "bad service id {}" and "unknown service" for ids it cannot measure.
std::expected<std::optional<std::uint64_t>, std::string> service_data_size(App& app, const std::string& id);

// Deletes the web-data stores of `pending_deletes` and the old sessions of `private_ids`.
void delete_pending_sessions(App& app, std::vector<std::string> pending_deletes, std::vector<std::string> private_ids);
// The total size of the files below `folder`, returned as soon as the sum exceeds `limit`; unreadable
// parts count as empty, links are neither followed nor counted.
std::uint64_t folder_size(const std::filesystem::path& folder, std::uint64_t limit);

} // namespace ombrix
