#pragma once

// `RuntimeStatus`: one service's live status as the chrome reads it (the `runtime` event and get_runtime).

#include "services/service_runtime.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ombrix {

inline constexpr std::string_view VIEW_STATE_TEXTS[] = {"hibernated", "loading", "ready"};

std::string_view view_state_text(ViewState state);

// The keys in their fixed order; `favicon` only when asked for (null when the record has none), `failedCert`
// only when set.
std::string runtime_status_json(const ServiceRuntime& record, bool include_favicon);

// The 64-bit mark of a favicon: SipHash-1-3 with both keys 0 over the presence as a little-endian 64-bit
// number (1 or 0) and, when present, the text followed by one 0xFF byte.
std::uint64_t favicon_hash(const std::optional<std::string>& favicon);

// Whether a status must carry `favicon`: none was sent before, or it changed since. Either way the new mark
// becomes the one sent.
bool favicon_changed(const std::optional<std::string>& favicon, std::optional<std::uint64_t>& favicon_hash_sent);

} // namespace ombrix
