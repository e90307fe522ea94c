#include "services/page_dialogs.h"

#include "services/services_test_fixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace ombrix {
namespace {

using testing::ServicesFixture;
using testing::state_with_services;

// The app lock takes a waiting dialog away: the page gets no yes and the person's box goes.
TEST(PageDialogs, DismissingEndsTheWaitingDialogAndClosesItsBox)
{
    ServicesFixture f(state_with_services({"a"}));
    {
        auto guard = f.shared->lock();
        f.shared->state.active_service = "a";
    }
    auto window = f.system.window("main");
    ASSERT_TRUE(window);
    ASSERT_TRUE(f.system.create_webview(*window, {.label = "svc-a", .url = "https://a.example.com/"}));

    std::optional<bool> answer;
    on_script_dialog({&f.app, "a", "svc-a", "main", false},
                     {platform::ScriptDialogKind::confirm, "https://a.example.com/", "Sure?"},
                     [&](bool accepted) { answer = accepted; });
    f.system.sim_loop().run_pending();
    const auto& boxes = f.system.sim_dialogs().messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].open);
    EXPECT_EQ(boxes[0].request.title, "a.example.com");
    EXPECT_FALSE(answer.has_value());

    dismiss_page_dialog(f.app);
    EXPECT_EQ(answer, false);
    EXPECT_FALSE(boxes[0].open);

    // The dismissal counts as an answer: a dialog right after it gets none.
    std::optional<bool> next;
    on_script_dialog({&f.app, "a", "svc-a", "main", false},
                     {platform::ScriptDialogKind::alert, "https://a.example.com/", "Again"},
                     [&](bool accepted) { next = accepted; });
    f.system.sim_loop().run_pending();
    EXPECT_EQ(f.system.sim_dialogs().messages().size(), 1u);
    dismiss_page_dialog(f.app);
    EXPECT_FALSE(next.has_value());
}

} // namespace
} // namespace ombrix
