#include "services/page_dialogs.h"

#include "base/clean_text.h"
#include "base/page_address.h"
#include "base/url.h"
#include "platform/dialogs.h"
#include "services/app_navigation.h"
#include "services/permissions.h"
#include "services/popup_gate.h"
#include "services/wake.h"
#include "shell/app.h"

#include <atomic>
#include <limits>
#include <optional>

namespace ombrix {

namespace {

using platform::ScriptDialogKind;

struct PendingDialog {
    platform::ScriptDialogReply reply;
    std::string view_label;
    std::uint64_t number = 0;
    // The box's number with the dialogs of the platform, once shown.
    std::uint64_t box = 0;
};

// Service views and popups share it: one page dialog at a time for the whole application. Main thread.
struct DialogSlot {
    std::optional<PendingDialog> pending;
    std::optional<platform::Clock::Instant> last_answered;
};

// Never destroyed, for the same reason as the engine's objects it may hold at the end of the process.
DialogSlot& dialog_slot()
{
    static auto* slot = new DialogSlot;
    return *slot;
}

std::atomic<std::uint64_t>& dialog_counter()
{
    static std::atomic<std::uint64_t> counter{0};
    return counter;
}

// At most MAX_DIALOG_CHARS characters shown, the "…" of a cut text among them.
std::string dialog_text(std::string_view message)
{
    std::string whole = clean_text(message, std::numeric_limits<std::size_t>::max());
    std::string cut = clean_text(message, MAX_DIALOG_CHARS);
    return cut == whole ? whole : clean_text(message, MAX_DIALOG_CHARS - 1);
}

bool can_show_dialog(App& app)
{
    auto& slot = dialog_slot();
    if (slot.pending) {
        if (auto view = app.system().webview(slot.pending->view_label); view && view->alive())
            return false;
        // Its page went with its view: letting go of the reply completes it; the box's late answer only
        // moves the time of the last answer.
        slot.pending.reset();
    }
    return !slot.last_answered || app.clock().monotonic() - *slot.last_answered >= DIALOG_PAUSE;
}

void show_dialog(const DialogContext& context, const platform::ScriptDialogRequest& request,
                 platform::ScriptDialogReply reply)
{
    App& app = *context.app;
    platform::MessageBoxRequest box;
    box.title = page_origin_label(parse_url(request.url));
    box.message = request.kind == ScriptDialogKind::beforeunload ? std::string(LEAVE_PAGE_TEXT)
                                                                 : dialog_text(request.message);
    box.cancel = request.kind != ScriptDialogKind::alert;
    if (app.system().window(context.parent_label))
        box.owner = context.parent_label;
    std::uint64_t n = dialog_counter().fetch_add(1);
    dialog_slot().pending = PendingDialog{std::move(reply), context.view_label, n, 0};
    (void)app.loop().post([&app, box = std::move(box), n] {
        auto* dialogs = app.system().dialogs();
        if (!dialogs) {
            finish_page_dialog(app, n, false);
            return;
        }
        std::uint64_t number = dialogs->show_message(box, [&app, n](platform::MessageBoxAnswer answer) {
            finish_page_dialog(app, n, answer && *answer);
        });
        auto& pending = dialog_slot().pending;
        if (pending && pending->number == n)
            pending->box = number;
    });
}

} // namespace

void on_script_dialog(const DialogContext& context, const platform::ScriptDialogRequest& request,
                      platform::ScriptDialogReply reply)
{
    App& app = *context.app;
    bool can_show = can_show_dialog(app);
    bool leave = request.kind == ScriptDialogKind::beforeunload;
    // A popup is judged by its own window; a service view by being the page on screen, or by the app
    // itself moving it.
    bool on_screen = false;
    bool app_navigation = false;
    if (context.popup) {
        on_screen = popup_window_shown(app, context.view_label);
        app_navigation = on_screen;
    } else {
        on_screen = main_window_on_screen(app) && is_active_service(app, context.service_id);
        app_navigation = is_app_navigation(app, context.service_id);
    }
    if (request.kind == ScriptDialogKind::prompt || !can_show) {
        if (leave && (on_screen || app_navigation))
            reply(true);
        return;
    }
    if (!on_screen) {
        if (leave && app_navigation && !context.popup)
            reply(true);
        return;
    }
    show_dialog(context, request, std::move(reply));
}

void finish_page_dialog(App& app, std::uint64_t number, bool accepted)
{
    auto& slot = dialog_slot();
    if (slot.pending && slot.pending->number == number) {
        auto done = std::move(*slot.pending);
        slot.pending.reset();
        done.reply(accepted);
    }
    slot.last_answered = app.clock().monotonic();
}

void dismiss_page_dialog(App& app)
{
    auto& slot = dialog_slot();
    if (!slot.pending)
        return;
    auto done = std::move(*slot.pending);
    slot.pending.reset();
    done.reply(false);
    slot.last_answered = app.clock().monotonic();
    if (auto* dialogs = app.system().dialogs(); dialogs && done.box)
        dialogs->close_message(done.box);
}

} // namespace ombrix
