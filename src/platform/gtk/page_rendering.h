#pragma once

// How the web engine paints pages on this machine. WebKitGTK paints with Skia through GL by default; on a
// machine without a GPU that GL is Mesa's software rasterizer, which compiles every shader a page needs on the
// CPU before its first frame and keeps the textures in each web process's own memory. Skia's CPU rasterizer
// paints the same pages sooner and in less memory there.

#include <filesystem>

namespace ombrix::platform::gtk {

// Whether `dev` has a device the engine's GL can draw on: a DRM render node, or NVIDIA's own device (its driver
// may run without one). A display-only DRM card (a firmware framebuffer) has no render node and draws nothing.
bool gpu_device_present(const std::filesystem::path& dev = "/dev");

// Asks the engine to paint with Skia's CPU rasterizer when there is no GPU device, or the user asked Mesa for
// software GL; a choice the user made in the environment stands. Changes the environment, which the engine's
// processes inherit: call it before any other thread and before the first web view. Answers whether pages
// are painted on the CPU.
bool choose_page_rendering(const std::filesystem::path& dev = "/dev");

} // namespace ombrix::platform::gtk
