#pragma once

// The title of "main": the product name, or the service on show with its unread count in front.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

class App;

inline constexpr std::string_view PRODUCT_TITLE = "Ombrix";

// "Ombrix" without a service; "({count}) {name} · Ombrix" with a count above 0; "{name} · Ombrix" else.
std::string window_title_text(std::optional<std::string_view> service_name, std::uint32_t count);

// Sets the title of "main" when it changed; the change is posted to the main thread. Any thread, but never
// with the state lock held: this takes the last-title lock and then the state lock.
void update_window_title(App& app);

} // namespace ombrix
