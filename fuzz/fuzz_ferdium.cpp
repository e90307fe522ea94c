// The Ferdium export reader and its mapping on any text: a refusal is one of the reader's sentences; an
// export that reads maps onto a state without failing, every service it adds passes the validator, every
// membership points at a workspace of the state, and the summary's lists keep to their lengths. Mapping the
// same export again onto the result adds nothing.

#include "fuzz_support.h"

#include "backup/ferdium_export.h"
#include "backup/ferdium_mapping.h"
#include "state/validators.h"

#include <algorithm>
#include <string>

namespace {

using namespace ombrix;
using fuzz::require;

// Looks for the exact id among all workspaces, those there before as well as those the import
// added.
bool has_workspace(const AppState& state, const std::string& id)
{
    return std::any_of(state.workspaces.begin(), state.workspaces.end(), [&](const Workspace& w) { return w.id == id; });
}

// Runs the import twice on one state, which build_ferdium_import changes in place; the copies
// taken before each run are what the results are measured against. The state starts with a service
// and a workspace so that there is something to find again and something to leave alone.
void check_mapping(const FerdiumExport& e)
{
    AppState state;
    state.services.push_back(Service{.id = "s0", .recipe_id = "slack", .name = "Slack", .url = "https://app.slack.com/client"});
    state.workspaces.push_back(Workspace{.id = "w0", .name = "Work", .color = "#4f8cff"});
    const AppState before = state;
    const FerdiumMapping summary = build_ferdium_import(e, state);

    require(summary.skipped.size() <= FERDIUM_SKIPS_LISTED, "at most ten skips are listed");
    // With 13 skips the total says 13 and the list holds 10; with 4 both say 4. A list shorter
    // than the limit is thus complete.
    require(summary.skipped.size() == std::min<std::uint64_t>(summary.skipped_total, FERDIUM_SKIPS_LISTED),
            "the listed skips are the first of those counted");
    // Each count is optional: when empty it is not checked, and when present it must stand for at
    // least one site, so zero sites are never reported as a count of 0. Seven sites give a total
    // of 7 and five names.
    for (const auto* count : {&summary.plain_sites, &summary.site_services})
        require(!*count || ((*count)->total >= 1 && (*count)->names.size() <= FERDIUM_SITE_NAMES_LISTED &&
                            (*count)->names.size() == std::min<std::uint64_t>((*count)->total, FERDIUM_SITE_NAMES_LISTED)),
                "a site count lists at most five of its names");
    // The three outcomes exclude each other and leave nothing out: an export of 10 services may
    // give 6 added, 1 existing and 3 skipped, and 6 + 1 + 3 = 10.
    const std::size_t added = state.services.size() - before.services.size();
    require(added + summary.existing + summary.skipped_total == e.services.size(),
            "every service read is added, found or skipped");
    // Compares just as many workspaces as there were at first, so new ones may follow them but not
    // come before or between them.
    require(std::equal(before.workspaces.begin(), before.workspaces.end(), state.workspaces.begin()),
            "workspaces there before are left as they were");
    // Starting at the old size relies on the import appending its services behind those already
    // there.
    for (std::size_t i = before.services.size(); i < state.services.size(); ++i) {
        const Service& s = state.services[i];
        // The validator hands back a service of its own, so being accepted is not enough: a value
        // it had to change would make the two differ.
        auto again = validate_service(s);
        require(again.has_value() && *again == s, "an added service is one the validator keeps as it is");
    }
    for (const Service& s : state.services)
        for (const std::string& id : s.workspace_ids)
            require(has_workspace(state, id), "a membership names a workspace of the state");

    // The second run starts from the first one's result, so what was added then must now be
    // recognised as existing.
    const AppState once = state;
    const FerdiumMapping twice = build_ferdium_import(e, state);
    require(state.services.size() == once.services.size() && state.workspaces.size() == once.workspaces.size(),
            "importing the same export again adds nothing");
    // With nothing added, the two remaining outcomes must make up the whole: the 10 services above
    // may now come out as 7 existing and 3 skipped.
    require(twice.existing + twice.skipped_total == e.services.size(),
            "importing again finds every service that is not skipped");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto e = parse_ferdium_export(fuzz::as_text(data, size));
    if (!e) {
        require(e.error() == FERDIUM_TOO_BIG || e.error() == FERDIUM_NOT_AN_EXPORT || e.error() == FERDIUM_EMPTY,
                "a refusal is one of the reader's sentences");
        return 0;
    }
    require(e->services.size() <= FERDIUM_MAX_SERVICES && e->workspaces.size() <= FERDIUM_MAX_WORKSPACES,
            "at most 300 services and 50 workspaces are read");
    // Either list may be empty, but not both; an export with workspaces and no services still goes
    // through the mapping.
    require(!e->services.empty() || !e->workspaces.empty(), "an export read holds something");
    check_mapping(*e);
    return 0;
}
