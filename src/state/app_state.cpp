#include "state/app_state.h"

#include "state/field_writers.h"

#include <algorithm>

namespace ombrix {

namespace {

bool is_chrome_only_key(std::string_view key)
{
    return std::find(CHROME_ONLY_KEYS.begin(), CHROME_ONLY_KEYS.end(), key) != CHROME_ONLY_KEYS.end();
}

} // namespace

void remove_unkept_top_level_keys(ExtraKeys& extra)
{
    std::erase_if(extra, [](const auto& entry) {
        return is_chrome_only_key(entry.first) ||
               std::find(LEGACY_TOP_LEVEL_KEYS.begin(), LEGACY_TOP_LEVEL_KEYS.end(), entry.first) !=
                   LEGACY_TOP_LEVEL_KEYS.end();
    });
}

void ser_app_state(json::Writer& w, const AppState& st, std::span<const SavedDownload> more_unfinished)
{
    w.begin_object();
    w.key("services");
    w.begin_array();
    for (const auto& s : st.services) {
        ser_service(w, s);
    }
    w.end_array();
    w.key("workspaces");
    w.begin_array();
    for (const auto& ws : st.workspaces) {
        ser_workspace(w, ws);
    }
    w.end_array();
    w.key("settings");
    ser_settings(w, st.settings);
    ser_opt_string_field(w, "activeWorkspace", st.active_workspace);
    ser_opt_string_field(w, "activeService", st.active_service);
    ser_string_list_field(w, "pendingDeletes", st.pending_deletes);
    ser_saved_downloads_field(w, "downloads", st.downloads);
    if (!st.unfinished.empty() || !more_unfinished.empty()) {
        ser_saved_downloads_field(w, "unfinished", st.unfinished, more_unfinished);
    }
    w.field("unlockFails", st.unlock_fails);
    ser_opt_u64_field(w, "unlockAfter", st.unlock_after);
    ser_opt_string_field(w, "restoredFrom", st.restored_from);
    if (st.update_ok) {
        w.field("updateOk", *st.update_ok);
    }
    if (st.update_failed) {
        w.field("updateFailed", *st.update_failed);
    }
    w.field("platform", st.platform);
    w.field("codesigned", st.codesigned);
    w.field("safeMode", st.safe_mode);
    w.field("ownAttention", st.own_attention);
    w.field("appimageNote", st.appimage_note);
    if (st.appimage_told) {
        w.field("appimageTold", true);
    }
    w.field("appmenuOffer", st.appmenu_offer);
    if (st.appmenu_told) {
        w.field("appmenuTold", true);
    }
    w.field("schema", STATE_SCHEMA);
    for (const auto& [key, value] : st.extra) {
        if (!is_chrome_only_key(key)) {
            w.key(key);
            w.value(value);
        }
    }
    if (st.close_told) {
        w.field("closeTold", true);
    }
    w.end_object();
}

void state_to_json(std::string& out, const AppState& state)
{
    json::Writer w(out, json::Style::compact);
    ser_app_state(w, state);
}

std::string state_json_compact(const AppState& state, std::span<const SavedDownload> more_unfinished)
{
    std::string out;
    // More than a service usually takes in the text, so that a large state is not copied as the text grows;
    // room never written to is never touched.
    out.reserve(1024 + state.services.size() * 1024);
    json::Writer w(out, json::Style::compact);
    ser_app_state(w, state, more_unfinished);
    return out;
}

void ser_app_state_pretty(const AppState& state, json::Writer& w)
{
    ser_app_state(w, state);
}

AppState backup_copy(const AppState& state)
{
    AppState copy = state;
    copy.pending_deletes.clear();
    copy.downloads.clear();
    copy.unfinished.clear();
    copy.unlock_fails = 0;
    copy.unlock_after.reset();
    copy.restored_from.reset();
    copy.update_ok.reset();
    copy.update_failed.reset();
    copy.appimage_told = false;
    copy.appmenu_told = false;
    copy.close_told = false;
    copy.settings.download_dir.reset();
    copy.settings.lock.reset();
    copy.settings.extensions_on = false;
    copy.settings.extensions.clear();
    copy.settings.extension_installs.clear();
    for (auto& s : copy.services) {
        s.extensions.clear();
    }
    return copy;
}

std::string backup_json(const AppState& state)
{
    std::string out;
    out.reserve(128);
    json::Writer w(out, json::Style::pretty, 0);
    ser_app_state_pretty(backup_copy(state), w);
    return out;
}

} // namespace ombrix
