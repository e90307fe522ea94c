/*
 * Shows file choosers and message boxes without waiting and reports each answer through a
 * callback. A file chooser carries its own state, which its response handler frees. Message boxes
 * are kept in a map by number, so a click and a close from the program both end in
 * `finish_message`, where the first one removes the entry and a later one finds nothing. Either
 * way the dialog's state is cleared before the callback runs, so the callback may open another
 * dialog.
 */
#include "platform/gtk/desktop_dialogs.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

namespace ombrix::platform::gtk {

namespace {

struct Pending {
    GtkFileChooserNative* dialog = nullptr;
    std::function<void(DialogAnswer)> done;
};

void on_response(GtkNativeDialog* native, gint response, gpointer data)
{
    // Takes ownership back from the signal, so the state is freed on leaving. Any response but
    // accept leaves `chosen` empty.
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    std::optional<std::filesystem::path> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        // None for a choice that is not a local file (a network location the chooser offered).
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(native))) {
            chosen = std::filesystem::path(name);
            g_free(name);
        }
    }
    auto done = std::move(pending->done);
    g_signal_handlers_disconnect_by_data(native, data);
    g_object_unref(native);
    done(std::move(chosen));
}

} // namespace

void DesktopDialogs::show(const DialogRequest& request, std::function<void(DialogAnswer)> done)
{
    GtkFileChooserAction action = request.kind == DialogKind::save     ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : request.kind == DialogKind::folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                       : GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* accept = request.kind == DialogKind::save ? "_Save" : request.kind == DialogKind::folder ? "_Select" : "_Open";
    // An owner that is not found or no longer alive leaves this null, and the dialog is then shown
    // without a parent and not modal.
    GtkWindow* parent = nullptr;
    if (!request.owner.empty())
        if (auto window = m_find(request.owner); window && window->alive())
            parent = window->native();
    // The reference made here is kept until `on_response` drops it.
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(request.title.c_str(), parent, action, accept, "_Cancel");
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), parent != nullptr);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (request.kind == DialogKind::save)
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (request.folder)
        (void)gtk_file_chooser_set_current_folder(chooser, request.folder->c_str());
    if (request.kind == DialogKind::save && !request.name.empty())
        gtk_file_chooser_set_current_name(chooser, request.name.c_str());
    for (const auto& f : request.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        // Extensions come without the dot: "pdf" becomes "*.pdf".
        for (const auto& ext : f.extensions)
            gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
        // The chooser takes over the new filter's floating reference, so none is released here.
        gtk_file_chooser_add_filter(chooser, filter);
    }
    auto* pending = new Pending{dialog, std::move(done)};
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

namespace {

// Carries the number and not a pointer to the map entry, so a response for an entry already
// removed is harmlessly not found.
struct MessageTag {
    DesktopDialogs* owner = nullptr;
    std::uint64_t number = 0;
};

} // namespace

std::uint64_t DesktopDialogs::show_message(const MessageBoxRequest& request, std::function<void(MessageBoxAnswer)> done)
{
    GtkWindow* parent = nullptr;
    if (!request.owner.empty())
        if (auto window = m_find(request.owner); window && window->alive())
            parent = window->native();
    // The message goes in as an argument of "%s", so a percent sign in it is shown as written.
    GtkWidget* dialog = gtk_message_dialog_new(parent, parent ? GTK_DIALOG_MODAL : GtkDialogFlags{}, GTK_MESSAGE_OTHER,
                                               request.cancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                               request.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
    // Counted up before use, so the first box is 1. The entry is stored before the box is shown,
    // so its response can find it.
    std::uint64_t number = ++m_message_counter;
    m_messages.emplace(number, OpenMessage{dialog, std::move(done)});
    auto* tag = new MessageTag{this, number};
    g_signal_connect_data(dialog, "response", G_CALLBACK(&DesktopDialogs::on_message_response), tag,
                          [](gpointer data, GClosure*) { delete static_cast<MessageTag*>(data); }, GConnectFlags{});
    gtk_widget_show(dialog);
    return number;
}

void DesktopDialogs::on_message_response(GtkDialog*, gint response, gpointer data)
{
    auto* tag = static_cast<MessageTag*>(data);
    // Cancel and closing the box by its frame both count as false.
    tag->owner->finish_message(tag->number, response == GTK_RESPONSE_OK);
}

void DesktopDialogs::finish_message(std::uint64_t number, bool ok)
{
    auto it = m_messages.find(number);
    if (it == m_messages.end())
        return;
    // Moved out and erased before the widget is destroyed and the callback runs, so a call that
    // comes back for the same number returns at the lookup and `done` runs once.
    auto open = std::move(it->second);
    m_messages.erase(it);
    gtk_widget_destroy(open.dialog);
    open.done(ok);
}

void DesktopDialogs::close_message(std::uint64_t number)
{
    // The callback still runs, with the same false that Cancel gives.
    finish_message(number, false);
}

std::vector<std::uint64_t> DesktopDialogs::open_messages() const
{
    std::vector<std::uint64_t> numbers;
    // The map is sorted by number, so the boxes come out in the order they were opened.
    for (const auto& [number, open] : m_messages)
        numbers.push_back(number);
    return numbers;
}

// The pointer is borrowed and valid until the box is finished; an unknown or finished number gives
// null.
GtkWidget* DesktopDialogs::message_widget(std::uint64_t number) const
{
    auto it = m_messages.find(number);
    return it == m_messages.end() ? nullptr : it->second.dialog;
}

} // namespace ombrix::platform::gtk
