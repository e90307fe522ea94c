#pragma once

// A page's alert, confirm, prompt and leave-page question. Only a page on screen may put a message box in
// front of the person, one at a time and not within 3 s of the last answer; everything else is answered
// here, so that a page in the background or one that floods dialogs cannot take the window. Main thread.

#include "platform/webview.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ombrix {

class App;

inline constexpr std::chrono::seconds DIALOG_PAUSE{3};
inline constexpr std::size_t MAX_DIALOG_CHARS = 1000;
inline constexpr std::string_view LEAVE_PAGE_TEXT = "Leave this page? Changes you made may not be saved.";

struct DialogContext {
    App* app = nullptr;
    std::string service_id;
    // The view that raised it and the window that becomes the box's owner ("main" for a service view).
    std::string view_label;
    std::string parent_label;
    bool popup = false;
};

void on_script_dialog(const DialogContext& context, const platform::ScriptDialogRequest& request,
                      platform::ScriptDialogReply reply);

// The person answered box `number` (OK: accepted).
void finish_page_dialog(App& app, std::uint64_t number, bool accepted);

// Ends the dialog that waits for the person without accepting it and closes its box; nothing without one.
void dismiss_page_dialog(App& app);

} // namespace ombrix
