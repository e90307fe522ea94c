/*
 * Puts a text on the clipboard by promise: GTK is given callbacks and a heap copy, and asks for
 * the bytes when another program pastes. That copy must live until GTK calls the clearing
 * callback, which happens when the clipboard gets a new owner or new contents, and it is zeroed as
 * it is deleted.
 */
#include "platform/gtk/desktop_clipboard.h"

#include <gtk/gtk.h>

#include <string>
#include <string.h>

namespace ombrix::platform::gtk {

namespace {

// GTK passes these numbers back to `give`, so both text targets share one branch.
enum Target : guint { TEXT = 0, HINT = 1 };

constexpr const char* SECRET_HINT = "secret";

struct Secret {
    std::string text;
    // A plain fill of memory about to be freed may be left out by the compiler; this one never is.
    ~Secret() { explicit_bzero(text.data(), text.size()); }
};

// The 8 is the width of a unit in bits; lengths are in bytes without a closing zero, 6 for
// "secret".
void give(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data)
{
    auto* secret = static_cast<Secret*>(data);
    GdkAtom target = gtk_selection_data_get_target(selection);
    if (info == HINT)
        gtk_selection_data_set(selection, target, 8, reinterpret_cast<const guchar*>(SECRET_HINT),
                               static_cast<gint>(std::char_traits<char>::length(SECRET_HINT)));
    else
        gtk_selection_data_set(selection, target, 8, reinterpret_cast<const guchar*>(secret->text.data()),
                               static_cast<gint>(secret->text.size()));
}

void let_go(GtkClipboard*, gpointer data)
{
    delete static_cast<Secret*>(data);
}

} // namespace

bool DesktopClipboard::write_private(Window&, std::string_view text)
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return false;
    GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
    if (!clipboard)
        return false;
    static const GtkTargetEntry TARGETS[] = {
        {const_cast<char*>("UTF8_STRING"), 0, TEXT},
        {const_cast<char*>("text/plain;charset=utf-8"), 0, TEXT},
        {const_cast<char*>("x-kde-passwordManagerHint"), 0, HINT},
    };
    auto* secret = new Secret{std::string(text)};
    // GTK ignores both callbacks when this fails, so the copy still belongs to this function.
    if (!gtk_clipboard_set_with_data(clipboard, TARGETS, G_N_ELEMENTS(TARGETS), give, let_go, secret)) {
        delete secret;
        return false;
    }
    return true;
}

} // namespace ombrix::platform::gtk
