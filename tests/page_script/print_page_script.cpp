// Prints the page script exactly as a service view is given it, for the browser tests of the script:
//   ombrix-page-script '{"keysOff":[…],"keyMap":{…},"unread":"…"|null}'   the compacted, filled script
//   ombrix-page-script --dark-sheet                                      the dark-pages stylesheet
//   ombrix-page-script --error-page                                      the error page of a refused certificate

#include "bridge/page_script.h"
#include "services/error_page.h"
#include "services/view_scripts.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

// The two options with a fixed answer are served first and return before any script is filled;
// every other run puts its values into one PageScriptFill and prints the built page script through
// it. Without an argument just the three bridge fragments are set and the rest of the fill keeps
// its defaults. Complaints go to stderr with exit code 2 before anything reaches stdout.
int main(int argc, char** argv)
{
    using namespace ombrix;
    if (argc == 2 && std::string_view(argv[1]) == "--dark-sheet") {
        std::cout << dark_pages_sheet();
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--error-page") {
        CertProblem problem{"https://mail.example.com:8443/", "CN=Example Root", "expired"};
        std::cout << error_page_html("https://mail.example.com:8443/", "", "", problem, "pageTrustHelpWin");
        return 0;
    }
    PageScriptFill fill;
    fill.defer = std::string(bridge::defer_fragment());
    fill.pick_selector = std::string(bridge::pick_selector_fragment());
    fill.own_dark = std::string(bridge::own_dark_fragment());
    if (argc == 2) {
        try {
            auto given = nlohmann::json::parse(argv[1]);
            // An argument that parses but is not an object, such as [], makes value() throw, so it
            // ends in the catch below like malformed JSON.
            const auto keys_off = given.value("keysOff", nlohmann::json::array());
            for (const auto& key : keys_off)
                fill.keys_off.push_back(key.get<std::string>());
            // Held in a named local because items() only refers to the object it walks, which must
            // outlive the loop.
            const auto key_map = given.value("keyMap", nlohmann::json::object());
            for (const auto& [typed, meant] : key_map.items())
                fill.key_map[typed] = meant.get<std::string>();
            // Looked up with find because value() with a string default would throw on null; null
            // or a missing key leaves the selector at its default.
            if (auto unread = given.find("unread"); unread != given.end() && unread->is_string())
                fill.unread_selector = unread->get<std::string>();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "ombrix-page-script: %s\n", error.what());
            return 2;
        }
    } else if (argc > 2) {
        std::fprintf(stderr, "usage: ombrix-page-script [JSON | --dark-sheet | --error-page]\n");
        return 2;
    }
    std::cout << fill_page_script(bridge::built_page_script(), fill);
    return 0;
}
