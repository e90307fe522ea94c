/*
 * Turns a backup text into a repaired state, or into the sentence that refuses it.
 * parse_backup_with_settings does the work: it parses, sets the raw settings and services aside,
 * repairs the state and then checks its size. parse_backup calls it and passes on just the state
 * or the error.
 */
#include "state/parse_backup.h"

#include "base/json.h"
#include "state/import_limits.h"
#include "state/read_app_state.h"
#include "state/repair.h"
#include "state/repair_notes.h"

#include <fmt/format.h>

namespace ombrix {

std::expected<AppState, std::string> parse_backup(std::string_view text, std::uint64_t now_ms)
{
    auto parsed = parse_backup_with_settings(text, now_ms);
    if (!parsed)
        return std::unexpected(std::move(parsed.error()));
    return std::move(parsed->state);
}

std::expected<ParsedBackup, std::string> parse_backup_with_settings(std::string_view text, std::uint64_t now_ms)
{
    constexpr std::string_view NOT_A_BACKUP = "That isn’t a Ombrix backup";
    auto value = json::parse(text);
    if (!value || !value->is_object())
        return std::unexpected(std::string(NOT_A_BACKUP));
    std::optional<json::Value> settings;
    // Copied rather than moved, because app_state_from_value still has to read the settings from
    // the same value.
    if (auto it = value->find("settings"); it != value->end() && it->is_object())
        settings = *it;
    auto state = app_state_from_value(*value);
    if (!state)
        return std::unexpected(std::string(NOT_A_BACKUP));
    json::Value services;
    // The list can be moved out now that the state has been read; moving it earlier would empty
    // what app_state_from_value reads.
    if (auto it = value->find("services"); it != value->end() && it->is_array())
        services = std::move(*it);
    repair_state(*state, now_ms);
    // Cleared before the checks below, so a refused backup leaves no mark either.
    clear_repair_mark();
    // Judged after the repair, on what is left rather than on the raw lists.
    if (state->services.empty() && state->workspaces.empty())
        return std::unexpected(std::string("That backup has no services or workspaces"));
    if (state->services.size() > MAX_SERVICES || state->workspaces.size() > MAX_WORKSPACES)
        return std::unexpected(fmt::format("That backup is larger than Ombrix supports ({} services, {} workspaces)",
                                           MAX_SERVICES, MAX_WORKSPACES));
    return ParsedBackup{std::move(*state), std::move(settings), std::move(services)};
}

} // namespace ombrix
