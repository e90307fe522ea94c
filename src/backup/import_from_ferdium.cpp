/*
 * Reads a Ferdium export, from a chosen file or from given text, and feeds it to the shared import
 * run. The dialog step returns only text: it parses the file to refuse a bad one early and drops
 * the result, and the import parses its text anew. Both use the same reader, so they refuse the
 * same texts. User files are collected before run_import because the merge it calls runs under the
 * state lock, where waiting for the disk would hold up everything else that needs the lock.
 */
#include "backup/import_from_ferdium.h"

#include "backup/ferdium_export.h"
#include "backup/ferdium_mapping.h"
#include "backup/ferdium_user_files.h"
#include "backup/locked_backup.h"
#include "base/utf8.h"
#include "downloads/download_names.h"
#include "shell/app.h"
#include "shell/file_dialog.h"
#include "shell/native_strings.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrix {

namespace {

std::optional<NamedCount> named_count(const std::optional<FerdiumSiteCount>& count)
{
    if (!count)
        return std::nullopt;
    return NamedCount{count->total, count->names};
}

// At most one byte past the limit is read, whatever the file says of its size; a pipe or a device chosen
// in the dialog is refused rather than waited on.
std::expected<std::string, std::string> read_export_file(const std::filesystem::path& path)
{
    const std::string unreadable(FERDIUM_NOT_AN_EXPORT);
    // O_NONBLOCK lets the open of a pipe without a writer return at once. The type is then checked
    // on the open descriptor, not on the path, so it describes the very file that is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::unexpected(unreadable);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(unreadable);
    }
    // Spares reading a file that already reports too large a size. The loop below counts for
    // itself as well, since a file can grow after this check.
    if (static_cast<std::uint64_t>(st.st_size) > FERDIUM_EXPORT_MAX_BYTES) {
        ::close(fd);
        return std::unexpected(std::string(FERDIUM_TOO_BIG));
    }
    std::string text;
    char buffer[65536];
    // The loop runs once more when the text is exactly at the limit: a read of 0 bytes then means
    // the file fits, and anything more takes it over the limit.
    while (text.size() <= FERDIUM_EXPORT_MAX_BYTES) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data came, so it is tried again rather than
        // reported as a failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::unexpected(unreadable);
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (text.size() > FERDIUM_EXPORT_MAX_BYTES)
        return std::unexpected(std::string(FERDIUM_TOO_BIG));
    if (!utf8::is_valid(text))
        return std::unexpected(unreadable);
    return text;
}

std::expected<FerdiumExport, std::string> read_export_text(std::string_view text)
{
    // The lock marker is looked for before parsing, so a locked backup is answered with its own
    // refusal and not with the parser's.
    if (auto refused = reject_locked_backup(text); !refused)
        return std::unexpected(std::move(refused.error()));
    return parse_ferdium_export(text);
}

} // namespace

std::expected<std::optional<std::string>, std::string> choose_ferdium_export(App& app)
{
    platform::DialogRequest request{.kind = platform::DialogKind::open,
                                    .title = tr("pickFerdium"),
                                    .folder = downloads_dir(app),
                                    .filters = {{"Ferdium or Ferdi export", {"ferdium-data", "ferdi-data", "json"}}},
                                    .owner = std::string(MAIN_WINDOW_LABEL)};
    auto chosen = ask_file_dialog(app, std::move(request));
    if (!chosen)
        return std::unexpected(std::move(chosen.error()));
    if (!*chosen)
        return std::optional<std::string>{};
    auto text = read_export_file(**chosen);
    if (!text)
        return std::unexpected(std::move(text.error()));
    if (auto parsed = read_export_text(*text); !parsed)
        return std::unexpected(std::move(parsed.error()));
    return std::optional<std::string>(std::move(*text));
}

std::expected<ImportSummary, std::string> import_ferdium_text(App& app, std::string_view text, ImportChoice choice,
                                                              const AfterImport& after)
{
    auto parsed = read_export_text(text);
    if (!parsed)
        return std::unexpected(std::move(parsed.error()));
    collect_ferdium_user_files(*parsed, app.system());
    // `parsed` is captured by reference, which holds because run_import calls the merge before it
    // returns. The callback must not be kept beyond this function.
    ImportMerge merge = [&parsed](const AppState&, AppState& merged, ImportSummary& summary) {
        FerdiumMapping mapped = build_ferdium_import(*parsed, merged);
        summary.existing = mapped.existing;
        summary.skipped_total = mapped.skipped_total;
        summary.skipped.clear();
        for (auto& skip : mapped.skipped)
            summary.skipped.push_back({std::move(skip.name), std::move(skip.reason), std::move(skip.recipe)});
        summary.plain_sites = named_count(mapped.plain_sites);
        summary.site_services = named_count(mapped.site_services);
    };
    return run_import(app, choice, merge, after);
}

} // namespace ombrix
