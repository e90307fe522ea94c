#pragma once

// A page notification's toast: its number and tag, its copy button when it carries the live code, the
// service's icon and header.

#include <cstdint>
#include <optional>
#include <string>

namespace ombrix {

class App;

struct PageToast {
    std::string service_id;
    // As the page sent them: the code is looked for here.
    std::string raw_title;
    std::string raw_body;
    // As the toast shows them.
    std::string title;
    std::string body;
    std::optional<std::string> tag;
    std::optional<std::uint32_t> page_number;
    std::optional<std::string> data;
    // The texts may be shown: the toast names its service in a header.
    bool show_text = true;
    bool silent = false;
};

// Numbers the toast (a tag shown before keeps its number and replaces that toast), notes the number for the
// service, and posts it. Gets a copy-code button when its text holds the live code of this service. Takes
// the state lock; called without it.
void post_page_toast(App& app, const PageToast& toast);

} // namespace ombrix
