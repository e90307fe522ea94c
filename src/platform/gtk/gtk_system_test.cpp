/*
 * Checks the backend on the machine it runs on: texts and figures are compared with what separate
 * probes report, while the socket and store tests look at files on disk. Every test goes through
 * system() of the fixture. Store removal answers through a callback, so that test runs the loop
 * with run_until until an answer has come. The socket test replaces XDG_RUNTIME_DIR for its own
 * length and then restores it.
 */
#include "desktop_test_support.h"
#include "platform/gtk/system_facts.h"

#include <filesystem>
#include <sys/stat.h>

namespace ombrix::platform::gtk {
namespace {

namespace fs = std::filesystem;

class GtkSystemTest : public testing::DesktopTest {};

TEST_F(GtkSystemTest, TheProgramsOwnPagesAreServedUnderItsSchemeOnly)
{
    EXPECT_EQ(system().asset_url("index.html"), "ombrix://localhost/index.html");
    EXPECT_EQ(system().asset_scheme(), "ombrix");
    EXPECT_EQ(system().asset_http_host(), std::nullopt);
}

TEST_F(GtkSystemTest, TheSandboxSentenceTellsWhetherBubblewrapRuns)
{
    std::string sentence = system().sandbox_sentence();
    EXPECT_TRUE(sentence.starts_with("On. ") || sentence.starts_with("Off. ")) << sentence;
    // Compared with a fresh probe instead of a fixed answer, so the test holds on machines with
    // and without a working sandbox.
    EXPECT_EQ(sentence.starts_with("On. "), probe_web_sandbox().enabled);
    EXPECT_GT(system().total_memory().value_or(0), 0u);
}

TEST_F(GtkSystemTest, TheFactsForTheUserAreThoseOfThisSystem)
{
    auto facts = system().platform_facts();
    EXPECT_EQ(facts.platform, "linux");
    EXPECT_FALSE(facts.codesigned);
    EXPECT_EQ(facts.os, os_version_text(read_os_release_name(), kernel_release()));
    EXPECT_EQ(facts.engine, webkit_version_text());
    for (const auto& text : {facts.os, facts.engine})
        EXPECT_EQ(text.find("Windows"), std::string::npos) << text;

    // A sandbox that is on stays on when the user asks for it again; one that is off says what comes of it.
    auto sandbox = probe_web_sandbox();
    std::string retry = system().sandbox_retry_sentence();
    if (sandbox.enabled)
        EXPECT_EQ(retry, system().sandbox_sentence());
    else
        EXPECT_TRUE(retry.starts_with("Off")) << retry;
    EXPECT_EQ(retry.find("WebView2"), std::string::npos);
}

TEST_F(GtkSystemTest, StartingTheProgramAgainGivesUpTheSingleInstanceSocketFirst)
{
    char pattern[] = "/tmp/ombrix-system-test-XXXXXX";
    fs::path runtime = ::mkdtemp(pattern);
    const char* before = g_getenv("XDG_RUNTIME_DIR");
    // The value is copied because the pointer from g_getenv may not outlive the g_setenv below;
    // afterwards `before` only tells whether the variable was set at all.
    std::string saved = before ? before : "";
    // This must come before the claim, which picks its folder from the variable. mkdtemp makes the
    // folder with mode 0700, so it passes as private.
    g_setenv("XDG_RUNTIME_DIR", runtime.c_str(), TRUE);

    auto role = system().claim_single_instance("app.ombrix.test.SystemInstance", nullptr);
    ASSERT_TRUE(role.has_value()) << role.error();
    EXPECT_EQ(*role, InstanceRole::first);
    auto socket = runtime / "app.ombrix.test.SystemInstance.sock";
    EXPECT_TRUE(fs::exists(socket));
    // The program file is this test program: asked to list the tests of a filter that matches none, it ends
    // at once without a word.
    ASSERT_TRUE(system().start_program({"platform_gtk_tests", "--gtest_list_tests", "--gtest_filter=None.None"}));
    // The socket file is unlinked when its server is destroyed, so its absence shows that the
    // claim was given up.
    EXPECT_FALSE(fs::exists(socket));

    if (before)
        g_setenv("XDG_RUNTIME_DIR", saved.c_str(), TRUE);
    else
        g_unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(runtime);
}

TEST_F(GtkSystemTest, MemoryFiguresComeFromTheKernelAndAgreeWithTheTotal)
{
    auto figures = system().memory_figures();
    ASSERT_TRUE(figures);
    EXPECT_GT(figures->available_physical, 0u);
    EXPECT_LE(figures->available_physical, figures->total_physical);
    EXPECT_GE(figures->total_commit, figures->total_physical);
    // /proc/meminfo and sysconf count the same memory, in kibibytes and in pages.
    auto total = system().total_memory().value_or(0);
    // The smaller is taken from the larger because unsigned subtraction would wrap. The two may
    // differ by 64 << 20 bytes, which is 64 MiB; a missing total counts as 0 and fails.
    EXPECT_LE(figures->total_physical > total ? figures->total_physical - total : total - figures->total_physical,
              std::uint64_t{64} << 20);
}

TEST_F(GtkSystemTest, AStoreIsRemovedOnlyWhileNoViewUsesIt)
{
    char pattern[] = "/tmp/ombrix-store-test-XXXXXX";
    fs::path shared = ::mkdtemp(pattern);
    StoreId id{0xab, 0x01};
    auto window = system().create_window({.label = "store-test", .title = "t", .visible = false});
    ASSERT_TRUE(window) << window.error();
    WebViewOptions options{.label = "store-view", .url = "about:blank"};
    options.data_folder = shared;
    options.store_id = id;
    auto view = system().create_webview(**window, options);
    ASSERT_TRUE(view) << view.error();
    fs::path folder = store_folder(shared, id);
    // The name holds two hex digits for each byte in order: 0xab and 0x01 give ab01, and the bytes
    // left at zero follow as 00.
    EXPECT_EQ(folder.filename(), "WV2Profile_ab010000000000000000000000000000");
    // A subfolder makes the store non-empty, so removing it has to be recursive.
    fs::create_directories(folder / "Cache");

    std::vector<std::string> answers;
    auto note = [&](PlatformResult<void> r) { answers.push_back(r ? "removed" : r.error()); };
    // The view is still open, so this request must answer with an error and leave the folder
    // alone.
    system().remove_store(shared, id, note);
    ASSERT_TRUE(testing::run_until([&] { return answers.size() == 1; }));
    EXPECT_TRUE(fs::exists(folder));
    ASSERT_TRUE((*view)->close());
    system().remove_store(shared, id, note);
    // The deletion runs on another thread, so the folder is looked at only after the answer.
    ASSERT_TRUE(testing::run_until([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<std::string>{"the store is in use", "removed"}));
    EXPECT_FALSE(fs::exists(folder));
    (void)(*window)->destroy();
    fs::remove_all(shared);
}

} // namespace
} // namespace ombrix::platform::gtk
