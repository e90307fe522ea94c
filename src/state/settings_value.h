#pragma once

// Settings as a JSON object value, and the key-by-key tolerant patch through which stored settings are
// read.

#include "base/json.h"
#include "state/settings.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace ombrix {

// The object the state file holds for the record: the same keys, values and omissions.
std::expected<json::Value, std::string> settings_to_value(const Settings& s);

// Applies the keys of `patch` onto `base` one at a time in ascending byte order, each judged against the
// record the keys before it left. A key the record reader refuses keeps its value and leaves the note
// "reset a bad setting {}: {}"; a patch that is not an object leaves "reset settings that weren't an
// object". Never fails.
//
// A `lock` that is neither text nor null on a base without a lock is kept as its JSON text, a verifier no
// password matches, with the note "kept a bad setting lock, so the app stays locked: {}": a damaged lock
// never unlocks the app.
//
// One bad entry of a list or of `keyMap` does not cost the whole key: the entries that read on their own
// are kept and each bad one is left out with "skipped a bad entry in state: {}".
Settings patch_settings(const Settings& base, const json::Value& patch);

bool string_set_contains(const std::unordered_set<std::string>& set, std::string_view text);

std::optional<json::Value> clone_json_value_opt(const std::optional<json::Value>& value);

} // namespace ombrix
