// The desktop program as the start-up benchmark runs it: the same entry, with one line on standard output,
// "chrome-ready", when the chrome's first command arrives (its page has loaded and its own code runs).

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
#include <optional>
#include <stdexcept>
#include <system_error>

namespace {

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
    host.write_stdout = [](std::string_view text) {
        return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    };
    host.remove_env = [](std::string_view name) -> std::expected<void, std::string> {
        if (::unsetenv(std::string(name).c_str()) != 0)
            return std::unexpected(std::generic_category().message(errno));
        return {};
    };
    host.build_context = [&context] {
        auto built = ombrix::chrome::build_app_context();
        if (!built)
            throw std::runtime_error(built.error());
        context = std::move(*built);
    };
    host.make_system = [&] {
        ombrix::platform::DesktopSetup setup{.args = host.args, .assets = serve_asset};
        setup.window_icon = ombrix::platform::IconPixels{context->window_icon.width, context->window_icon.height,
                                                        context->window_icon.rgba};
        auto system = ombrix::platform::create_desktop_system(std::move(setup));
        if (!system)
            ombrix::panic("error while building Ombrix: " + system.error());
        return std::move(*system);
    };
    host.before_run = [](ombrix::App& app) {
        app.system().set_command_handler([layer = ombrix::commands::command_handler(app), told = false](
                                             ombrix::platform::InvokeCall call,
                                             ombrix::platform::InvokeReply reply) mutable {
            if (!told && call.webview_label == "chrome") {
                told = true;
                std::fputs("chrome-ready\n", stdout);
                std::fflush(stdout);
            }
            layer(std::move(call), std::move(reply));
        });
    };
    if (auto code = ombrix::run_process(host))
        return *code;
    return 0;
}
