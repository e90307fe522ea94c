// The strict readers of a service and of a workspace, as records of the state and as command arguments,
// on any JSON value: a record that reads is written, and that text reads back without notes as the same
// record and is written again byte for byte.

#include "fuzz_support.h"
#include "notes.h"

#include "base/json.h"
#include "state/command_args.h"
#include "state/service.h"
#include "state/workspace.h"

#include <string>

namespace {

using namespace ombrix;
using fuzz::require;

// Gives workspaces the compact text that service_to_json gives services. The writer works on out
// by reference, so out is declared first and outlives it.
std::string workspace_to_json(const Workspace& workspace)
{
    std::string out;
    json::Writer w(out, json::Style::compact);
    ser_workspace(w, workspace);
    return out;
}

// Reads one value twice, bare and wrapped as the command's argument, and holds both readers to the
// same verdict. The value can be of any JSON kind, so a refusal is an ordinary result and ends the
// check once the reasons agree.
void check_service(const json::Value& value)
{
    auto service = service_from_value(value);
    auto arg = service_arg(json::Value::object({{"service", value}}));
    if (!service) {
        // The argument's error must be exactly the record reader's reason put into the text for
        // this argument and command, so a reason reworded on one path alone fails here.
        require(!arg.has_value() && arg.error() == invalid_args_text("service", "update_service", service.error()),
                "the service argument is refused with the reader's reason");
        return;
    }
    require(arg.has_value() && *arg == *service, "the service argument reads as the record");

    const std::string written = service_to_json(*service);
    auto parsed = json::parse(written);
    require(parsed.has_value(), "a written service is JSON");
    // Notes are shared between reads, and reading the raw input above may have left some. They are
    // dropped right before the second read so that left_notes speaks of the written text alone.
    fuzz::forget_notes();
    auto again = service_from_value(*parsed);
    require(again.has_value() && *again == *service, "a written service reads back as itself");
    require(!fuzz::left_notes(), "a written service reads back without notes");
    require(service_to_json(*again) == written, "a written service read back is written the same");
}

// Follows the same steps as check_service with the workspace's readers; the argument key and the
// command name must match those workspace_arg reports.
void check_workspace(const json::Value& value)
{
    auto workspace = read_workspace_map(value);
    auto arg = workspace_arg(json::Value::object({{"workspace", value}}));
    if (!workspace) {
        require(!arg.has_value() &&
                    arg.error() == invalid_args_text("workspace", "update_workspace", workspace.error()),
                "the workspace argument is refused with the reader's reason");
        return;
    }
    require(arg.has_value() && *arg == *workspace, "the workspace argument reads as the record");

    const std::string written = workspace_to_json(*workspace);
    auto parsed = json::parse(written);
    require(parsed.has_value(), "a written workspace is JSON");
    // Clears what the first reads left, including those check_service made of the same input.
    fuzz::forget_notes();
    auto again = read_workspace_map(*parsed);
    require(again.has_value() && *again == *workspace, "a written workspace reads back as itself");
    require(!fuzz::left_notes(), "a written workspace reads back without notes");
    // Equal records are not enough here: the second text must also match the first byte for byte,
    // which keeps repeated saving from changing it.
    require(workspace_to_json(*again) == written, "a written workspace read back is written the same");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto value = json::parse(fuzz::as_text(data, size));
    if (!value)
        return 0;
    // Both checks get the same unchanged value, whatever it looks like. One that reads as a
    // service still goes to the workspace reader, and a refusal by the first check does not keep
    // the second from running.
    check_service(*value);
    check_workspace(*value);
    return 0;
}
