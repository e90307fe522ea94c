#pragma once

// A page's permission requests and script dialogs, handed to the core's handlers with a reply that answers
// the engine's object now or later. WebKitGTK names no frame: every request counts as the top frame's (the
// page's Permissions Policy keeps undelegated cross-origin frames from asking at all).

#include "platform/webview.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace ombrix::platform::gtk {

using PermissionHandler = std::function<void(const PermissionRequest&, PermissionReply)>;
using ScriptDialogHandler = std::function<void(const ScriptDialogRequest&, ScriptDialogReply)>;

// The kinds of one request: a camera and microphone request is both; kinds the core does not know are
// `unknown`.
std::vector<PermissionKind> permission_kinds(WebKitPermissionRequest* request);

// Every kind of the request is put to `handler`; the request is allowed only when each is allowed, and
// refused as soon as one is refused or let go of. Without a handler it is refused.
void ask_permission(WebKitPermissionRequest* request, const std::string& url, const PermissionHandler& handler);

// The dialog is answered through the reply; one kept for later holds a reference and closes the dialog
// when answered or let go of. Without a handler every dialog is dismissed.
void ask_script_dialog(WebKitScriptDialog* dialog, const std::string& url, const ScriptDialogHandler& handler);

} // namespace ombrix::platform::gtk
