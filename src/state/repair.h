#pragma once

// Bringing a state read from state.json or a backup into the form every other part relies on. Repairs
// never fail: they drop, clear, reset or clamp, and each visible change writes one note to the log.

#include <cstdint>

namespace ombrix {

struct AppState;

inline constexpr std::uint64_t MAX_DND_AHEAD_MS = 604'800'000; // 7 days
inline constexpr std::size_t MAX_SAVED_DOWNLOADS = 50;
inline constexpr std::size_t MAX_UNFINISHED_DOWNLOADS = 200;

// The whole-state repair, in its fixed order: legacy keys, settings, the defaults revision, workspaces,
// the active workspace, services, service keys, download lists and workspace orders. `now_ms` is the
// wall clock in Unix milliseconds, which bounds a notification pause.
void repair_state(AppState& state, std::uint64_t now_ms);
void repair_state(AppState& state);

// The settings step alone, also run after the chrome replaces the settings and after the lock time changes.
void repair_settings(AppState& state, std::uint64_t now_ms);
void repair_settings(AppState& state);

// Rebuilds each non-empty workspace order: the members it held, in its order and once each, then the
// members it missed, in service-list order. An empty order stays empty.
void repair_workspace_order(AppState& state);

} // namespace ombrix
