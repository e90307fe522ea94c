#pragma once

// How the core calls a function inside a service page: a message to the page script's receiver in the top
// frame, carrying no user activation. Nothing comes back, and nothing is reported when the view or its
// page is gone.

#include "base/json.h"
#include "bridge/page_functions.h"

#include <string>
#include <string_view>

namespace ombrix {

class App;

// {"ombrix": the function's name, "args": args} as compact JSON text; `args` is a JSON array.
std::string page_call_text(PageFunction function, const json::Value& args);

// From any thread: posts the call to the main thread and does not wait.
void page_call(App& app, const std::string& label, PageFunction function, const json::Value& args);

// Tells one service page, or every one, the combinations it leaves alone and those it forwards. Any thread;
// waits for the main thread to list the pages.
void push_page_keys(App& app, const std::string& label);
void push_keys_to_pages(App& app);

} // namespace ombrix
