/*
 * Connects the shell's start to the real process, the built-in chrome assets and the desktop
 * backend. prepare_desktop_program only stores jobs in the host; they run later, when run_process
 * calls them. The context job fills program.context, the system job reads it, and the last job
 * installs the command handler on the finished app.
 */
#include "shell/program/desktop_program.h"

#include "chrome/assets.h"
#include "chrome/content_policy.h"
#include "commands/command_layer.h"
#include "platform/desktop_system.h"
#include "shell/app.h"
#include "shell/crash_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace ombrix {
namespace {

bool write_stdout(std::string_view text)
{
    // One lock for all callers in the process, held over both write and flush so that texts do not
    // mix.
    static std::mutex stdout_lock;
    std::lock_guard lock(stdout_lock);
    // A short write or a failed flush counts as failure, so buffered text that never got out is
    // noticed.
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

std::expected<void, std::string> remove_env(std::string_view name)
{
    // The copy supplies the terminating zero that a string_view does not promise.
    if (::unsetenv(std::string(name).c_str()) != 0)
        return std::unexpected(std::generic_category().message(errno));
    return {};
}

platform::AssetAnswer serve_asset(std::string_view path)
{
    auto served = chrome::serve(path);
    // Only a missing asset answers 404; any other failure answers 500.
    if (!served)
        return {.status = served.error() == chrome::ServeFailure::not_found ? 404 : 500};
    platform::AssetAnswer answer{.mime_type = std::string(served->mime_type), .body = std::move(served->body)};
    if (served->content_policy)
        answer.content_security_policy = chrome::entry_page_policy();
    return answer;
}

} // namespace

void prepare_desktop_program(DesktopProgram& program, int argc, char** argv,
                             std::function<platform::CommandHandler(platform::CommandHandler)> wrap)
{
    auto& host = program.host;
    host.args.assign(argv, argv + argc);
    host.write_stdout = write_stdout;
    host.remove_env = remove_env;
    host.build_context = [&program] {
        auto built = chrome::build_app_context();
        // An exception is how this job reports failure: build_context_on_large_stack catches it
        // and returns 101.
        if (!built)
            throw std::runtime_error(built.error());
        program.context = std::move(*built);
    };
    host.make_system = [&program] {
        // Needs the context job to have succeeded; run_process returns before this point when it
        // has not.
        const auto& context = *program.context;
        platform::DesktopSetup setup{.args = program.host.args, .assets = serve_asset};
        setup.product_name = std::string(context.product_name);
        setup.window_icon = platform::IconPixels{context.window_icon.width, context.window_icon.height,
                                                 context.window_icon.rgba};
        auto system = platform::create_desktop_system(std::move(setup));
        if (!system)
            panic("error while building Ombrix: " + system.error());
        return std::move(*system);
    };
    host.before_run = [wrap = std::move(wrap)](App& app) {
        auto handler = commands::command_handler(app);
        // With an empty wrap the command layer's handler is installed as it is.
        app.system().set_command_handler(wrap ? wrap(std::move(handler)) : std::move(handler));
    };
}

} // namespace ombrix
