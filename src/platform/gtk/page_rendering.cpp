#include "platform/gtk/page_rendering.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace ombrix::platform::gtk {

namespace {

constexpr const char* CPU_RENDERING = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

bool set_and_not(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value && std::string_view(value) != "0";
}

} // namespace

bool gpu_device_present(const std::filesystem::path& dev)
{
    std::error_code error;
    if (std::filesystem::exists(dev / "nvidia0", error))
        return true;
    for (std::filesystem::directory_iterator it(dev / "dri", error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().starts_with("renderD"))
            return true;
    return false;
}

bool choose_page_rendering(const std::filesystem::path& dev)
{
    if (const char* chosen = std::getenv(CPU_RENDERING); chosen && *chosen)
        return std::string_view(chosen) != "0";
    if (gpu_device_present(dev) && !set_and_not("LIBGL_ALWAYS_SOFTWARE"))
        return false;
    ::setenv(CPU_RENDERING, "1", 1);
    return true;
}

} // namespace ombrix::platform::gtk
