#include "desktop_test_support.h"

#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ombrix::platform::gtk {
namespace {

namespace fs = std::filesystem;

// A mail handler of the test's own, registered the way desktops register them: a desktop file on
// XDG_DATA_DIRS and the default for x-scheme-handler/mailto in mimeapps.list. It writes what it was given.
class OpenerHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char* root = g_dir_make_tmp("opener-test-XXXXXX", nullptr);
        ASSERT_NE(root, nullptr);
        m_root = root;
        g_free(root);
        fs::create_directories(m_root / "data" / "applications");
        fs::create_directories(m_root / "config");
        {
            std::ofstream script(m_root / "handler.sh");
            script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << (m_root / "got.tmp").string() << "'\n";
        }
        fs::permissions(m_root / "handler.sh", fs::perms::owner_all);
        std::ofstream(m_root / "data" / "applications" / "ombrix-test-mail.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test mail\nMimeType=x-scheme-handler/mailto;\n"
            << "Exec=" << (m_root / "handler.sh").string() << " %u\n";
        std::ofstream(m_root / "config" / "mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/mailto=ombrix-test-mail.desktop\n";
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    std::string run_probe(const std::string& address)
    {
        std::string data_dirs = "XDG_DATA_DIRS=" + (m_root / "data").string();
        std::string data_home = "XDG_DATA_HOME=" + (m_root / "data").string();
        std::string config = "XDG_CONFIG_HOME=" + (m_root / "config").string();
        const char* env[] = {data_dirs.c_str(), data_home.c_str(), config.c_str(), "PATH=/usr/bin:/bin", nullptr};
        const char* argv[] = {OMBRIX_OPENER_PROBE, address.c_str(), nullptr};
        gchar* out = nullptr;
        GError* error = nullptr;
        if (!g_spawn_sync(nullptr, const_cast<char**>(argv), const_cast<char**>(env), G_SPAWN_DEFAULT, nullptr, nullptr,
                          &out, nullptr, nullptr, &error)) {
            std::string message = error->message;
            g_clear_error(&error);
            return "spawn failed: " + message;
        }
        std::string text = out ? out : "";
        g_free(out);
        return text;
    }

    fs::path m_root;
};

TEST_F(OpenerHandlerTest, AMailAddressReachesTheDefaultHandlerAsOneArgument)
{
    // Characters a shell would act on arrive as they were sent: the address is never a command line.
    std::string address = "mailto:me@x.example?subject=a%20b%3B%60id%60";
    ASSERT_EQ(run_probe(address), "ok");
    // The handler runs on its own; a file it has only partly written reads unequal and is read again.
    ASSERT_TRUE(testing::run_until([&] {
        std::ifstream in(m_root / "got.tmp");
        std::stringstream text;
        text << in.rdbuf();
        return text.str() == address;
    }));
}

TEST_F(OpenerHandlerTest, AnAddressNoProgramOpensIsNamedWithTheReason)
{
    struct Case {
        std::string address;
        std::string said;
    };
    const std::string long_tail(200, 'a');
    const Case cases[] = {
        {"tel:+4930123", "tel:+4930123 couldn\u2019t be opened: no app on this computer opens tel: addresses."},
        {"zoommtg://zoom.us/join?confno=1",
         "zoommtg://zoom.us/join?confno=1 couldn\u2019t be opened: no app on this computer opens zoommtg: addresses."},
        {"tg://" + long_tail,
         "tg://" + std::string(75, 'a') + "\u2026 couldn\u2019t be opened: no app on this computer opens tg: addresses."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run_probe(c.address), c.said) << c.address;
}

} // namespace
} // namespace ombrix::platform::gtk
