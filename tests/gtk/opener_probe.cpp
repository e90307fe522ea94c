// A helper of the opener tests: hands one address to the desktop's default handler of its scheme, in a
// process of its own so that the test's handler table (XDG_DATA_DIRS, XDG_CONFIG_HOME) is the one GIO reads.
//
//   opener_probe <address>    prints "ok" or the reason it could not

#include "platform/gtk/desktop_opener.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    ombrix::platform::gtk::DesktopOpener opener;
    auto opened = opener.open_address(argv[1]);
    std::fputs(opened ? "ok" : opened.error().c_str(), stdout);
    return 0;
}
