/*
 * Tries request_exit first; close_all and exit_process follow only if that answers false.
 */
#include "shell/exit_app.h"

#include "shell/app.h"

namespace ombrix {

void exit_app(App& app, int code)
{
    if (app.system().request_exit(code))
        return;
    app.system().close_all();
    app.system().exit_process(code);
}

} // namespace ombrix
