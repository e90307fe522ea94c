// The desktop program's entry, linked by the desktop backend's target.

#include "shell/program/desktop_program.h"

int main(int argc, char** argv)
{
    ombrix::DesktopProgram program;
    ombrix::prepare_desktop_program(program, argc, argv);
    if (auto code = ombrix::run_process(program.host))
        return *code;
    // The desktop backend's run() returns once the loop has ended and the process is to end.
    return 0;
}
