#pragma once

// The save-as choice of a staged download: one dialog at a time, its answer applied to the waiting record,
// what a cancelled choice leaves thrown away, and the move of the finished file to the chosen place.

#include "shell/shared_records.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ombrix {

class App;
class Shared;

inline constexpr std::string_view MOVED_TO_DOWNLOADS_NOTICE =
    "Couldn\u2019t save the file where you chose, so it\u2019s in your Downloads folder.";
inline constexpr std::string_view NOT_MOVED_NOTICE = "Couldn\u2019t save the file where you chose.";
inline constexpr std::string_view NOT_MOVED_REASON = "Couldn\u2019t save it where you chose";

// Under the state lock: the next ask whose dialog may open now (none while one is open); asks whose
// download ended meanwhile are dropped on the way.
std::optional<SaveAsk> next_save_ask(Shared& shared);

// Opens the save dialog for the download on a thread of its own; its answer goes to
// ask_download_destination there.
void open_save_as_dialog(App& app, std::uint32_t id, const std::filesystem::path& place);

// The dialog's answer: none for Cancel.
void ask_download_destination(App& app, std::uint32_t id, std::optional<std::filesystem::path> chosen);

struct SaveChoice {
    std::string state;
    std::filesystem::path path;
    std::optional<std::filesystem::path> destination;
};
// Under the state lock: the answer applied to the waiting record; none when no record waits for it.
std::optional<SaveChoice> apply_save_choice(Shared& shared, std::uint32_t id,
                                            const std::optional<std::filesystem::path>& chosen);

// Moves the finished download on a thread of its own, or on this one while the application quits.
void spawn_download_move(App& app, std::uint32_t id, std::filesystem::path destination);
void move_download(App& app, std::uint32_t id, const std::filesystem::path& destination);

// Puts the file at `to`, replacing what is there. Never deletes what it did not make: across file systems
// the copy goes to a temporary sibling of `to`, is flushed and renamed over it; a failure removes only that
// copy. `from` is deleted once the file is in place.
bool move_file(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace ombrix
