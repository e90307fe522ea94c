#pragma once

// The small commands of the shell that report on the computer: its memory and power (`get_memory`), the
// desktop-menu entry of another platform's build (`set_app_menu`), and the system's privacy blocks and
// spelling dictionaries, which this platform does not report (`os_privacy`, `spell_dictionaries`).

#include "base/json.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

class App;

inline constexpr std::string_view APP_MENU_REFUSAL = "Only the AppImage needs this.";

// `MemoryReport`: {"savingPower": the flag, "ram": the bytes or null}, compact.
std::string memory_report_json(bool saving_power, std::optional<std::uint64_t> ram);

// The on-battery flag as the housekeeping last read it (false before its first reading), read under the
// state lock, and the computer's physical memory. Blocking (the blocking pool); never fails.
std::string get_memory(App& app);

// Always an error: the argument reader's for a missing or mistyped `on`, else "Only the AppImage needs
// this.".
std::expected<std::string, std::string> set_app_menu(const json::Value& args);

// Both answer the empty array "[]", every time.
std::string os_privacy();
std::string spell_dictionaries();

} // namespace ombrix
