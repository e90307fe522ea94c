#pragma once

// The chrome's commands of one-time codes, notification icons, pauses and the recent list.

#include "commands/command_table.h"

namespace ombrix::commands {

Answer current_code(CommandContext& ctx);
Answer copy_code(CommandContext& ctx);
Answer set_notify_icon(CommandContext& ctx);
Answer pause_notifications(CommandContext& ctx);
Answer recent_notifications(CommandContext& ctx);
Answer clear_recent_notifications(CommandContext& ctx);
Answer recent_notification_click(CommandContext& ctx);

} // namespace ombrix::commands
