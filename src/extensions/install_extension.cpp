/*
 * Runs one install from start to finish: fill staging from the package or the folder, check the
 * manifest there, rename staging to the target. A failure at any step goes through one cleanup
 * that removes staging and passes the sentence on.
 */
#include "extensions/install_extension.h"

#include "extensions/install_texts.h"
#include "extensions/manifest.h"

#include <cstdio>
#include <system_error>

namespace ombrix::extensions {

std::expected<InstalledPackage, std::string> install_extension(const InstallJob& job)
{
    // The removal's own error is dropped, so the caller gets the sentence of the step that failed.
    auto cleanup = [&job](std::string sentence) -> std::expected<InstalledPackage, std::string> {
        std::error_code ec;
        std::filesystem::remove_all(job.staging, ec);
        return std::unexpected(std::move(sentence));
    };
    // Set only for a package, and so also the source of `verified` in the result.
    std::optional<std::string> crx_id;
    if (job.is_package) {
        auto id = unpack_package(job.source, job.staging);
        if (!id)
            return cleanup(id.error());
        crx_id = std::move(*id);
    } else if (auto copied = copy_folder(job.source, job.staging); !copied) {
        return cleanup(copied.error());
    }
    auto facts = check_manifest(job.staging, crx_id);
    if (!facts)
        return cleanup(facts.error());
    // Staging lies beside the target, so the rename moves no data and the target appears complete
    // or not at all.
    if (std::rename(job.staging.c_str(), job.target.c_str()) != 0)
        return cleanup(std::string(CANT_COPY));
    return InstalledPackage{std::move(facts->name), std::move(facts->version), std::move(facts->key),
                            crx_id.has_value()};
}

} // namespace ombrix::extensions
