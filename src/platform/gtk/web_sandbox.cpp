/*
 * Finds out whether web processes can be sandboxed here and words the answer for the user. The
 * checks run from cheap to costly: the environment variable, the program file, then a trial run.
 * The first that fails decides both sentences.
 */
#include "platform/gtk/web_sandbox.h"

#include <glib.h>

#include <sys/stat.h>

namespace ombrix::platform::gtk {

namespace {
// Where WebKitGTK itself looks for bubblewrap: Debian builds it with this path.
constexpr const char* BWRAP = "/usr/bin/bwrap";

constexpr const char* ON =
    "On. WebKitGTK runs the web process of every view in a bubblewrap sandbox.";
constexpr const char* OFF_BY_ENVIRONMENT =
    "Off. WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set, so pages run with your full file access.";
constexpr const char* OFF_NO_BWRAP =
    "Off. Bubblewrap is not installed, so pages run with your full file access.";
constexpr const char* OFF_BWRAP_FAILS =
    "Off. Bubblewrap cannot create its sandbox on this system, so pages run with your full file access.";
constexpr const char* RETRY_NEXT_START =
    "Off: Ombrix will try the sandbox again at its next start. Until then pages run with your full file access.";
} // namespace

WebSandbox probe_web_sandbox()
{
    // WebKit honours this variable whatever the program asks for; the sentence must say so.
    if (g_getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"))
        return {false, OFF_BY_ENVIRONMENT, OFF_BY_ENVIRONMENT};
    struct stat st {};
    if (::stat(BWRAP, &st) != 0)
        return {false, OFF_NO_BWRAP, RETRY_NEXT_START};

    // The trial sets up new namespaces, a read-only view of the whole file system and its own
    // /proc and /dev, then runs true inside. Exit status 0 thus means that the setup worked, since
    // true does nothing that could fail by itself.
    const char* argv[] = {BWRAP,  "--unshare-all", "--die-with-parent", "--ro-bind", "/",       "/", "--proc",
                          "/proc", "--dev",        "/dev",              "true",      nullptr};
    gint status = -1;
    GError* error = nullptr;
    gboolean ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                                GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL |
                                            G_SPAWN_STDERR_TO_DEV_NULL),
                                nullptr, nullptr, nullptr, nullptr, &status, &error);
    g_clear_error(&error);
    // Two failures count alike: bwrap could not be started, or it ran and ended with a nonzero
    // status or by a signal.
    if (!ran || !g_spawn_check_wait_status(status, nullptr))
        return {false, OFF_BWRAP_FAILS, RETRY_NEXT_START};
    return {true, ON, ON};
}

} // namespace ombrix::platform::gtk
