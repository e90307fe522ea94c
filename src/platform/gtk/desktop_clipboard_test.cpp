/*
 * Checks the clipboard from outside: a helper process asks for one target and its output is
 * compared with what was written. This process has to keep its main loop turning meanwhile,
 * because it is the one that answers the request.
 */
#include "platform/gtk/desktop_clipboard.h"

#include "desktop_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace ombrix::platform::gtk {
namespace {

class DesktopClipboardTest : public testing::DesktopTest {
protected:
    // What another X client reads for `target`, while this process's main context serves the selection.
    static std::string read_as_other_client(const char* target)
    {
        const char* argv[] = {OMBRIX_CLIPBOARD_PROBE, target, nullptr};
        GPid pid = 0;
        int out = -1;
        GError* error = nullptr;
        // Without the do-not-reap flag GLib would collect the child itself and the watch below
        // could not report its end.
        if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                      nullptr, &pid, nullptr, &out, nullptr, &error)) {
            std::string message = error->message;
            g_clear_error(&error);
            // Returned as the text, so the failed comparison shows the reason.
            return "spawn failed: " + message;
        }
        bool ended = false;
        g_child_watch_add(pid, +[](GPid, gint, gpointer done) { *static_cast<bool*>(done) = true; }, &ended);
        // A blocking read here would stop the main loop while the child waits for its answer. The
        // pipe is read only afterwards, so an answer has to fit in the pipe's buffer.
        EXPECT_TRUE(testing::run_until([&] { return ended; }));
        g_spawn_close_pid(pid);
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = ::read(out, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        ::close(out);
        return text;
    }
};

TEST_F(DesktopClipboardTest, AnotherClientReadsTheCodeAndTheSecretHint)
{
    auto window = system().create_window({.label = "clipboard-owner"});
    ASSERT_TRUE(window.has_value());
    ASSERT_NE(system().clipboard(), nullptr);
    ASSERT_TRUE(system().clipboard()->write_private(**window, "G-482913"));
    EXPECT_EQ(read_as_other_client("UTF8_STRING"), "G-482913");
    EXPECT_EQ(read_as_other_client("text/plain;charset=utf-8"), "G-482913");
    EXPECT_EQ(read_as_other_client("x-kde-passwordManagerHint"), "secret");

    // A second code takes the place of the first.
    ASSERT_TRUE(system().clipboard()->write_private(**window, "123456"));
    EXPECT_EQ(read_as_other_client("UTF8_STRING"), "123456");
    (void)(*window)->destroy();
}

} // namespace
} // namespace ombrix::platform::gtk
