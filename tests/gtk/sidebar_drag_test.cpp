// The desktop program, run in this process exactly as its own entry runs it: quick drags in the sidebar,
// through the X server, each a press, a move of 30 px or more and a release with no pause, reorder the
// services in the saved state; the sidebar then still draws every one of them.
//
//   sidebar_drag_desktop_tests    (run inside xvfb-run)
//
// Each step waits for a condition the program reaches by itself (the chrome's page, read by evaluating a
// script in its view; the saved state file); the deadline of a step is only a failsafe.

#include "chrome_view_watch.h"
#include "platform/gtk/desktop_test_support.h"
#include "whole_program.h"
#include "shell/program/desktop_program.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ombrix::platform::gtk::testing::run_until;

std::filesystem::path g_root;
std::atomic<bool> g_answered_state{false};

[[noreturn]] void finish(int code, const std::string& line)
{
    ombrix::testing::end_test(g_root, code, line);
}

std::filesystem::path state_file()
{
    return g_root / "CONFIG" / "app.ombrix.desktop" / "state.json";
}

// Four services on addresses where nothing answers: their pages fail, the sidebar lists them all the same.
void write_state()
{
    auto folder = state_file().parent_path();
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    nlohmann::json services = nlohmann::json::array();
    for (const char* id : {"a", "b", "c", "d"})
        services.push_back({{"id", id}, {"name", std::string("Service ") + id}, {"recipeId", "custom"},
                            {"url", "http://127.0.0.1:9/"}, {"brand", nullptr}, {"workspaceIds", nlohmann::json::array()}});
    std::ofstream(state_file()) << nlohmann::json{{"schema", 1}, {"services", services}, {"activeService", "a"}}.dump();
    std::filesystem::permissions(state_file(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The services' order in the saved state; empty while it cannot be read.
std::string saved_order()
{
    std::ifstream in(state_file());
    std::stringstream text;
    text << in.rdbuf();
    auto state = nlohmann::json::parse(text.str(), nullptr, false);
    if (!state.is_object() || !state.contains("services") || !state["services"].is_array())
        return {};
    std::string order;
    for (const auto& s : state["services"])
        if (s.is_object() && s.contains("id") && s["id"].is_string())
            order += s["id"].get<std::string>();
    return order;
}

// Each sidebar item as "id x y top bottom": the middle of its icon and its box, in the view's pixels; empty
// until all four are laid out.
constexpr const char* ITEMS = R"js((() => {
  const items = [...document.querySelectorAll('.sidebar [data-service]')];
  if (items.length !== 4) return '';
  const rows = [];
  for (const item of items) {
    const box = item.getBoundingClientRect();
    const icon = item.querySelector('.icon')?.getBoundingClientRect();
    if (box.width === 0 || !icon || icon.width === 0) return '';
    rows.push([item.dataset.service, Math.round(icon.left + icon.width / 2), Math.round(icon.top + icon.height / 2),
      Math.round(box.top), Math.round(box.bottom)].join(' '));
  }
  return rows.join('\n');
})())js";

struct Item {
    std::string id;
    int x = 0, y = 0, top = 0, bottom = 0;
};

std::vector<Item> read_items(const std::string& text)
{
    std::vector<Item> items;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        Item item;
        std::istringstream(line) >> item.id >> item.x >> item.y >> item.top >> item.bottom;
        items.push_back(item);
    }
    return items;
}

std::string ids_of(const std::vector<Item>& items)
{
    std::string ids;
    for (const auto& item : items)
        ids += item.id;
    return ids;
}

// The chrome's answer to `script`, evaluated once the main context has room for it.
std::string evaluate(const char* script)
{
    struct Answer {
        bool done = false;
        std::string text;
    } answer;
    webkit_web_view_evaluate_javascript(
        ombrix::testing::chrome_view(), script, -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Answer*>(data);
            out->done = true;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            if (!value)
                return;
            char* text = jsc_value_to_string(value);
            out->text = text ? text : "";
            g_free(text);
            g_object_unref(value);
        },
        &answer);
    if (!run_until([&] { return answer.done; }, std::chrono::seconds(60)))
        finish(1, "FAIL: the chrome's view did not answer a script");
    return answer.text;
}

// The items once laid out, in the order `ids` when given.
std::vector<Item> items_when(const std::string& ids, const char* what)
{
    std::vector<Item> items;
    if (!run_until(
            [&] {
                items = read_items(evaluate(ITEMS));
                return items.size() == 4 && (ids.empty() || ids_of(items) == ids);
            },
            std::chrono::seconds(60)))
        finish(1, std::string("FAIL: ") + what + " (last: " + ids_of(items) + ")");
    return items;
}

// Whether the screen shows something other than the sidebar's flat background at each item's icon.
std::string undrawn_items(const std::vector<Item>& items, int ox, int oy)
{
    const std::string shot = (g_root / "after-drop.png").string();
    const char* take[] = {"import", "-window", "root", shot.c_str(), nullptr};
    if (!ombrix::testing::run_program(take))
        finish(1, "FAIL: no screenshot");
    // The background is what the sidebar shows below its last item.
    const Item& last = items.back();
    std::string format = "%[pixel:p{" + std::to_string(ox + last.x) + "," + std::to_string(oy + last.bottom + 30) + "}]";
    for (const auto& item : items)
        format += "\\n%[pixel:p{" + std::to_string(ox + item.x) + "," + std::to_string(oy + item.y) + "}]";
    gchar* out = nullptr;
    const char* read[] = {"convert", shot.c_str(), "-format", format.c_str(), "info:", nullptr};
    if (!ombrix::testing::run_program(read, &out))
        finish(1, "FAIL: the screenshot could not be read");
    std::istringstream lines(out ? out : "");
    g_free(out);
    std::string background, colour, undrawn;
    std::getline(lines, background);
    for (const auto& item : items)
        if (!std::getline(lines, colour) || colour == background)
            undrawn += item.id;
    return undrawn;
}

struct Drag {
    const char* what;
    int from;          // the item pressed on
    int to;            // the item released over
    bool lower_half;   // released on its lower half (after it)
    const char* order; // the saved order after it
};

void drags()
{
    Display* x = XOpenDisplay(nullptr);
    if (!x)
        finish(1, "FAIL: no connection to the X server for the drags");
    int ox = 0;
    int oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(ombrix::testing::chrome_view())), &ox, &oy);

    const std::vector<Drag> table = {
        {"the first item dropped on the lower half of the third", 0, 2, true, "bcad"},
        {"the last item dropped on the upper half of the first", 3, 0, false, "dbca"},
        {"the second item dropped on the lower half of the last", 1, 3, true, "dcab"},
    };
    std::string order = "abcd";
    for (const auto& drag : table) {
        auto items = items_when(order, "the sidebar never showed the saved order");
        const Item& from = items[drag.from];
        const Item& to = items[drag.to];
        const int end_y = drag.lower_half ? to.bottom - 4 : to.top + 4;
        if (std::abs(end_y - from.y) < 30)
            finish(1, std::string("FAIL: the items are too close for a drag of 30 px: ") + drag.what);
        // The whole drag goes to the server at once: no turn of the program's loop between its parts.
        XTestFakeMotionEvent(x, -1, ox + from.x, oy + from.y, CurrentTime);
        XTestFakeButtonEvent(x, 1, True, CurrentTime);
        XTestFakeMotionEvent(x, -1, ox + from.x, oy + (from.y + end_y) / 2, CurrentTime);
        XTestFakeMotionEvent(x, -1, ox + from.x, oy + end_y, CurrentTime);
        XTestFakeButtonEvent(x, 1, False, CurrentTime);
        XFlush(x);
        if (!run_until([&] { return saved_order() == drag.order; }, std::chrono::seconds(60)))
            finish(1, std::string("FAIL: ") + drag.what + " did not reorder the saved services (saved: " +
                          saved_order() + ", wanted " + drag.order + ")");
        order = drag.order;
        items = items_when(order, "the sidebar did not show the new order");
        // Drawn by itself, with the pointer still: moved out of the way first, the screen would be redrawn
        // on the way out.
        std::string undrawn;
        run_until([&] { return (undrawn = undrawn_items(items, ox, oy)).empty(); }, std::chrono::seconds(15));
        if (!undrawn.empty())
            finish(1, std::string("FAIL: after ") + drag.what + " the sidebar does not draw " + undrawn);
        std::printf("ok: %s\n", drag.what);
    }
    XCloseDisplay(x);
    finish(0, "PASS");
}

bool g_started = false;
auto g_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);

gboolean poll(gpointer)
{
    if (g_started)
        return G_SOURCE_REMOVE;
    if (std::chrono::steady_clock::now() > g_deadline)
        finish(1, "FAIL: the chrome never came up");
    if (!ombrix::testing::chrome_view() || !g_answered_state || !ombrix::testing::screen_painted(g_root))
        return G_SOURCE_CONTINUE;
    g_started = true;
    g_idle_add(+[](gpointer) -> gboolean {
        drags();
        return G_SOURCE_REMOVE;
    }, nullptr);
    return G_SOURCE_REMOVE;
}

} // namespace

int main()
{
    g_root = ombrix::testing::private_xdg_folders("sidebar-drag-test-XXXXXX");
    if (g_root.empty())
        return 1;
    write_state();

    ombrix::testing::watch_for_chrome_view();
    if (auto code = ombrix::testing::run_desktop_program_polling(g_answered_state, poll))
        finish(*code == 0 ? 1 : *code, "FAIL: the program ended before the checks");
    finish(1, "FAIL: the program ended before the checks");
}
