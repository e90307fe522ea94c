#include "state/settings_value.h"

#include "state/repair_notes.h"

#include <fmt/format.h>

namespace ombrix {

namespace {

// Lists and the key map hold entries that mean something on their own: a bad one is left out instead of
// costing the user every other entry of the key.
bool has_separable_entries(std::string_view key, const json::Value& value)
{
    if (key == "keyMap") {
        return value.is_object() && !value.empty();
    }
    return (key == "extensions" || key == "spellLanguages" || key == "extensionInstalls" || key == "disabledKeys") &&
           value.is_array() && !value.empty();
}

// The record with `key` set to `value`.
ReadResult<Settings> with_key(const Settings& s, const std::string& key, const json::Value& value)
{
    Settings out = s;
    if (auto read = read_settings_key(out, key, value); !read) {
        return std::unexpected(std::move(read.error()));
    }
    return out;
}

struct Entries {
    json::Value kept;
    std::vector<std::string> refused; // the reason for each entry left out
};

// The entries of a list or map value that the record accepts one by one.
Entries readable_entries(const Settings& s, const std::string& key, const json::Value& value)
{
    Entries out{value.is_array() ? json::Value::array() : json::Value::object(), {}};
    for (auto it = value.begin(); it != value.end(); ++it) {
        json::Value single = value.is_array() ? json::Value::array({*it}) : json::Value::object({{it.key(), *it}});
        auto read = with_key(s, key, single);
        if (!read) {
            out.refused.push_back(std::move(read.error()));
        } else if (value.is_array()) {
            out.kept.push_back(*it);
        } else {
            out.kept[it.key()] = *it;
        }
    }
    return out;
}

} // namespace

std::expected<json::Value, std::string> settings_to_value(const Settings& s)
{
    auto parsed = json::parse(settings_to_json(s));
    if (!parsed) {
        return std::unexpected(parsed.error().message());
    }
    return std::move(*parsed);
}

Settings patch_settings(const Settings& base, const json::Value& patch)
{
    if (!patch.is_object()) {
        note_repair("reset settings that weren't an object");
        return base;
    }
    Settings result = base;
    for (const auto& [key, value] : patch.items()) {
        // In place: a key that does not read leaves the record as it was.
        auto read = read_settings_key(result, key, value);
        if (read) {
            continue;
        }
        if (has_separable_entries(key, value)) {
            auto entries = readable_entries(result, key, value);
            if (!entries.kept.empty()) {
                if (auto again = with_key(result, key, entries.kept)) {
                    for (const auto& reason : entries.refused) {
                        note_skipped_entry(reason);
                    }
                    result = std::move(*again);
                    continue;
                }
            }
        }
        if (key == "lock" && !result.lock) {
            // A lock that cannot be read must not turn the app lock off. The value is kept as a verifier
            // that no password matches (a verifier ends in hexadecimal digits after a "$"; the text of a
            // number or a switch has no "$", that of a list or an object ends in "]" or "}"), so the app
            // starts locked and the stored value is written back rather than lost.
            result.lock = json::to_text(value);
            note_repair(fmt::format("kept a bad setting lock, so the app stays locked: {}",
                                    clean_json_error(read.error())));
            continue;
        }
        note_repair(fmt::format("reset a bad setting {}: {}", key, clean_json_error(read.error())));
    }
    return result;
}

bool string_set_contains(const std::unordered_set<std::string>& set, std::string_view text)
{
    return !set.empty() && set.contains(std::string(text));
}

std::optional<json::Value> clone_json_value_opt(const std::optional<json::Value>& value)
{
    return value;
}

} // namespace ombrix
