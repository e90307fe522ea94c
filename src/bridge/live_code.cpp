/*
 * Keeps at most one code in shared.live_code and decides anew at each hand-out whether it may
 * still be shown. note_one_time_code fills the slot, take_current_code reads or empties it, and
 * drop_expired_one_time_code clears it by time alone. The clipboard functions do not touch that
 * slot; they get the text as an argument.
 */
#include "bridge/live_code.h"

#include "base/json.h"
#include "base/log.h"
#include "bridge/one_time_code.h"
#include "platform/clipboard.h"
#include "shell/app.h"
#include "shell/native_strings.h"
#include "shell/shared.h"
#include "state/service.h"

#include <algorithm>

namespace ombrix {

bool showing_allowed(const Shared& shared, std::string_view service_id)
{
    if (shared.locked || !shared.state.settings.notification_previews)
        return false;
    const Service* service = find_service(shared.state.services, service_id);
    if (!service || service->is_private || service->hide_text)
        return false;
    // A share running in any service blocks the codes of all of them, not just its own.
    return std::none_of(shared.runtimes.begin(), shared.runtimes.end(),
                        [](const auto& entry) { return entry.second.sharing; });
}

std::optional<std::string> note_one_time_code(Shared& shared, const std::string& service_id, std::string_view title,
                                              std::string_view body, platform::Clock::Instant now)
{
    // Asked before the search, so a text that may not be shown is not even looked through.
    if (!showing_allowed(shared, service_id))
        return std::nullopt;
    auto code = find_one_time_code(title, body);
    if (code)
        shared.live_code = LiveCode{service_id, *code, now + LIVE_CODE_LIFETIME};
    return code;
}

std::optional<OneTimeCode> take_current_code(Shared& shared, bool take, const std::optional<CodeExpectation>& expected,
                                             platform::Clock::Instant now)
{
    if (!shared.live_code)
        return std::nullopt;
    const LiveCode& live = *shared.live_code;
    // Returns before the expiry is looked at, so a stale button leaves the slot alone even if the
    // code in it has run out.
    if (expected && (expected->service_id != live.service_id || expected->expiry != live.expiry ||
                     expected->code != live.code))
        return std::nullopt;
    const Service* service = find_service(shared.state.services, live.service_id);
    if (service && now < live.expiry && showing_allowed(shared, live.service_id)) {
        // Copied before the reset, which would leave `live` dangling.
        OneTimeCode answer{live.service_id, service->name, live.code};
        if (take)
            shared.live_code.reset();
        return answer;
    }
    // Also reached when only peeking: once showing was forbidden at a call, the code does not come
    // back after the ban is lifted.
    shared.live_code.reset();
    return std::nullopt;
}

void drop_expired_one_time_code(Shared& shared, platform::Clock::Instant now)
{
    if (shared.live_code && shared.live_code->expiry <= now)
        shared.live_code.reset();
}

std::string one_time_code_json(const OneTimeCode& code)
{
    std::string out = "{\"serviceId\":";
    // Adds the quotes and escapes itself, which is why the literals around it have none.
    json::write_string(out, code.service_id);
    out += ",\"serviceName\":";
    json::write_string(out, code.service_name);
    out += ",\"code\":";
    json::write_string(out, code.code);
    out += '}';
    return out;
}

bool write_clipboard_private(App& app, std::string_view text)
{
    auto main = app.system().window(MAIN_WINDOW_LABEL);
    auto* clipboard = app.system().clipboard();
    if (!main || !main->alive() || !clipboard)
        return false;
    return clipboard->write_private(*main, text);
}

void copy_code_from_toast(App& app, const std::string& code)
{
    if (write_clipboard_private(app, code))
        return;
    // Neither this line nor the notice carries the code.
    log_line("toast button: clipboard not written");
    app.post_notice(tr("codeCopyFailed"));
}

} // namespace ombrix
