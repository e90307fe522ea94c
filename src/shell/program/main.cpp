// The desktop program's entry, linked by the desktop backend's target.

#include "shell/program/desktop_program.h"

#include <sys/stat.h>

int main(int argc, char** argv)
{
    // Before any thread or engine process exists, so that every file and folder the program and the web
    // engine's processes (which inherit the mask) create is this user's alone: the engine makes its
    // cookie and storage files with the process's mask.
    ::umask(077);
    ombrix::DesktopProgram program;
    ombrix::prepare_desktop_program(program, argc, argv);
    if (auto code = ombrix::run_process(program.host))
        return *code;
    // The desktop backend's run() returns once the loop has ended and the process is to end.
    return 0;
}
