/*
 * Puts WebKit's permission requests and script dialogs to a handler and carries the answer back to
 * the engine's object. Each asking function wraps that object in a shared holder, and the reply
 * given to the handler keeps the holder alive, so the answer may come during the call or later. A
 * holder passes on the first answer alone, and its destructor answers no when none came, so a
 * dropped reply does not leave the page waiting.
 */
#include "platform/gtk/page_asks.h"

#include <memory>

namespace ombrix::platform::gtk {

namespace {

// The engine's request, answered once: refused when the last holder lets go unanswered.
class HeldPermission {
public:
    explicit HeldPermission(WebKitPermissionRequest* request)
        : m_request(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)))
    {
    }
    HeldPermission(const HeldPermission&) = delete;
    HeldPermission& operator=(const HeldPermission&) = delete;
    ~HeldPermission()
    {
        // Does nothing if an answer was given; it comes before the unref because denying still
        // uses the request.
        answer(false);
        g_object_unref(m_request);
    }
    void answer(bool allow)
    {
        if (m_answered)
            return;
        // Set before the engine is called, so a second answer made from inside that call is
        // ignored.
        m_answered = true;
        if (allow)
            webkit_permission_request_allow(m_request);
        else
            webkit_permission_request_deny(m_request);
    }
    bool answered() const { return m_answered; }

private:
    WebKitPermissionRequest* m_request;
    bool m_answered = false;
};

// The kinds of one request as they answer: each must allow.
struct PermissionParts {
    std::shared_ptr<HeldPermission> held;
    // Kinds still to be allowed. Camera with microphone starts at 2: the first allow leaves 1, the
    // second reaches 0 and allows the request.
    std::size_t waiting = 0;
    void part(bool allow)
    {
        if (!allow) {
            held->answer(false);
            return;
        }
        // The test for 0 keeps a surplus allow from wrapping the unsigned count. After a refusal
        // the count may still reach 0, but the holder ignores that answer.
        if (waiting > 0 && --waiting == 0)
            held->answer(true);
    }
};

// Borrows the dialog while the engine's signal runs and owns a reference only after keep().
class HeldDialog {
public:
    explicit HeldDialog(WebKitScriptDialog* dialog) : m_dialog(dialog) {}
    HeldDialog(const HeldDialog&) = delete;
    HeldDialog& operator=(const HeldDialog&) = delete;
    ~HeldDialog()
    {
        answer(false);
        if (m_kept)
            webkit_script_dialog_unref(m_dialog);
    }
    // Kept past the signal: the engine waits for webkit_script_dialog_close.
    void keep()
    {
        webkit_script_dialog_ref(m_dialog);
        m_kept = true;
    }
    void answer(bool accept)
    {
        // A reply answered during the signal may outlive a dialog that was not kept; this return
        // keeps later calls and the destructor off that pointer.
        if (m_answered)
            return;
        m_answered = true;
        auto type = webkit_script_dialog_get_dialog_type(m_dialog);
        // Only these two kinds carry a yes or no. For a prompt no text is set, even when it is
        // accepted.
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(m_dialog, accept ? TRUE : FALSE);
        if (m_kept)
            webkit_script_dialog_close(m_dialog);
    }
    bool answered() const { return m_answered; }

private:
    WebKitScriptDialog* m_dialog;
    bool m_kept = false;
    bool m_answered = false;
};

ScriptDialogKind dialog_kind(WebKitScriptDialogType type)
{
    switch (type) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM: return ScriptDialogKind::confirm;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: return ScriptDialogKind::prompt;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: return ScriptDialogKind::beforeunload;
    case WEBKIT_SCRIPT_DIALOG_ALERT: break;
    }
    return ScriptDialogKind::alert;
}

} // namespace

std::vector<PermissionKind> permission_kinds(WebKitPermissionRequest* request)
{
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        // Screen capture is tested first and returned alone, without looking for a camera or
        // microphone.
        if (webkit_user_media_permission_is_for_display_device(media))
            return {PermissionKind::screen};
        std::vector<PermissionKind> kinds;
        if (webkit_user_media_permission_is_for_video_device(media))
            kinds.push_back(PermissionKind::camera);
        if (webkit_user_media_permission_is_for_audio_device(media))
            kinds.push_back(PermissionKind::microphone);
        // An empty list would make ask_permission refuse without putting anything to the handler.
        if (kinds.empty())
            kinds.push_back(PermissionKind::unknown);
        return kinds;
    }
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
        return {PermissionKind::geolocation};
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
        return {PermissionKind::notifications};
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request))
        return {PermissionKind::clipboard_read};
    // Pointer lock, media key systems, storage access, device lists and whatever a later engine adds.
    return {PermissionKind::unknown};
}

void ask_permission(WebKitPermissionRequest* request, const std::string& url, const PermissionHandler& handler)
{
    auto held = std::make_shared<HeldPermission>(request);
    // Returning destroys the only holder, which denies the request.
    if (!handler)
        return;
    auto kinds = permission_kinds(request);
    auto parts = std::make_shared<PermissionParts>(PermissionParts{held, kinds.size()});
    held.reset();
    for (auto kind : kinds) {
        // A refusal given during the call settles the request, so the remaining kinds are not
        // asked.
        if (parts->held->answered())
            break;
        // The copy keeps the callable alive if the handler's owner replaces it during the call.
        auto keep = handler;
        keep(PermissionRequest{kind, url, std::nullopt}, [parts](bool allow) { parts->part(allow); });
    }
}

void ask_script_dialog(WebKitScriptDialog* dialog, const std::string& url, const ScriptDialogHandler& handler)
{
    auto held = std::make_shared<HeldDialog>(dialog);
    if (!handler)
        return;
    const char* message = webkit_script_dialog_get_message(dialog);
    ScriptDialogRequest request{dialog_kind(webkit_script_dialog_get_dialog_type(dialog)), url, message ? message : ""};
    auto keep = handler;
    keep(request, [held](bool accept) { held->answer(accept); });
    // A count above 1 means that a copy of the reply is still held somewhere. At 1 the reply was
    // dropped, and the holder dismisses the dialog on return, while the signal still keeps it
    // valid.
    if (!held->answered() && held.use_count() > 1)
        held->keep();
}

} // namespace ombrix::platform::gtk
