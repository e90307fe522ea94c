#pragma once

// The native string table: every text the core shows outside the chrome (tray, toasts, context menu,
// file dialogs, load-failure page, navigation pill), looked up by id. English only; built into the
// program from resources/strings/native/en.json.

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace ombrix {

// A text that depends on a count: `one` for exactly 1 when present, `other` for every other count. Its
// "{n}" is replaced by the caller.
struct CountedText {
    std::string other;
    std::optional<std::string> one;

    bool operator==(const CountedText&) const = default;
};

using NativeEntry = std::variant<std::string, CountedText>;

struct NativeStringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using NativeStringTable = std::unordered_map<std::string, NativeEntry, NativeStringHash, std::equal_to<>>;

// Reads a table text: one object from id to entry, an entry being a string or an object with `other` (a
// string) and optionally `one` (a string or null). Any other entry makes the whole text unreadable.
std::expected<NativeStringTable, std::string> read_native_strings(std::string_view text);

// The entry of `id` in the built-in table, or none. The table is read once, on the first lookup from any
// thread; a built-in table that does not read stops the process.
const NativeEntry* native_entry(std::string_view id);

// A placeholder name (without braces) and the text that replaces it.
struct NamedValue {
    std::string_view name;
    std::string_view value;
};

// The text of a plain entry, with every "{name}" of `value` replaced when one is given. An unknown id,
// or one that names a counted entry, gives the id itself.
std::string tr(std::string_view id, std::optional<NamedValue> value = std::nullopt);

// tr() over a given table instead of the built-in one.
std::string tr_in(const NativeStringTable& table, std::string_view id, std::optional<NamedValue> value = std::nullopt);

} // namespace ombrix
