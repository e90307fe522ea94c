/*
 * Turns the bytes of the state file into a state to run with, and the outcome depends on how far
 * reading gets. A missing file gives the first-start state, and one that cannot be read gives an
 * empty state with saving off. Text that does not parse is renamed aside and replaced by a daily
 * backup or a fresh start. Text that parses is repaired and used, with a copy of its bytes kept
 * when the repair mark is set or the format is newer. The mark and the left-out counts are shared
 * with the reading code, so they are cleared before the read and looked at after it.
 */
#include "state/load_state.h"

#include "base/log.h"
#include "base/time.h"
#include "platform/posix/real_clock.h"
#include "state/backup_folder.h"
#include "state/fresh_state.h"
#include "state/local_date.h"
#include "state/parse_backup.h"
#include "state/read_app_state.h"
#include "state/repair.h"
#include "state/repair_notes.h"
#include "state/resolve_path.h"

#include <fmt/format.h>

namespace ombrix {

namespace fs = std::filesystem;

namespace {

// Eight waits lie between nine reads, so no wait follows the last failure.
constexpr std::size_t MAX_READS = READ_RETRY_DELAYS.size() + 1;
// Reads that fail are always tried again this many times; later failures only when another program
// evidently holds the file.
constexpr std::size_t UNCONDITIONAL_RETRIES = 3;

// Holds references only, so it must not outlive the load call whose options it points to.
struct Context {
    FileOps& files;
    platform::Clock& clock;
    const LoadOptions& options;
};

// `failed_reads` includes the failure being judged. A full disk, for example, is tried again after
// failures 1 to 3 and given up at the 4th, after 100 + 200 + 300 = 600 ms.
bool worth_another_read(Context& cx, const fs::path& path, const IoError& error, std::size_t failed_reads)
{
    // A missing file is an answer, not a fault, so a first start does not wait. The upper bound
    // also keeps the caller's index into the delays in range.
    if (error.kind == IoErrorKind::not_found || failed_reads >= MAX_READS)
        return false;
    if (failed_reads <= UNCONDITIONAL_RETRIES)
        return true;
    switch (error.kind) {
    case IoErrorKind::busy:
    case IoErrorKind::sharing_violation:
    case IoErrorKind::lock_violation:
        return true;
    case IoErrorKind::permission_denied:
        // Denied while the file is plainly there: usually a scanner or a sync tool holding it for a moment.
        return cx.files.metadata(path).has_value();
    default:
        return false;
    }
}

IoResult<std::string> read_with_retries(Context& cx, const fs::path& path)
{
    for (std::size_t failed = 1;; ++failed) {
        auto read = cx.files.read(path);
        if (read || !worth_another_read(cx, path, read.error(), failed))
            return read;
        // The first failure uses delay 0 and the eighth delay 7; the ninth was already refused
        // above.
        cx.clock.sleep_for(READ_RETRY_DELAYS[failed - 1]);
    }
}

// The first free name state.broken-<ms>.json, state.broken-<ms>-2.json, ... beside `path`. A name counts
// as taken when any entry has it, a dangling link included, so that nothing is ever replaced by the move.
fs::path aside_path(Context& cx, const fs::path& path)
{
    // The time is taken once, so the candidates differ only in their number.
    const std::uint64_t ms = now_ms(cx.clock);
    const std::string name = path.filename().string();
    fs::path candidate = path.parent_path() / with_extension(name, fmt::format("broken-{}.json", ms));
    for (std::uint64_t n = 2; cx.files.entry_metadata(candidate).has_value(); ++n)
        candidate = path.parent_path() / with_extension(name, fmt::format("broken-{}-{}.json", ms, n));
    return candidate;
}

// Empty when the folder lists no dates, otherwise a sentence with a leading space, ready to be
// appended to a finished one. It goes by the dates alone: a backup that could not be restored
// still counts.
std::string backups_hint(Context& cx, const fs::path& state_path)
{
    fs::path folder = backups_dir(state_path);
    if (list_backup_dates(folder, cx.files).empty())
        return {};
    return " Daily backups are in " + display_path(folder) +
           "; Settings → Privacy and security → Restore brings one back.";
}

std::string left_as_is_text(Context& cx, const fs::path& path, std::string_view error)
{
    return "The file was left as it is: " + display_path(path) + " (" + std::string(error) + ")." +
           backups_hint(cx, path);
}

// Plain defaults without memory tuning, used where saving is off for the session.
AppState empty_state()
{
    AppState state;
    state.settings = settings_default();
    return state;
}

// A caller's `total_memory` replaces the system query entirely: if it returns nothing, the memory
// counts as unknown and the system is not asked.
AppState first_start_state(Context& cx)
{
    return fresh_state(cx.options.total_memory ? cx.options.total_memory() : system_total_memory());
}

struct RestoredBackup {
    std::string date;
    AppState state;
};

// The newest daily backup that is not dated after tomorrow, not larger than the limit, readable and
// accepted as a backup.
std::optional<RestoredBackup> newest_usable_backup(Context& cx, const fs::path& resolved)
{
    fs::path folder = backups_dir(resolved);
    auto dates = drop_future_backup_dates(list_backup_dates(folder, cx.files), today_local_date(cx.clock));
    // Walking from the back gives the newest first, which relies on the dates being in ascending
    // order.
    for (auto date = dates.rbegin(); date != dates.rend(); ++date) {
        fs::path candidate = daily_backup_path(folder, *date);
        // The size is checked before reading, so an oversized file is not loaded into memory. Each
        // failed check moves on to the next older backup.
        auto meta = cx.files.metadata(candidate);
        if (!meta || meta->size > MAX_RESTORED_BACKUP_BYTES)
            continue;
        auto text = cx.files.read(candidate);
        if (!text)
            continue;
        auto state = parse_backup(*text, now_ms(cx.clock));
        if (!state)
            continue;
        return RestoredBackup{*date, std::move(*state)};
    }
    return std::nullopt;
}

LoadedState load_unreadable_text(Context& cx, const fs::path& path, const JsonError& error)
{
    const std::string full = error.message();
    const std::string cleaned = clean_json_error(error);
    // Links are followed first, so the rename moves the real file and not the link, and backups
    // are looked for beside the real file.
    const fs::path resolved = resolve_path(path);
    const fs::path aside = aside_path(cx, resolved);
    // The move decides whether this session may save: with the damaged file still in place, the
    // first save would replace it.
    const bool moved = cx.files.rename(resolved, aside).has_value();
    log_line(fmt::format("state unreadable ({}); {}", cleaned,
                         moved ? "moved to " + aside.filename().string() : std::string("not saving this session")));

    LoadedState loaded;
    if (!moved) {
        loaded.state = empty_state();
        loaded.notice = "Ombrix’s saved services and settings were damaged, so it started empty and saves nothing "
                        "this session. " +
                        left_as_is_text(cx, resolved, full);
        loaded.saving = false;
        return loaded;
    }
    if (auto backup = newest_usable_backup(cx, resolved)) {
        log_line(fmt::format("restored the backup of {}", backup->date));
        loaded.state = std::move(backup->state);
        loaded.notice = fmt::format(
            "Ombrix’s saved services and settings were damaged, so it restored the backup from {}. Changes since "
            "then are lost. If you used a custom download folder, set it again in Settings. The damaged file is "
            "kept as {}.",
            day_and_month_text(backup->date), aside.filename().string());
        loaded.restored = true;
        return loaded;
    }
    // The damaged file is out of the way by now, so this is treated like a first start, memory
    // tuning included, and saving stays on.
    loaded.state = first_start_state(cx);
    loaded.notice = "Ombrix’s saved services and settings were damaged, so it started empty; this session is saved "
                    "as usual. The damaged file is kept as " +
                    display_path(aside) + "." + backups_hint(cx, resolved);
    return loaded;
}

// Partial damage: the bytes as they were read are kept beside the file before the first save replaces it.
std::optional<std::string> keep_original(Context& cx, const fs::path& path, std::string_view bytes)
{
    const fs::path aside = aside_path(cx, path);
    std::string suffix;
    if (auto kept = write_new_file(cx.files, aside, bytes); !kept) {
        log_line(fmt::format("could not keep the original state: {}", kept.error().display()));
    } else {
        log_line(fmt::format("kept the original state as {}", aside.filename().string()));
        suffix = " The original file is kept as " + display_path(aside) + ".";
    }
    // A repair that left nothing out, such as a setting out of range, is copied and logged but
    // gives the user no notice.
    const LeftOutCounts left_out = left_out_counts();
    if (left_out.services == 0 && left_out.workspaces == 0 && !left_out.settings)
        return std::nullopt;
    // Each part goes in front of the text so far, so the notice reads settings, services,
    // workspaces, kept file.
    if (left_out.workspaces > 0)
        suffix = fmt::format(" Workspaces left out: {}.", left_out.workspaces) + suffix;
    if (left_out.services > 0)
        suffix = fmt::format(" Services left out: {}.", left_out.services) + suffix;
    // Every setting is back at its default, the app lock included: the user has to know.
    if (left_out.settings)
        suffix = " All settings are back to their defaults." + suffix;
    return "Ombrix couldn’t read part of its saved file." + suffix;
}

void keep_newer_copy(Context& cx, const fs::path& path, std::uint32_t schema, std::string_view bytes)
{
    // The name depends on the format number alone, so later starts with the same format find the
    // first copy and leave it as it is.
    const std::string name = fmt::format("state.json.newer-{}.bak", schema);
    auto kept = write_new_file(cx.files, path.parent_path() / name, bytes);
    if (kept)
        log_line(fmt::format("state is from a newer Ombrix (format {}); kept a copy as {}", schema, name));
    else if (kept.error().kind == IoErrorKind::already_exists)
        log_line(fmt::format("state is from a newer Ombrix (format {}); its copy is kept already", schema));
    else
        log_line(fmt::format("state is from a newer Ombrix (format {}); could not keep a copy: {}", schema,
                             kept.error().display()));
}

LoadedState load_read_text(Context& cx, const fs::path& path, const std::string& bytes)
{
    // What an earlier read left in the mark and the counts would otherwise be reported for this
    // file.
    clear_repair_mark();
    clear_left_out_counts();
    auto read = read_app_state(bytes);
    if (!read)
        return load_unreadable_text(cx, path, read.error());

    LoadedState loaded;
    loaded.state = std::move(*read);
    repair_state(loaded.state, now_ms(cx.clock));
    // Checked after both the read and the repair, so a mark set by either leads to a copy.
    if (repair_mark())
        loaded.notice = keep_original(cx, path, bytes);
    if (loaded.state.schema > STATE_SCHEMA)
        keep_newer_copy(cx, path, loaded.state.schema, bytes);
    return loaded;
}

} // namespace

std::string display_path(const fs::path& path)
{
    constexpr std::string_view UNC_PREFIX = R"(\\?\UNC\)";
    constexpr std::string_view LONG_PREFIX = R"(\\?\)";
    std::string text = path.string();
    // The UNC prefix has to be tested first because it begins with the long one:
    // "\\?\UNC\server\share" would otherwise be shown as "UNC\server\share".
    if (text.starts_with(UNC_PREFIX))
        return R"(\\)" + text.substr(UNC_PREFIX.size());
    if (text.starts_with(LONG_PREFIX))
        return text.substr(LONG_PREFIX.size());
    return text;
}

LoadedState load_state(const fs::path& config_folder, const LoadOptions& options)
{
    return load_state_file(config_folder / "state.json", options);
}

LoadedState load_state_file(const fs::path& state_path, const LoadOptions& options)
{
    Context cx{options.files ? *options.files : real_file_ops(),
               options.clock ? *options.clock : platform::posix::real_clock(), options};

    auto bytes = read_with_retries(cx, state_path);
    if (!bytes) {
        LoadedState loaded;
        // No notice and no log line here; saving stays on, so the first save can create the file.
        if (bytes.error().kind == IoErrorKind::not_found) {
            loaded.state = first_start_state(cx);
            return loaded;
        }
        const std::string error = bytes.error().display();
        log_line(fmt::format("could not read state ({}); not saving this session", error));
        loaded.state = empty_state();
        loaded.notice = "Ombrix couldn’t open its saved services and settings, so it started empty and saves "
                        "nothing this session. " +
                        left_as_is_text(cx, state_path, error);
        // The file may be intact and merely held by another program, so a save must not replace it
        // with the empty state.
        loaded.saving = false;
        loaded.unreadable = true;
        return loaded;
    }

    LoadedState loaded = load_read_text(cx, state_path, *bytes);
    // Keeps the promise in LoadedState that a notice, when there is one, has text.
    if (loaded.notice && loaded.notice->empty())
        loaded.notice.reset();
    return loaded;
}

} // namespace ombrix
