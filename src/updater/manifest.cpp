/*
 * Turns the feed's JSON into a single Release for one target, or says why there is none. The entry
 * under `platforms` is tried first and the top level second, both through entry_of, while the
 * version is always taken from the top level. Nothing is checked here beyond shape and size: the
 * version, address and signature are passed on as plain text.
 */
#include "updater/manifest.h"

#include "base/json.h"

namespace ombrix::updater {

namespace {

// url and signature of `entry`: both texts, or none when either is missing; a value of another kind makes
// the manifest unreadable.
std::expected<std::optional<Release>, ManifestProblem> entry_of(const json::Value& entry)
{
    if (!entry.is_object())
        return std::unexpected(ManifestProblem::unreadable);
    auto url = entry.find("url");
    auto signature = entry.find("signature");
    if (url == entry.end() || signature == entry.end())
        return std::optional<Release>{};
    // A present field of the wrong kind is an error, unlike a missing one, so it ends the reading
    // instead of falling back to the top level.
    if (!url->is_string() || !signature->is_string())
        return std::unexpected(ManifestProblem::unreadable);
    return Release{.url = url->get<std::string>(), .signature = signature->get<std::string>()};
}

} // namespace

std::expected<Release, ManifestProblem> read_manifest(std::string_view body, std::string_view target)
{
    if (body.size() > MAX_MANIFEST_BYTES)
        return std::unexpected(ManifestProblem::unreadable);
    auto parsed = json::parse(body);
    if (!parsed || !parsed->is_object())
        return std::unexpected(ManifestProblem::unreadable);
    const auto& manifest = *parsed;
    auto version = manifest.find("version");
    if (version == manifest.end() || !version->is_string())
        return std::unexpected(ManifestProblem::unreadable);

    std::optional<Release> release;
    if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
        if (!platforms->is_object())
            return std::unexpected(ManifestProblem::unreadable);
        if (auto entry = platforms->find(std::string(target)); entry != platforms->end()) {
            auto read = entry_of(*entry);
            if (!read)
                return std::unexpected(read.error());
            // May still be empty when the entry lacks a url or signature; the top level is then
            // tried as if the target were not listed.
            release = *read;
        }
    }
    if (!release) {
        auto read = entry_of(manifest);
        if (!read)
            return std::unexpected(read.error());
        release = *read;
    }
    if (!release)
        return std::unexpected(ManifestProblem::no_entry);
    // entry_of leaves the version blank, so it is filled in here for either source.
    release->version = version->get<std::string>();
    return *release;
}

} // namespace ombrix::updater
