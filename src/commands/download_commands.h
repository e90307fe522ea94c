#pragma once

// The commands of the download list and the downloads folder.

#include "commands/command_table.h"

namespace ombrix::commands {

Answer get_downloads(CommandContext& ctx);
Answer open_download(CommandContext& ctx);
Answer open_downloads_folder(CommandContext& ctx);
Answer set_download_dir(CommandContext& ctx);
Answer clear_downloads(CommandContext& ctx);
Answer remove_download(CommandContext& ctx);
Answer cancel_download(CommandContext& ctx);
Answer retry_download(CommandContext& ctx);

} // namespace ombrix::commands
