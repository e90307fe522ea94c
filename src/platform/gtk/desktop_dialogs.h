#pragma once

// File dialogs through GtkFileChooserNative, which uses the desktop's file-chooser portal where there is
// one (sandboxed or not), else GTK's own dialog. Main thread only.

#include "platform/dialogs.h"
#include "platform/gtk/desktop_window.h"

#include <functional>
#include <memory>
#include <string_view>

namespace ombrix::platform::gtk {

class DesktopDialogs final : public Dialogs {
public:
    using FindWindow = std::function<std::shared_ptr<DesktopWindow>(std::string_view label)>;
    explicit DesktopDialogs(FindWindow find) : m_find(std::move(find)) {}

    void show(const DialogRequest& request, std::function<void(DialogAnswer)> done) override;

private:
    FindWindow m_find;
};

} // namespace ombrix::platform::gtk
