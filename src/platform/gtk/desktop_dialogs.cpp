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
    GtkWindow* parent = nullptr;
    if (!request.owner.empty())
        if (auto window = m_find(request.owner); window && window->alive())
            parent = window->native();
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
        for (const auto& ext : f.extensions)
            gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
    auto* pending = new Pending{dialog, std::move(done)};
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

} // namespace ombrix::platform::gtk
