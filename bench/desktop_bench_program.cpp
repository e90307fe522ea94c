// The desktop program as the start-up benchmark runs it: the same entry, with one line on standard output,
// "chrome-ready", when the chrome's first command arrives (its page has loaded and its own code runs).

#include "shell/program/desktop_program.h"

#include <cstdio>

int main(int argc, char** argv)
{
    ombrix::DesktopProgram program;
    ombrix::prepare_desktop_program(program, argc, argv, [](ombrix::platform::CommandHandler layer) {
        return [layer = std::move(layer), told = false](ombrix::platform::InvokeCall call,
                                                        ombrix::platform::InvokeReply reply) mutable {
            if (!told && call.webview_label == "chrome") {
                told = true;
                std::fputs("chrome-ready\n", stdout);
                std::fflush(stdout);
            }
            layer(std::move(call), std::move(reply));
        };
    });
    if (auto code = ombrix::run_process(program.host))
        return *code;
    return 0;
}
