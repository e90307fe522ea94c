#pragma once

// What the tests that need a display share: GTK started once, a system serving fixture pages, and a way to
// let the main context run until something has happened.

#include "platform/gtk/gtk_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace ombrix::platform::gtk::testing {

// Serves the main context until `done()` holds. The limit only keeps a broken test from hanging; nothing
// is measured.
inline bool run_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30))
{
    auto give_up = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(2000);
    }
    return true;
}

// Runs `expression` in the page's own world, where its scripts' globals live, and answers its value as
// JSON text ("null" for undefined) or the error. The engine counts a script run this way as the user's
// gesture: it is how the tests make a person's click, which the program's own scripts never are.
inline void evaluate_in_page_world(DesktopWebView& view, const std::string& expression,
                                   std::function<void(PlatformResult<std::string>)> done)
{
    auto* pending = new std::function<void(PlatformResult<std::string>)>(std::move(done));
    webkit_web_view_evaluate_javascript(
        view.native(), expression.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(PlatformResult<std::string>)>> done(
                static_cast<std::function<void(PlatformResult<std::string>)>*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (!value) {
                std::string why = error ? error->message : "the page gave no value";
                g_clear_error(&error);
                (*done)(std::unexpected(why));
                return;
            }
            char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
            std::string text = json ? json : "null";
            g_free(json);
            g_object_unref(value);
            (*done)(std::move(text));
        },
        pending);
}

// Fixture pages by path; every request is counted.
struct FixtureAssets {
    std::map<std::string, AssetAnswer, std::less<>> pages;
    std::map<std::string, int, std::less<>> requests;

    AssetAnswer serve(std::string_view path)
    {
        ++requests[std::string(path)];
        auto it = pages.find(path);
        if (it == pages.end())
            return AssetAnswer{.status = 404};
        return it->second;
    }
};

class DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display (run them under xvfb-run)";
        s_assets = std::make_shared<FixtureAssets>();
        s_system = std::make_unique<GtkSystem>(DesktopSetup{
            .args = {"platform_gtk_tests"},
            .assets = [assets = s_assets](std::string_view path) { return assets->serve(path); }});
    }
    static void TearDownTestSuite()
    {
        s_system.reset();
        s_assets.reset();
    }

    GtkSystem& system() { return *s_system; }
    FixtureAssets& assets() { return *s_assets; }

    static inline std::unique_ptr<GtkSystem> s_system;
    static inline std::shared_ptr<FixtureAssets> s_assets;
};

} // namespace ombrix::platform::gtk::testing
