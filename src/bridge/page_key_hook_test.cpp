/*
 * Presses keys in simulated views and checks what the key hook answers, which shortcut events
 * reach the chrome's view and what is marked on the service's runtime record. HookScene hooks a
 * chrome view, a service view and a popup in one focused window, and creates the record for
 * service "a" that the tests later read. press() gives the hook's answer directly; shortcuts() has
 * to run the loop before it can read the events.
 */
#include "bridge/page_key_hook.h"

#include "bridge/bridge_test_fixture.h"
#include "services/runtime_records.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using platform::KeyAnswer;
using platform::KeyPress;
using testing::BridgeFixture;
using testing::test_service;

TEST(KeyContext, ComesFromTheViewsLabel)
{
    EXPECT_EQ(key_context_of("chrome")->service_id, std::nullopt);
    EXPECT_EQ(key_context_of("svc-a-b")->service_id, "a-b");
    EXPECT_FALSE(key_context_of("svc-a-b")->popup);
    // A service id may hold dashes itself: only the last part of "popup-a-b-3" is the popup's
    // number, which leaves "a-b" as the id.
    EXPECT_EQ(key_context_of("popup-a-b-3")->service_id, "a-b");
    EXPECT_TRUE(key_context_of("popup-a-b-3")->popup);
    EXPECT_FALSE(key_context_of("svc-").has_value());
    EXPECT_FALSE(key_context_of("extension-x").has_value());
}

struct HookScene {
    BridgeFixture f{state()};

    // Static, because f is initialised from it before the constructor's body runs.
    static AppState state()
    {
        AppState s;
        s.services = {test_service("a", "Mail")};
        s.active_service = "a";
        return s;
    }
    HookScene()
    {
        auto main = f.system.window("main");
        for (std::string label : {"chrome", "svc-a", "popup-a-1"}) {
            auto view = f.system.create_webview(*main, {.label = label, .url = "https://a.example.com/"});
            EXPECT_TRUE(view);
            add_accelerator_key_handler(**view, f.app);
        }
        EXPECT_TRUE(main->set_focus());
        // The tests read this record with at(), which throws when there is none.
        runtime_entry_or_insert(f.shared->runtimes, "a", f.now());
    }
    KeyAnswer press(const std::string& label, std::uint16_t scan, bool ctrl, bool shift = false)
    {
        KeyPress key;
        key.scan_code = scan;
        key.ctrl = ctrl;
        key.shift = shift;
        return f.system.sim_webview(label)->key_event(key);
    }
    std::vector<std::string> shortcuts()
    {
        // Work that a key press left on the loop has to run before the chrome's emitted events are
        // complete.
        f.system.sim_loop().run_pending();
        std::vector<std::string> out;
        for (const auto& [event, payload] : f.system.sim_webview("chrome")->emitted())
            if (event == "shortcut")
                out.push_back(payload);
        return out;
    }
};

constexpr std::uint16_t SCAN_W = 17, SCAN_I = 23, SCAN_F5 = 63;

TEST(AcceleratorKey, PutAwayIsTakenInPagesAndTheChromeButNotInPopups)
{
    HookScene s;
    EXPECT_EQ(s.press("popup-a-1", SCAN_W, true), KeyAnswer::pass);
    EXPECT_TRUE(s.shortcuts().empty());
    EXPECT_EQ(s.f.system.sim_webview("popup-a-1")->page_keys().size(), 1u) << "the popup's page sees it";
    EXPECT_EQ(s.press("chrome", SCAN_W, true), KeyAnswer::handled);
    // One press in the chrome gives two events, the combination first and "mod+release" after it.
    EXPECT_EQ(s.shortcuts(), (std::vector<std::string>{"\"mod+w\"", "\"mod+release\""}));
}

TEST(AcceleratorKey, ReloadSwitchedOffKeepsF5FromTheEngineOnly)
{
    HookScene s;
    EXPECT_EQ(s.press("svc-a", SCAN_F5, false), KeyAnswer::pass);
    // Changed after the hooks were added, so the second press also shows that the setting is read
    // at each key and not once at the start.
    s.f.shared->state.settings.disabled_keys = {"reload"};
    EXPECT_EQ(s.press("svc-a", SCAN_F5, false), KeyAnswer::keep_from_engine);
    EXPECT_TRUE(s.shortcuts().empty());
}

TEST(AcceleratorKey, DeveloperToolsKeysMarkTheService)
{
    HookScene s;
    (void)s.press("svc-a", SCAN_I, true, true);
    auto guard = s.f.shared->lock();
    EXPECT_TRUE(s.f.shared->runtimes.at("a").devtools_opened);
}

TEST(AcceleratorKey, AHookTheViewRefusesMarksOnlyAServiceView)
{
    struct Case {
        std::string label;
        bool marked;
    };
    const Case cases[] = {{"svc-a", true}, {"popup-a-2", false}, {"chrome", false}};
    for (const auto& c : cases) {
        // HookScene cannot serve here: its constructor adds the hooks, and the failure must be set
        // between creating the view and hooking it.
        BridgeFixture f{HookScene::state()};
        runtime_entry_or_insert(f.shared->runtimes, "a", f.now());
        auto main = f.system.window("main");
        auto view = f.system.create_webview(*main, {.label = c.label, .url = "https://a.example.com/"});
        ASSERT_TRUE(view);
        f.system.web_engine().fail_key_hooks("the controller is gone");
        add_accelerator_key_handler(**view, f.app);
        auto guard = f.shared->lock();
        EXPECT_EQ(f.shared->runtimes.at("a").devtools_opened, c.marked) << c.label;
    }

    // The counterpart: the same service view with a working hook and no key pressed leaves the
    // mark unset.
    HookScene taken;
    auto guard = taken.f.shared->lock();
    EXPECT_FALSE(taken.f.shared->runtimes.at("a").devtools_opened) << "a hook that took marks nothing";
}

} // namespace
} // namespace ombrix
