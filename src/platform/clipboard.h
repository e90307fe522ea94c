#pragma once

#include "platform/window.h"

#include <string_view>

namespace ombrix::platform {

// The system's clipboard. Main thread only.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Puts `text` on the clipboard for `owner`, marked so that clipboard history, cloud clipboards and
    // clipboard monitors leave it alone (a password manager's secret). False when it could not be written
    // with those marks; then none of the text is left on the clipboard.
    virtual bool write_private(Window& owner, std::string_view text) = 0;
};

} // namespace ombrix::platform
