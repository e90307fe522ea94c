#pragma once

// Rules for single stored values, shared by the repairs after loading and by the validators of new or
// changed records. The address rules (check_service_url, normalise_open_host, host_is_ip_address) and
// valid_service_id live in base, beside the URL parser.

#include "base/service_address.h"
#include "base/service_id.h"

#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

struct Brand;
struct Workspace;

inline constexpr std::string_view DEFAULT_COLOUR = "#7c5cff";
inline constexpr std::size_t MAX_SERVICE_NAME_CHARS = 80;
inline constexpr std::size_t MAX_WORKSPACE_NAME_CHARS = 40;
inline constexpr std::size_t MAX_LABEL_CHARS = 32;
inline constexpr std::size_t MAX_OPEN_HOSTS = 10;
inline constexpr std::size_t MAX_SPELL_LANGUAGES = 8;
inline constexpr std::size_t MAX_UNREAD_SELECTOR_BYTES = 200;
inline constexpr std::size_t MAX_BRAND_PATH_BYTES = 16'384;
inline constexpr std::size_t MAX_CUSTOM_CODE_BYTES = 65'536; // css and script each
inline constexpr std::size_t MIN_ICON_BYTES = 11;
inline constexpr std::size_t MAX_ICON_BYTES = 65'536;
inline constexpr std::size_t MAX_USER_AGENT_BYTES = 512;

// Exactly "#" and six hexadecimal digits in either case.
bool valid_hex_colour(std::string_view text);

// A colour by valid_hex_colour and 1 to 16,384 bytes of SVG path data (digits, space, ".", ",", "-" and
// the command letters MmLlHhVvCcSsQqTtAaZz plus eE for exponents).
bool valid_brand_path(const Brand& brand);

// At most 200 bytes, not blank, no control character and no "/*".
bool valid_unread_selector(std::string_view text);

// "en", "fil", "en_US": two or three letters a-z, optionally "_" and two letters A-Z.
bool valid_spell_language(std::string_view tag);

// Keeps the valid tags, each once, then the first 8; notes "dropped bad or repeated spelling languages"
// when that changed the list.
void repair_spell_languages(std::vector<std::string>& tags);

// A stored icon: a data:image/ address of 11 to 65,536 bytes.
bool valid_icon(std::string_view icon);

// One line of at most 512 printable ASCII characters.
bool valid_user_agent(std::string_view agent);

// The name made visible and cut to `max_chars`, or `fallback` when nothing visible is left. When that
// differs from the stored name it replaces it, with the note "repaired a {fallback in lower case} name".
void repair_name(std::string& name, std::size_t max_chars, std::string_view fallback);

// The label made visible and cut to 32 characters; none when nothing visible is left. No note.
void clean_label(std::optional<std::string>& label);

// The first of each repeated id kept, in order.
void drop_repeated_ids(std::vector<std::string>& ids);

bool string_set_contains(const std::set<std::string, std::less<>>& ids, std::string_view id);
bool workspace_id_free(std::span<const Workspace> workspaces, std::string_view id);

} // namespace ombrix
