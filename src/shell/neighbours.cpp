#include "shell/neighbours.h"

#include "shell/app.h"
#include "shell/shared.h"
#include "shell/window_title.h"

#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace ombrix {

// --- service views

std::filesystem::path shared_data_dir(App& app)
{
    if (app.local_data_folder && !app.local_data_folder->empty())
        return *app.local_data_folder;
    // Without the user's folders the views still need a home for this run. A fixed name in the shared
    // temporary folder could be made first by another user, who would then own what pages store: the run
    // makes its own folder, 0700 and unguessable, once.
    static const std::filesystem::path fallback = [] {
        std::error_code ec;
        auto temp = std::filesystem::temp_directory_path(ec);
        if (ec)
            temp = "/tmp";
        std::string pattern = (temp / "ombrix-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            return std::filesystem::path(pattern);
        return temp / fmt::format("ombrix-{}-{}", ::getuid(), ::getpid());
    }();
    return fallback;
}

std::filesystem::path sessions_dir(App& app)
{
    return shared_data_dir(app) / "sessions";
}

std::filesystem::path private_sessions_dir(App& app)
{
    return shared_data_dir(app) / "private-sessions";
}

} // namespace ombrix
