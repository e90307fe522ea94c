/*
 * Builds the popup script once, on first use; its function returns before the deferral when the
 * host object has no `invoke` function.
 */
#include "services/popup_script.h"

#include "services/view_scripts.h"

namespace ombrix {

const std::string& popup_script()
{
    static const std::string text = "(() => {\n'use strict';\n"
                                    "const ipc = window.__OMBRIX_HOST__;\n"
                                    "if (!ipc || typeof ipc.invoke !== 'function') return;\n" +
                                    defer_script() + "\n})();\n";
    return text;
}

} // namespace ombrix
