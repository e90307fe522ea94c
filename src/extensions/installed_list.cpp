/*
 * Turns a finished install into a change of the settings, and takes an extension out of them
 * again. record_install looks for an existing record through matching_record, then either rewrites
 * that record in place or appends a new one. The verified mark, kept among a record's extra
 * values, decides whether an unsigned package may touch it. Both entry points change the shared
 * AppState directly and take no lock themselves.
 */
#include "extensions/installed_list.h"

#include <fmt/format.h>

#include <algorithm>

namespace ombrix::extensions {

namespace {

constexpr std::string_view HOLDS_AT_MOST = "Ombrix holds at most {} extensions: remove one first";

// A mark that is present but holds something other than true counts as not verified.
bool verified(const Extension& e)
{
    auto mark = e.extra.find(std::string(VERIFIED_MARK));
    return mark != e.extra.end() && mark->second == true;
}

// Sets the mark and never clears it: an unsigned package leaves the record's extra values as they
// were.
void mark_verified(Extension& e, const InstalledPackage& package)
{
    if (package.verified)
        e.extra[std::string(VERIFIED_MARK)] = true;
}

} // namespace

// The first match in list order wins. The result points into the vector, so adding or erasing
// records can leave it dangling.
Extension* matching_record(std::vector<Extension>& installed, const InstalledPackage& package)
{
    for (auto& e : installed) {
        if (e.key ? (package.key && *e.key == *package.key) : (!package.key && e.name == package.name))
            return &e;
    }
    return nullptr;
}

std::expected<RecordedInstall, std::string> record_install(AppState& state, const InstalledPackage& package,
                                                           std::string folder, std::uint64_t now_ms,
                                                           const std::function<std::string()>& new_id)
{
    auto& installed = state.settings.extensions;
    // The match comes before the count check, so an update still goes through when the list is
    // full.
    if (Extension* e = matching_record(installed, package)) {
        // Anyone can copy a published extension's manifest key into a folder of their own.
        if (verified(*e) && !package.verified)
            return std::unexpected(std::string(SIGNED_ONLY));
        // Takes the old folder before it is overwritten below; the caller learns of it through
        // replaced_folder.
        RecordedInstall done{e->id, package.name, e->folder};
        mark_verified(*e, package);
        e->name = package.name;
        e->version = package.version;
        e->folder = std::move(folder);
        e->wv_id.reset();
        e->added = now_ms;
        // The list is rebuilt from the services as they are now, so marks left by an earlier
        // update don't linger.
        e->reinstall.clear();
        for (const auto& s : state.services)
            if (std::ranges::find(s.extensions, e->id) != s.extensions.end())
                e->reinstall.push_back(s.id);
        return done;
    }
    if (installed.size() >= MAX_EXTENSIONS)
        return std::unexpected(fmt::format(fmt::runtime(HOLDS_AT_MOST), MAX_EXTENSIONS));
    Extension e;
    e.id = new_id();
    e.name = package.name;
    e.version = package.version;
    e.key = package.key;
    e.folder = std::move(folder);
    e.added = now_ms;
    mark_verified(e, package);
    // The record is copied in, not moved, because the return below still reads its id and name.
    installed.push_back(e);
    return RecordedInstall{e.id, e.name, std::nullopt};
}

// `id` must not be a view of the record's own id: the record is moved out and erased before `id`
// is read again for the services.
std::optional<RemovedExtension> take_extension(AppState& state, std::string_view id)
{
    auto& installed = state.settings.extensions;
    auto it = std::ranges::find_if(installed, [&](const Extension& e) { return e.id == id; });
    if (it == installed.end())
        return std::nullopt;
    RemovedExtension removed{std::move(*it), {}};
    installed.erase(it);
    for (auto& s : state.services) {
        // std::erase drops every copy of the id, and its count lets a service that held it twice
        // be reported once.
        if (std::erase(s.extensions, std::string(id)) > 0)
            removed.services.push_back(s.id);
    }
    return removed;
}

} // namespace ombrix::extensions
