// Prints the core's side of every seam with the chrome and the pages, as one JSON object, for the seams check
// (tests/seams/README.md): the command table, the allow-list, the framework commands served, the events sent
// to the chrome, the page functions called, the page message kinds read and handled, and the scripts pages
// are given.

#include "bridge/bridge_msg.h"
#include "bridge/page_functions.h"
#include "bridge/page_script.h"
#include "chrome/allow_list.h"
#include "commands/bridge_dispatch.h"
#include "commands/command_table.h"
#include "commands/framework_commands.h"
#include "services/view_scripts.h"
#include "shell/chrome_events.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <string>
#include <utility>
#include <variant>

namespace {

using Json = nlohmann::json;
using namespace ombrix;

template <std::size_t... I>
Json bridge_kinds(std::index_sequence<I...>)
{
    const auto handlers = commands::bridge_handlers();
    Json kinds = Json::array();
    (kinds.push_back({{"kind", bridge::kind_name(bridge::BridgeMsg(std::in_place_index<I>))},
                      {"handled", static_cast<bool>(handlers[I])}}),
     ...);
    return kinds;
}

Json strings(auto&& list)
{
    Json out = Json::array();
    for (std::string_view name : list)
        out.push_back(name);
    return out;
}

} // namespace

int main()
{
    Json out;
    Json table = Json::array();
    for (const auto& entry : commands::command_table()) {
        Json args = Json::array();
        for (const auto& arg : entry.args)
            args.push_back({{"name", arg.key}, {"optional", commands::is_optional(arg.type)}});
        table.push_back({{"name", entry.name}, {"args", args}});
    }
    out["commands"] = table;
    out["coreOnly"] = strings(commands::CORE_ONLY_COMMANDS);

    Json allow = Json::array();
    for (const auto& permission : chrome::capability_allow_list())
        allow.push_back({{"command", permission.command},
                         {"webviews", strings(permission.webviews)},
                         {"remote", permission.context == chrome::CallContext::remote}});
    out["allowList"] = allow;

    Json served = Json::array();
    for (const auto& command : commands::framework_command_table())
        served.push_back(command.name);
    out["frameworkServed"] = served;

    out["events"] = strings(CHROME_EVENT_NAMES);
    out["pageFunctions"] = strings(PAGE_FUNCTION_NAMES);
    out["bridgeKinds"] = bridge_kinds(std::make_index_sequence<std::variant_size_v<bridge::BridgeMsg>>());

    // The scripts as a service view gets them: the page script, and the wrapper of a service's own script.
    PageScriptFill fill;
    fill.defer = std::string(bridge::defer_fragment());
    fill.pick_selector = std::string(bridge::pick_selector_fragment());
    fill.own_dark = std::string(bridge::own_dark_fragment());
    out["pageScripts"] = {fill_page_script(bridge::built_page_script(), fill), user_script_wrapper("null", "")};

    std::cout << out.dump(2) << '\n';
    return 0;
}
