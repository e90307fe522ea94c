/*
 * Turns one page notification into a posted toast in two stages. Under the state lock it checks
 * that the service exists, settles the toast number and decides on the copy button; with the lock
 * released it looks for the icon file and hands over to post_toast, which must not run under that
 * lock. The live code is only compared here, so it has to be in the shared state beforehand.
 */
#include "bridge/page_toast.h"

#include "bridge/notify_icon.h"
#include "bridge/one_time_code.h"
#include "bridge/posted_toasts.h"
#include "shell/app.h"
#include "shell/native_strings.h"
#include "shell/shared.h"
#include "state/service.h"

#include <system_error>

namespace ombrix {

void post_page_toast(App& app, const PageToast& toast)
{
    auto code = find_one_time_code(toast.raw_title, toast.raw_body);
    ToastDescription description{.title = toast.title, .body = toast.body, .silent = toast.silent};
    ClickContext click{toast.service_id, toast.page_number, toast.data, std::nullopt, {}};
    std::uint32_t number = 0;
    bool replace = false;
    bool is_private = false;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        const Service* service = find_service(shared.state.services, toast.service_id);
        if (!service)
            return;
        is_private = service->is_private;
        if (toast.show_text)
            description.header = ToastDescription::Header{service->id, service->name};
        ServiceRuntime& runtime = shared.runtime(toast.service_id);
        number = next_toast_number();
        if (toast.tag)
            std::tie(number, replace) = note_toast_tag(runtime, *toast.tag, number, toast.page_number);
        // Comes after the tag lookup, so a replacing toast is noted under the number it really
        // uses.
        note_toast_number(runtime, number);
        const auto& live = shared.live_code;
        if (code && live && live->service_id == toast.service_id && live->code == *code) {
            description.actions.push_back({std::string(COPY_CODE_ARGUMENT), tr("notifCopyCode")});
            // Expiry and code travel with the click, so a later press can be matched against
            // exactly this code.
            click.code_expiry = live->expiry;
            click.code = live->code;
        }
    }
    if (!is_private) {
        if (auto icon = notify_icon_path(app, toast.service_id)) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(*icon, ec))
                description.icon_path = icon->string();
        }
    }
    post_toast(app, description, number, replace, toast.service_id, std::move(click));
}

} // namespace ombrix
