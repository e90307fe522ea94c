/*
 * Parses the built-in string table once and answers lookups from it. Parsing has two stages: a
 * callback watches the raw members for what the finished object can no longer show, then each
 * value is turned into a plain or counted entry. The first failure discards the whole table. The
 * lookups share one table that does not change after loading, so they need no lock.
 */
#include "shell/native_strings.h"

#include "base/text.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace ombrix {

namespace embedded {
std::string_view native_strings_json(); // generated from resources/strings/native/en.json at build time
} // namespace embedded

namespace {

using nlohmann::json;

constexpr int MAX_DEPTH = 128;
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr const char* BAD_ENTRY = "data did not match any variant of untagged enum Entry";

// Thrown by the parse callback to stop at once with a message of our own; it is not a
// `json::exception`, so it has its own catch.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Gives none for a wrong form. A null `one` counts as absent, and members other than `one` and
// `other` are ignored.
std::optional<NativeEntry> read_entry(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (!value.is_object()) return std::nullopt;
    auto other = value.find("other");
    if (other == value.end() || !other->is_string()) return std::nullopt;
    CountedText counted{other->get<std::string>(), std::nullopt};
    if (auto one = value.find("one"); one != value.end() && !one->is_null()) {
        if (!one->is_string()) return std::nullopt;
        counted.one = one->get<std::string>();
    }
    return counted;
}

const NativeStringTable& table() {
    // A function-local static is initialized by one thread while others wait, and entries stay at
    // their address afterwards, so pointers from native_entry() remain valid.
    static const NativeStringTable loaded = [] {
        auto read = read_native_strings(embedded::native_strings_json());
        if (!read) {
            std::fprintf(stderr, "Ombrix: the built-in strings/native/en.json does not read: %s\n", read.error().c_str());
            std::abort();
        }
        return std::move(*read);
    }();
    return loaded;
}

} // namespace

std::expected<NativeStringTable, std::string> read_native_strings(std::string_view text) {
    // The parser would skip a byte order mark silently, so it is refused before parsing.
    if (text.starts_with(BYTE_ORDER_MARK)) return std::unexpected("expected value at line 1 column 1");
    // A counted entry that repeats `one` or `other` is refused like any entry of the wrong form, so the
    // repeats are caught while parsing (the parsed object keeps only one of them).
    bool repeated = false;
    std::vector<std::string> members;
    auto callback = [&](int depth, json::parse_event_t event, json& parsed) {
        // The depth counts the enclosing containers: 0 for the root's start, 1 for the start of an
        // entry's object, 2 for the keys in it.
        if (depth > MAX_DEPTH) throw Refused("recursion limit exceeded");
        // Each entry starts a fresh list, so `other` in two different entries is no repeat.
        if (event == json::parse_event_t::object_start && depth == 1) members.clear();
        if (event == json::parse_event_t::key && depth == 2) {
            const auto& key = parsed.get_ref<const std::string&>();
            if (key == "one" || key == "other") {
                for (const auto& m : members) repeated = repeated || m == key;
                members.push_back(key);
            }
        }
        if (event == json::parse_event_t::value && parsed.is_number_float() && !std::isfinite(parsed.get<double>()))
            throw Refused("number out of range");
        return true;
    };
    json root;
    try {
        root = json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/true);
    } catch (const Refused& e) {
        return std::unexpected(e.what());
    } catch (const json::exception& e) {
        return std::unexpected(e.what());
    }
    if (!root.is_object()) return std::unexpected("invalid type: expected a map");
    // Checked after parsing, so a syntax error is reported first. The flag stays set even if a
    // later entry with the same id replaces the repeated one.
    if (repeated) return std::unexpected(BAD_ENTRY);
    NativeStringTable out;
    out.reserve(root.size());
    for (auto& [id, value] : root.items()) {
        auto entry = read_entry(value);
        if (!entry) return std::unexpected(BAD_ENTRY);
        out.insert_or_assign(id, std::move(*entry));
    }
    return out;
}

const NativeEntry* native_entry(std::string_view id) {
    const auto& t = table();
    auto it = t.find(id);
    return it == t.end() ? nullptr : &it->second;
}

std::string tr(std::string_view id, std::optional<NamedValue> value) { return tr_in(table(), id, value); }

std::string tr_in(const NativeStringTable& table, std::string_view id, std::optional<NamedValue> value) {
    auto it = table.find(id);
    // An unknown id and a counted entry both end as a null pointer here, and so both give the id
    // back.
    const std::string* text = it == table.end() ? nullptr : std::get_if<std::string>(&it->second);
    if (!text) return std::string(id);
    if (!value) return *text;
    // The braces are part of the searched text, so the name `x` matches "{x}" but not "{xx}".
    return replace_all(*text, "{" + std::string(value->name) + "}", value->value);
}

} // namespace ombrix
