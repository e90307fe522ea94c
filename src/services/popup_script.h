#pragma once

// The script given to the top frame of every popup page: the page script's deferral alone, so that in a popup
// too no answer of the host runs the page's code inside a script the program runs (which would count as the
// person's activation). It stops at once in a document that has no command channel.

#include <string>

namespace ombrix {

const std::string& popup_script();

} // namespace ombrix
