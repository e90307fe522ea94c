#pragma once

// File dialogs through GtkFileChooserNative, which uses the desktop's file-chooser portal where there is
// one (sandboxed or not), else GTK's own dialog. Main thread only.

#include "platform/dialogs.h"
#include "platform/gtk/desktop_window.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include <gtk/gtk.h>
#include <memory>
#include <string_view>

namespace ombrix::platform::gtk {

class DesktopDialogs final : public Dialogs {
public:
    using FindWindow = std::function<std::shared_ptr<DesktopWindow>(std::string_view label)>;
    explicit DesktopDialogs(FindWindow find) : m_find(std::move(find)) {}

    void show(const DialogRequest& request, std::function<void(DialogAnswer)> done) override;
    // A GtkMessageDialog, modal to its owner when there is one; its answer comes from its "response".
    std::uint64_t show_message(const MessageBoxRequest& request, std::function<void(MessageBoxAnswer)> done) override;
    void close_message(std::uint64_t number) override;

    // The message boxes open now, by number (tests answer them as a person would).
    std::vector<std::uint64_t> open_messages() const;
    GtkWidget* message_widget(std::uint64_t number) const;

private:
    struct OpenMessage {
        GtkWidget* dialog = nullptr;
        std::function<void(MessageBoxAnswer)> done;
    };
    static void on_message_response(GtkDialog* dialog, gint response, gpointer data);
    void finish_message(std::uint64_t number, bool ok);

    FindWindow m_find;
    std::map<std::uint64_t, OpenMessage> m_messages;
    std::uint64_t m_message_counter = 0;
};

} // namespace ombrix::platform::gtk
