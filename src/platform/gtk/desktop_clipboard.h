#pragma once

#include "platform/clipboard.h"

namespace ombrix::platform::gtk {

// The desktop's CLIPBOARD selection. The text is offered as UTF-8 text with the password managers' hint
// "x-kde-passwordManagerHint" = "secret", which clipboard managers honour by keeping no copy; it is never
// handed to a clipboard manager for keeping after the program ends, and this process's copy is zeroed once
// another owner takes the clipboard over. Main thread.
class DesktopClipboard final : public Clipboard {
public:
    bool write_private(Window& owner, std::string_view text) override;
};

} // namespace ombrix::platform::gtk
