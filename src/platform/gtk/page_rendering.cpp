/*
 * Decides whether pages are painted on the CPU. A non-empty user setting wins; otherwise a GPU
 * device keeps GL unless software GL was asked for, and in the remaining cases the environment
 * variable is set for the engine's processes.
 */
#include "platform/gtk/page_rendering.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

namespace ombrix::platform::gtk {

namespace {

constexpr const char* CPU_RENDERING = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// A switch that reads as on: "1", "true", "y" or "yes", whatever its case; anything else is off.
bool switched_on(const char* name)
{
    const char* value = std::getenv(name);
    if (!value)
        return false;
    std::string text(value);
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text == "1" || text == "true" || text == "y" || text == "yes";
}

} // namespace

bool gpu_device_present(const std::filesystem::path& dev)
{
    std::error_code error;
    if (std::filesystem::exists(dev / "nvidia0", error))
        return true;
    // A missing or unreadable dri folder sets error and ends the loop, which counts as no render
    // node.
    for (std::filesystem::directory_iterator it(dev / "dri", error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().starts_with("renderD"))
            return true;
    return false;
}

bool choose_page_rendering(const std::filesystem::path& dev)
{
    // An empty value counts as no choice; a non-empty one other than "0" answers true.
    if (const char* chosen = std::getenv(CPU_RENDERING); chosen && *chosen)
        return std::string_view(chosen) != "0";
    if (gpu_device_present(dev) && !switched_on("LIBGL_ALWAYS_SOFTWARE"))
        return false;
    ::setenv(CPU_RENDERING, "1", 1);
    return true;
}

} // namespace ombrix::platform::gtk
