// The desktop program's entry, linked by the desktop backend's target.

#include "chrome/app_context.h"
#include "chrome/assets.h"
#include "chrome/content_policy.h"
#include "commands/command_layer.h"
#include "platform/desktop_system.h"
#include "shell/app.h"
#include "shell/crash_log.h"
#include "shell/process_entry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace {

bool write_stdout(std::string_view text)
{
    static std::mutex stdout_lock;
    std::lock_guard lock(stdout_lock);
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

std::expected<void, std::string> remove_env(std::string_view name)
{
    if (::unsetenv(std::string(name).c_str()) != 0)
        return std::unexpected(std::generic_category().message(errno));
    return {};
}

ombrix::platform::AssetAnswer serve_asset(std::string_view path)
{
    auto served = ombrix::chrome::serve(path);
    if (!served)
        return {.status = served.error() == ombrix::chrome::ServeFailure::not_found ? 404 : 500};
    ombrix::platform::AssetAnswer answer{.mime_type = std::string(served->mime_type), .body = std::move(served->body)};
    if (served->content_policy)
        answer.content_security_policy = ombrix::chrome::entry_page_policy();
    return answer;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<ombrix::chrome::AppContext> context;
    ombrix::ProcessHost host;
    host.args.assign(argv, argv + argc);
    host.write_stdout = write_stdout;
    host.remove_env = remove_env;
    host.build_context = [&context] {
        auto built = ombrix::chrome::build_app_context();
        if (!built)
            throw std::runtime_error(built.error());
        context = std::move(*built);
    };
    host.make_system = [&] {
        ombrix::platform::DesktopSetup setup{.args = host.args, .assets = serve_asset};
        setup.product_name = std::string(context->product_name);
        setup.window_icon = ombrix::platform::IconPixels{context->window_icon.width, context->window_icon.height,
                                                        context->window_icon.rgba};
        auto system = ombrix::platform::create_desktop_system(std::move(setup));
        if (!system)
            ombrix::panic("error while building Ombrix: " + system.error());
        return std::move(*system);
    };

    host.before_run = [](ombrix::App& app) {
        app.system().set_command_handler(ombrix::commands::command_handler(app));
    };

    if (auto code = ombrix::run_process(host))
        return *code;
    // The desktop backend's run() returns once the loop has ended and the process is to end.
    return 0;
}
