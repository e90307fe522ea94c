// The desktop program as it starts for a user, with one service: "Change icon" in its details opens the web
// engine's own file dialog, the test answers it with a small PNG, and the state keeps a 64 × 64 PNG of it.
// The steps run inside the program's own loop, each waiting on a condition; a deadline only stops a hang.

#include "chrome_view_watch.h"
#include "shell/program/desktop_program.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using ombrix::testing::chrome_view;

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

GtkWidget* visible_file_dialog()
{
    GtkWidget* found = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l != nullptr; l = l->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            found = GTK_WIDGET(l->data);
    g_list_free(tops);
    return found;
}

// Runs a script in the chrome's page and keeps its answer as text once it comes.
struct PageAnswer {
    std::optional<std::string> text;
};

void ask_page(const std::string& script, std::shared_ptr<PageAnswer> answer)
{
    auto* held = new std::shared_ptr<PageAnswer>(std::move(answer));
    webkit_web_view_evaluate_javascript(
        chrome_view(), script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<PageAnswer>> owner(static_cast<std::shared_ptr<PageAnswer>*>(data));
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            if (value == nullptr) {
                (*owner)->text = "";
                return;
            }
            gchar* text = jsc_value_to_string(value);
            (*owner)->text = text ? text : "";
            g_free(text);
            g_object_unref(value);
        },
        held);
}

// The steps: each is (what it waits for, what it does once that holds). A step whose check asks the page
// asks again once the previous answer is in.
struct Step {
    std::string name;
    std::string page_check; // a script answering "yes" once the step may act; empty: `check` alone
    std::function<bool()> check;
    std::function<void()> act;
};

struct Steps {
    std::vector<Step> steps;
    size_t at = 0;
    std::shared_ptr<PageAnswer> pending;
    std::chrono::steady_clock::time_point give_up = std::chrono::steady_clock::now() + std::chrono::seconds(90);
};

gboolean tick(gpointer data)
{
    auto* run = static_cast<Steps*>(data);
    if (run->at >= run->steps.size())
        return G_SOURCE_REMOVE;
    if (std::chrono::steady_clock::now() > run->give_up) {
        // The program's quit ends the process, so the test ends here with its verdict.
        std::fprintf(stderr, "FAILED: stopped waiting at: %s\n", run->steps[run->at].name.c_str());
        std::_Exit(1);
    }
    Step& step = run->steps[run->at];
    bool ready = false;
    if (!step.page_check.empty()) {
        if (chrome_view() == nullptr)
            return G_SOURCE_CONTINUE;
        if (!run->pending) {
            run->pending = std::make_shared<PageAnswer>();
            ask_page(step.page_check, run->pending);
            return G_SOURCE_CONTINUE;
        }
        if (!run->pending->text)
            return G_SOURCE_CONTINUE;
        ready = *run->pending->text == "yes";
        run->pending.reset();
    }
    else
        ready = step.check();
    if (ready) {
        step.act();
        ++run->at;
    }
    return G_SOURCE_CONTINUE;
}

std::string service_icon(const fs::path& state_file)
{
    auto parsed = json::parse(read_text(state_file), nullptr, false);
    if (parsed.is_discarded() || !parsed.contains("services") || parsed["services"].empty())
        return "";
    const auto& icon = parsed["services"][0]["icon"];
    return icon.is_string() ? icon.get<std::string>() : "";
}

// The stored icon: a PNG data address of 64 × 64 pixels showing the middle of the wide picture at full height,
// red on the left and blue on the right.
void check_icon(const std::string& icon)
{
    const std::string prefix = "data:image/png;base64,";
    ASSERT_EQ(icon.substr(0, prefix.size()), prefix) << icon.substr(0, 40);
    gsize size = 0;
    guchar* bytes = g_base64_decode(icon.c_str() + prefix.size(), &size);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    ASSERT_NE(loader, nullptr);
    ASSERT_TRUE(gdk_pixbuf_loader_write(loader, bytes, size, nullptr));
    ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
    g_free(bytes);
    GdkPixbuf* stored = gdk_pixbuf_loader_get_pixbuf(loader);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(stored), 64);
    EXPECT_EQ(gdk_pixbuf_get_height(stored), 64);
    // Covering 64 × 64 keeps the middle of the wide picture at full height: red left, blue right.
    const int channels = gdk_pixbuf_get_n_channels(stored);
    const int stride = gdk_pixbuf_get_rowstride(stored);
    const guchar* px = gdk_pixbuf_get_pixels(stored);
    auto at = [&](int x, int y) {
        const guchar* p = px + y * stride + x * channels;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(4, 4), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(at(4, 60), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(at(60, 32), (std::vector<int>{0, 0, 255}));
    g_object_unref(loader);
}

TEST(IconChooser, ChangeIconTakesThePictureChosenInTheEnginesFileDialog)
{
    char* made = g_dir_make_tmp("icon-chooser-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    const fs::path root = made;
    g_free(made);
    for (const char* name : {"config", "data", "cache", "state", "run"})
        fs::create_directories(root / name);
    fs::permissions(root / "run", fs::perms::owner_all);
    g_setenv("XDG_CONFIG_HOME", (root / "config").c_str(), TRUE);
    g_setenv("XDG_DATA_HOME", (root / "data").c_str(), TRUE);
    g_setenv("XDG_CACHE_HOME", (root / "cache").c_str(), TRUE);
    g_setenv("XDG_STATE_HOME", (root / "state").c_str(), TRUE);
    g_setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), TRUE);
    // The engine's own dialog, not the desktop portal's.
    g_setenv("GTK_USE_PORTAL", "0", TRUE);

    const fs::path state_file = root / "config" / "app.ombrix.desktop" / "state.json";
    fs::create_directories(state_file.parent_path());
    std::ofstream(state_file) << R"({"schema":1,"services":[{"id":"mail","name":"Mail","recipeId":"custom",)"
                              << R"("url":"http://127.0.0.1:9/","brand":null,"workspaceIds":[]}],"activeService":"mail"})";

    // A 120 × 40 picture, red on the left half and blue on the right.
    const fs::path picture = root / "wide.png";
    {
        GdkPixbuf* pixels = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 120, 40);
        ASSERT_NE(pixels, nullptr);
        guchar* data = gdk_pixbuf_get_pixels(pixels);
        const int stride = gdk_pixbuf_get_rowstride(pixels);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x) {
                guchar* p = data + y * stride + x * 3;
                p[0] = x < 60 ? 255 : 0;
                p[1] = 0;
                p[2] = x < 60 ? 0 : 255;
            }
        ASSERT_TRUE(gdk_pixbuf_save(pixels, picture.c_str(), "png", nullptr, nullptr));
        g_object_unref(pixels);
    }

    ombrix::testing::watch_for_chrome_view();

    const char* shots = g_getenv("OMBRIX_TEST_OUT");
    const fs::path shot = fs::path(shots && *shots ? shots : root.c_str()) / "change-icon-dialog.png";
    std::string dialog_title;
    std::string icon;

    Steps run;
    run.steps = {
        {"the chrome with its service shown",
         R"(document.body.innerText.includes('Mail') ? 'yes' : 'no')",
         {},
         [] {
             // The key of the details action, as the chrome's own listener hears it.
             ask_page(R"(window.dispatchEvent(new KeyboardEvent('keydown', {key: 'i', code: 'KeyI', ctrlKey: true, bubbles: true})); 'ok')",
                      std::make_shared<PageAnswer>());
         }},
        {"the details with their icon button",
         R"(document.querySelector('button[aria-label="Change icon"]') ? 'yes' : 'no')",
         {},
         [] { ask_page(R"(document.querySelector('button[aria-label="Change icon"]').click(); 'ok')", std::make_shared<PageAnswer>()); }},
        {"the engine's file dialog", "", [] { return visible_file_dialog() != nullptr; },
         [&] {
             GtkWidget* dialog = visible_file_dialog();
             if (const gchar* title = gtk_window_get_title(GTK_WINDOW(dialog)))
                 dialog_title = title;
             (void)gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dialog), picture.c_str());
         }},
        {"the picture chosen in the dialog", "",
         [&] {
             GtkWidget* dialog = visible_file_dialog();
             if (dialog == nullptr)
                 return false;
             gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
             bool there = chosen != nullptr && picture == chosen;
             g_free(chosen);
             return there;
         },
         [&] {
             GtkWidget* dialog = visible_file_dialog();
             if (GdkWindow* screen = gdk_get_default_root_window()) {
                 GdkPixbuf* seen = gdk_pixbuf_get_from_window(screen, 0, 0, gdk_window_get_width(screen),
                                                              gdk_window_get_height(screen));
                 if (seen) {
                     fs::create_directories(shot.parent_path());
                     (void)gdk_pixbuf_save(seen, shot.c_str(), "png", nullptr, nullptr);
                     g_object_unref(seen);
                 }
             }
             gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
         }},
        {"the icon in the saved state", "", [&] { return !service_icon(state_file).empty(); },
         [&] {
             icon = service_icon(state_file);
             std::printf("the dialog: \"%s\"; the screen: %s\n", dialog_title.c_str(), shot.c_str());
             check_icon(icon);
             std::error_code ec;
             fs::remove_all(root, ec);
             std::fflush(stdout);
             // The program's quit ends the process, so the verdict is given here.
             std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
         }},
    };
    g_timeout_add(50, tick, &run);

    std::vector<std::string> args = {"ombrix"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    {
        ombrix::DesktopProgram program;
        ombrix::prepare_desktop_program(program, 1, argv.data());
        (void)ombrix::run_process(program.host);
    }
    ADD_FAILURE() << "the program ended before the icon was stored";

    std::error_code ec;
    fs::remove_all(root, ec);
}

} // namespace
