#pragma once

// The commands that report on the application and the computer, act on the main window, or stand in for
// features that other platforms have: the update reports, the sandbox note, the accent colour and memory,
// full screen, close, quit and restart, the retry of failed loads, the lock flag, the platform placeholders
// and the chrome's language.

#include "commands/command_table.h"

#include <string_view>

namespace ombrix::commands {

inline constexpr std::string_view PRIVACY_FAILED = "Something went wrong.";
inline constexpr std::string_view QUIT_FROM_CHROME_LOG = "quit: from the chrome (shortcut or palette)";

Answer update_ready(CommandContext& ctx);
Answer updated_to(CommandContext& ctx);
Answer get_sandbox(CommandContext& ctx);
Answer sandbox_package(CommandContext& ctx);
Answer retry_sandbox(CommandContext& ctx);
Answer tray_missing(CommandContext& ctx);
Answer system_accent_task(CommandContext& ctx);
Answer get_memory_task(CommandContext& ctx);
Answer spell_dictionaries_task(CommandContext& ctx);
Answer close_window(CommandContext& ctx);
Answer quit_app(CommandContext& ctx);
Answer restart_app_task(CommandContext& ctx);
Answer retry_failed(CommandContext& ctx);
Answer is_locked(CommandContext& ctx);
Answer login_item(CommandContext& ctx);
Answer get_webrtc(CommandContext& ctx);
Answer get_passkeys(CommandContext& ctx);
Answer os_privacy(CommandContext& ctx);
Answer open_os_privacy(CommandContext& ctx);
Answer set_ui_lang(CommandContext& ctx);
Answer set_go_menu(CommandContext& ctx);
Answer get_app_menu(CommandContext& ctx);
Answer set_app_menu(CommandContext& ctx);

} // namespace ombrix::commands
