// A helper of the clipboard tests: another X client that reads the CLIPBOARD selection.
//
//   clipboard_probe <target>    prints the bytes the owner gives for that target, or "none"

#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2 || !gtk_init_check(nullptr, nullptr))
        return 2;
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    GtkSelectionData* data = gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern(argv[1], FALSE));
    if (!data || gtk_selection_data_get_length(data) < 0) {
        std::fputs("none", stdout);
        return 0;
    }
    std::fwrite(gtk_selection_data_get_data(data), 1, static_cast<std::size_t>(gtk_selection_data_get_length(data)),
                stdout);
    gtk_selection_data_free(data);
    return 0;
}
