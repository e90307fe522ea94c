#include "platform/gtk/program_files.h"

#include "platform/gtk/page_channel_protocol.h"

#include <system_error>

#if !defined(OMBRIX_INSTALLED_PAGE_CHANNEL)
#error "the build must define OMBRIX_INSTALLED_PAGE_CHANNEL"
#endif

namespace ombrix::platform::gtk {

std::string_view installed_page_channel_path()
{
    return OMBRIX_INSTALLED_PAGE_CHANNEL;
}

std::filesystem::path page_channel_folder_of(const std::filesystem::path& program)
{
    auto folder = program.parent_path();
    auto beside = folder / PAGE_CHANNEL_FOLDER;
    std::error_code ec;
    if (std::filesystem::is_directory(beside, ec))
        return beside;
    auto installed = (folder / installed_page_channel_path()).lexically_normal();
    if (std::filesystem::is_directory(installed, ec))
        return installed;
    return beside;
}

} // namespace ombrix::platform::gtk
