/*
 * Tests GPU detection and the CPU painting choice against made-up device folders and a controlled
 * environment. FakeDev builds a temporary folder with the named files, and EnvVar holds a variable
 * at a given value for one scope and then restores it. The choice under test itself writes to the
 * environment, so the tests undo that between cases.
 */
#include "platform/gtk/page_rendering.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <unistd.h>

namespace ombrix::platform::gtk {
namespace {

namespace fs = std::filesystem;

// A /dev of its own holding the named device files.
class FakeDev {
public:
    explicit FakeDev(std::initializer_list<const char*> devices)
    {
        char pattern[] = "/tmp/ombrix-dev-XXXXXX";
        // mkdtemp fills in the X's in pattern itself, so it needs a writable array and not a
        // literal.
        m_root = ::mkdtemp(pattern);
        for (const char* device : devices) {
            // A name such as "dri/card0" needs its dri folder first. Plain files can stand for
            // devices because the detection looks only at names and existence.
            fs::create_directories((m_root / device).parent_path());
            std::ofstream(m_root / device).put('\0');
        }
    }
    ~FakeDev() { fs::remove_all(m_root); }
    const fs::path& path() const { return m_root; }

private:
    fs::path m_root;
};

// Sets or clears a variable for one test, and puts back what was there.
class EnvVar {
public:
    EnvVar(const char* name, std::optional<std::string> value) : m_name(name)
    {
        // Copied at once, because the setenv or unsetenv that follows may invalidate the pointer
        // from getenv.
        if (const char* old = std::getenv(name))
            m_old = old;
        set(value);
    }
    ~EnvVar() { set(m_old); }

private:
    void set(const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(m_name, value->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(PageRendering, AGpuIsARenderNodeOrNvidiasDevice)
{
    const struct {
        std::initializer_list<const char*> devices;
        bool gpu;
    } cases[] = {
        {{}, false},
        {{"dri/card0"}, false}, // a display-only card: a firmware framebuffer
        {{"dri/card0", "dri/renderD128"}, true},
        {{"dri/by-path/pci-0000:00:02.0-render"}, false},
        {{"nvidia0", "nvidiactl"}, true},
        {{"null", "zero"}, false},
    };
    for (const auto& c : cases) {
        FakeDev dev(c.devices);
        EXPECT_EQ(gpu_device_present(dev.path()), c.gpu) << testing::PrintToString(std::vector<std::string>(
            c.devices.begin(), c.devices.end()));
    }
}

// Without a GPU pages are painted on the CPU; with one the engine keeps its GL.
TEST(PageRendering, TheDevicesDecideWhenTheUserDidNot)
{
    const struct {
        std::initializer_list<const char*> devices;
        bool on_cpu;
    } cases[] = {{{"dri/card0"}, true}, {{"dri/renderD128"}, false}};
    for (const auto& c : cases) {
        // Besides clearing the variable, its destructor removes the "1" that the call may set, so
        // that the next case does not take it for the user's choice.
        EnvVar cpu("WEBKIT_SKIA_ENABLE_CPU_RENDERING", std::nullopt);
        EnvVar software("LIBGL_ALWAYS_SOFTWARE", std::nullopt);
        FakeDev dev(c.devices);
        EXPECT_EQ(choose_page_rendering(dev.path()), c.on_cpu);
        const char* set = std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
        if (c.on_cpu)
            EXPECT_STREQ(set, "1");
        else
            EXPECT_EQ(set, nullptr);
    }
}

TEST(PageRendering, SoftwareGlAskedForByTheUserIsPaintedOnTheCpu)
{
    EnvVar cpu("WEBKIT_SKIA_ENABLE_CPU_RENDERING", std::nullopt);
    FakeDev gpu({"dri/renderD128"});
    // The CPU variable is cleared after each value. Otherwise the "1" set for the first value
    // would stand as a choice, and "0" would answer true as well.
    for (const auto& [value, on_cpu] : {std::pair{"1", true}, {"true", true}, {"Yes", true}, {"y", true}, {"0", false},
                                       {"false", false}, {"no", false}, {"", false}, {"maybe", false}}) {
        EnvVar software("LIBGL_ALWAYS_SOFTWARE", std::string(value));
        EXPECT_EQ(choose_page_rendering(gpu.path()), on_cpu) << value;
        ::unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
    }
}

TEST(PageRendering, TheUsersOwnChoiceStands)
{
    FakeDev none({});
    FakeDev gpu({"dri/renderD128"});
    for (const auto& [value, on_cpu] : {std::pair{"0", false}, {"1", true}}) {
        // With a value already set the devices make no difference: "0" answers false even without
        // a GPU, and "1" answers true even with one.
        EnvVar cpu("WEBKIT_SKIA_ENABLE_CPU_RENDERING", std::string(value));
        EXPECT_EQ(choose_page_rendering(none.path()), on_cpu) << value;
        EXPECT_EQ(choose_page_rendering(gpu.path()), on_cpu) << value;
        EXPECT_STREQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), value);
    }
}

} // namespace
} // namespace ombrix::platform::gtk
