// The desktop's side of downloads: the folder dialog, showing a file in the file manager, and the
// launcher's progress bar, against a file manager and a dock played on the test's own session bus.

#include "platform/gtk/desktop_dialogs.h"
#include "platform/gtk/desktop_opener.h"
#include "platform/gtk/desktop_taskbar.h"
#include "platform/gtk/desktop_test_support.h"
#include "platform/gtk/fake_bus_service.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace ombrix::platform::gtk {
namespace {

using testing::run_until;

// The argument types, an array of strings and one string, have to match the `(^ass)` that
// `DesktopOpener::reveal` sends, or its call would not fit this interface.
constexpr const char* FILE_MANAGER_XML = R"(<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>)";

// A new directory for one test, deleted with all it holds when the test's scope ends, also when an
// ASSERT returns early.
struct Folder {
    Folder()
    {
        // A writable array, because mkdtemp replaces the six X's in place and returns the same
        // buffer.
        char pattern[] = "/tmp/ombrix-gtk-dl-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~Folder()
    {
        // With an error code, a failed removal is ignored instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

class DesktopDownloads : public testing::DesktopTest {};

TEST_F(DesktopDownloads, AFolderDialogIsAToplevelWithItsTitleAndAnswersTheFolderChosen)
{
    Folder dir;
    // The subfolder must exist before the dialog is pointed at it; it also differs from the
    // starting folder, so the answer shows that the choice was followed.
    std::filesystem::create_directories(dir.path / "inside");
    DesktopDialogs dialogs([](std::string_view) { return nullptr; });
    std::optional<DialogAnswer> answer;
    dialogs.show({.kind = DialogKind::folder, .title = "Save downloads to", .folder = dir.path},
                 [&](DialogAnswer a) { answer = std::move(a); });
    // `show` hands back no widget, so the dialog is looked for among the program's toplevels until
    // a visible file chooser turns up.
    GtkWidget* found = nullptr;
    ASSERT_TRUE(run_until([&] {
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l != nullptr; l = l->next)
            if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
                found = GTK_WIDGET(l->data);
        // Frees the list alone: the windows in it are borrowed, so `found` stays usable.
        g_list_free(tops);
        return found != nullptr;
    }));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(found)), "Save downloads to");
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(found)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    auto inside = dir.path / "inside";
    ASSERT_TRUE(gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(found), inside.c_str()));
    // The chooser changes folder asynchronously. Accepting before it reports the new one could
    // answer with the old folder.
    ASSERT_TRUE(run_until([&] {
        gchar* now = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(found));
        bool there = now != nullptr && inside == now;
        g_free(now);
        return there;
    }));
    // Stands in for the click on the accept button; the answer is then awaited on the main loop.
    gtk_dialog_response(GTK_DIALOG(found), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(run_until([&] { return answer.has_value(); }));
    // The answer has two layers: the outer one tells whether the dialog worked, the inner one
    // whether a path was chosen.
    ASSERT_TRUE(answer->has_value()) << answer->error();
    ASSERT_TRUE(answer->value().has_value());
    EXPECT_EQ(*answer->value(), inside);
}

TEST_F(DesktopDownloads, ACancelledDialogAnswersNoPath)
{
    DesktopDialogs dialogs([](std::string_view) { return nullptr; });
    std::optional<DialogAnswer> answer;
    dialogs.show({.kind = DialogKind::save, .title = "Save as", .name = "a.pdf"}, [&](DialogAnswer a) { answer = std::move(a); });
    GtkWidget* found = nullptr;
    ASSERT_TRUE(run_until([&] {
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l != nullptr; l = l->next)
            if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
                found = GTK_WIDGET(l->data);
        g_list_free(tops);
        return found != nullptr;
    }));
    gtk_dialog_response(GTK_DIALOG(found), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(run_until([&] { return answer.has_value(); }));
    // Cancelling is not an error: the outer layer holds a value and the inner one is empty.
    ASSERT_TRUE(answer->has_value());
    EXPECT_FALSE(answer->value().has_value());
}

TEST_F(DesktopDownloads, RevealAsksTheFileManagerToShowTheFileByItsAddress)
{
    testing::FakeBusService manager("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", FILE_MANAGER_XML,
                                    [](const std::string&, GVariant*) -> GVariant* { return nullptr; });
    // The name must be owned before `reveal` runs; with nobody answering to it, `reveal` would
    // fall back to opening the folder and no call would be recorded here.
    ASSERT_TRUE(manager.owns_name());
    DesktopOpener opener;
    // The path mixes a space, accented letters and characters a shell would act on, to show how
    // they are carried in the URI.
    auto shown = opener.reveal("/tmp/a folder/r\u00e9sum\u00e9;$(x).pdf");
    ASSERT_TRUE(shown) << shown.error();
    auto calls = manager.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "ShowItems");
    const gchar** uris = nullptr;
    const gchar* startup = nullptr;
    // `^a&s` allocates the array but borrows its strings from the message, and `&s` borrows too,
    // so the g_free below releases the array and nothing else.
    g_variant_get(calls[0].parameters, "(^a&s&s)", &uris, &startup);
    ASSERT_NE(uris, nullptr);
    // The space becomes %20, each é its two UTF-8 bytes %C3%A9 and the semicolon %3B, while $, (
    // and ) are allowed in a URI path and stay as they are.
    EXPECT_STREQ(uris[0], "file:///tmp/a%20folder/r%C3%A9sum%C3%A9%3B$(x).pdf");
    EXPECT_EQ(uris[1], nullptr);
    g_free(uris);
}

TEST_F(DesktopDownloads, TheLauncherHearsTheProgressAndItsEnd)
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    // The -1 tells a signal without a "progress" entry from one that carries 0.
    struct Heard {
        std::string app;
        double progress = -1;
        bool visible = false;
    };
    std::vector<Heard> heard;
    // Subscribed before the first `set_progress`, so no signal is missed. The callback runs from
    // the main context, so `heard` fills while `run_until` iterates, not during the calls below.
    guint sub = g_dbus_connection_signal_subscribe(
        bus, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params, gpointer data) {
            auto* out = static_cast<std::vector<Heard>*>(data);
            const gchar* app = nullptr;
            GVariant* props = nullptr;
            // `&s` borrows the text from `params`, but `@a{sv}` returns a new reference, which is
            // released below.
            g_variant_get(params, "(&s@a{sv})", &app, &props);
            Heard h{app};
            (void)g_variant_lookup(props, "progress", "d", &h.progress);
            // GLib writes a gboolean, which is an int and wider than a bool, so it cannot be read
            // straight into the field.
            gboolean visible = FALSE;
            (void)g_variant_lookup(props, "progress-visible", "b", &visible);
            h.visible = visible;
            g_variant_unref(props);
            out->push_back(h);
        },
        &heard, nullptr);
    DesktopTaskbar taskbar([](std::string_view) { return nullptr; });
    ASSERT_TRUE(taskbar.set_progress("main", ProgressKind::normal, 40));
    // The call reports failure yet still sends a signal that hides the bar, which is why three
    // signals are awaited below and `heard[1]` belongs to this call.
    auto unknown = taskbar.set_progress("main", ProgressKind::indeterminate, 0);
    EXPECT_FALSE(unknown) << "a launcher bar always has a value";
    ASSERT_TRUE(taskbar.set_progress("main", ProgressKind::none, 0));
    ASSERT_TRUE(run_until([&] { return heard.size() >= 3; }));
    // The subscription holds a pointer to the local `heard`, so it ends before that vector goes
    // away.
    g_dbus_connection_signal_unsubscribe(bus, sub);
    g_object_unref(bus);
    // The identifier itself ends in ".desktop" and the desktop file's suffix is added to it, hence
    // the doubled ending.
    EXPECT_EQ(heard[0].app, "application://app.ombrix.desktop.desktop");
    EXPECT_DOUBLE_EQ(heard[0].progress, 0.4);
    EXPECT_TRUE(heard[0].visible);
    EXPECT_FALSE(heard[1].visible);
    EXPECT_FALSE(heard[2].visible);
}

} // namespace
} // namespace ombrix::platform::gtk
