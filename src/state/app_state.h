#pragma once

// The whole persisted state and its two texts: the compact one of state.json and get_state, and the pretty
// one of backups.

#include "base/json.h"
#include "state/saved_download.h"
#include "state/service.h"
#include "state/settings.h"
#include "state/value_read.h"
#include "state/workspace.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

inline constexpr std::uint32_t STATE_SCHEMA = 1;

// Members in the order they are written.
struct AppState {
    std::vector<Service> services;
    std::vector<Workspace> workspaces;
    Settings settings;
    std::optional<std::string> active_workspace;
    std::optional<std::string> active_service;
    // Ids of removed services whose web-data stores are still to be deleted.
    std::vector<std::string> pending_deletes;
    std::vector<SavedDownload> downloads;
    // Downloads that were running at the last save.
    std::vector<SavedDownload> unfinished;
    std::uint32_t unlock_fails = 0;
    std::optional<std::uint64_t> unlock_after; // Unix seconds
    std::optional<std::string> restored_from;
    std::optional<std::uint64_t> update_ok;     // Unix milliseconds
    std::optional<std::uint64_t> update_failed; // Unix milliseconds
    // Filled only in the copy that get_state hands the chrome; the stored record keeps them empty.
    std::string platform;
    bool codesigned = false;
    bool safe_mode = false;
    bool own_attention = false;
    bool appimage_note = false;
    bool appimage_told = false;
    bool appmenu_offer = false;
    bool appmenu_told = false;
    // The format number of the text that was read; the writers always put STATE_SCHEMA.
    std::uint32_t schema = 0;
    ExtraKeys extra;
    bool close_told = false;

    bool operator==(const AppState&) const = default;
};

// Top-level keys that are never kept among the extra keys: the six the writer fills for the chrome (so a
// saved text read back has them as unknown keys) and six of older versions.
inline constexpr std::array<std::string_view, 6> CHROME_ONLY_KEYS = {
    "platform", "codesigned", "safeMode", "ownAttention", "appimageNote", "appmenuOffer"};
inline constexpr std::array<std::string_view, 6> LEGACY_TOP_LEVEL_KEYS = {"mailUnlisted", "wayland", "sections",
                                                                          "order",        "todos",   "snippets"};

// Takes those twelve keys out of the extra keys; to be done before a record read back from a saved text is
// written again.
void remove_unkept_top_level_keys(ExtraKeys& extra);

// The writer of both texts: the keys, order and omissions are the same, the writer's style gives the
// whitespace. An extra key named like a chrome-only key is not written, so that no text holds a key twice.
// `more_unfinished` is written after the state's own unfinished downloads, as if the state held it too.
void ser_app_state(json::Writer& w, const AppState& state, std::span<const SavedDownload> more_unfinished = {});

// Appends the compact text to `out`.
void state_to_json(std::string& out, const AppState& state);
std::string state_json_compact(const AppState& state, std::span<const SavedDownload> more_unfinished = {});
void ser_app_state_pretty(const AppState& state, json::Writer& w);

// The copy a backup is made of: everything that belongs to one installation cleared (download history and
// leftovers, unlock counters, update times, one-time notice flags, the download folder, the app-lock
// verifier, and every extension).
AppState backup_copy(const AppState& state);
// The pretty text, two spaces per level, of backup_copy(state). Applies no size limit.
std::string backup_json(const AppState& state);

} // namespace ombrix
