/*
 * Carries an update check from the user's command down to a staged package. check_for_updates
 * passes check_task to the caller's blocking runner; that calls check_and_download, which holds
 * the running flag while run_check works and record_outcome stores the result. A true outcome
 * means an update is staged or being installed. False means there is nothing to install from here,
 * and the held version then separates "available" from "current".
 */
#include "updater/update_check.h"

#include "base/log.h"
#include "base/url.h"
#include "shell/app.h"
#include "state/write_atomic.h"
#include "updater/minisign.h"
#include "updater/release_feed.h"
#include "updater/staged_update.h"
#include "updater/update_records.h"
#include "updater/update_timer.h"

#include <fmt/format.h>

namespace ombrix::updater {

namespace {

using Outcome = std::expected<bool, Failure>;

Failure text_failure(std::string text)
{
    return Failure{FailureKind::text, std::move(text)};
}

// Which of the two keys carries the signature's key id; none when neither does.
std::optional<std::string> chosen_key(const FeedConfig& config, const std::string& signature)
{
    auto id = minisign_key_id(signature);
    if (!id)
        return std::nullopt;
    // The main key is tried before the backup. `id` holds a value at this point, so a key whose
    // own id cannot be read does not match.
    for (const auto* key : {&config.pubkey, &config.backup_pubkey})
        if (!key->empty() && minisign_key_id(*key) == id)
            return *key;
    return std::nullopt;
}

bool https_required(const FeedConfig& config)
{
    return !config.insecure_transport;
}

Outcome run_check(App& app)
{
    auto config = feed_config();
    ReleaseFeed feed(config, app.system(), OMBRIX_VERSION);
    auto checked = feed.check();
    if (!checked)
        return std::unexpected(checked.error());
    if (!*checked) {
        emit_update_held(app, std::nullopt);
        // The version is copied out under the lock and acted on after it, because discard_update
        // locks the same non-recursive mutex and would deadlock inside this block.
        std::optional<std::string> staged;
        {
            auto& slot = update_slot();
            std::lock_guard lock(slot.mutex);
            if (slot.update)
                staged = slot.update->version;
        }
        if (staged) {
            log_line(fmt::format("update {} is no longer offered; discarded", *staged));
            discard_update(app);
        }
        return false;
    }
    PendingUpdate update = std::move(**checked);

    // When neither key has the signature's id, the update goes on as the feed gave it, and the
    // verification within the download refuses it.
    if (auto key = chosen_key(config, update.signature)) {
        bool backup = *key == config.backup_pubkey;
        set_signed_with({update.version, backup, *minisign_key_id(update.signature)});
        if (backup) {
            log_line(fmt::format("update {} is signed with the backup key", update.version));
            // The first feed has already judged the version, so this one accepts any and serves to
            // bind the release to the backup key.
            ReleaseFeed backup_feed(config, app.system(), OMBRIX_VERSION, *key, true);
            auto again = backup_feed.rederive(update.manifest);
            if (!again)
                return std::unexpected(again.error());
            // The second reading replaces the first only when it names the same release: same
            // version and same signature.
            if (*again && (*again)->version == update.version && (*again)->signature == update.signature)
                update = std::move(**again);
        }
    }

    if (https_required(config)) {
        // Done before the package is asked for; a URL that does not parse is refused like one with
        // another scheme.
        auto url = parse_url(update.url);
        if (!url || url->scheme != "https")
            return std::unexpected(text_failure("the update’s download URL is not https"));
    }

    auto kind = app.system().bundle_kind();
    if (kind == platform::BundleKind::deb || kind == platform::BundleKind::rpm) {
        // Compared before emit_update_held stores the new version, so repeated checks log a held
        // release once.
        if (held_version() != update.version)
            log_line(fmt::format("update {} found; left to the package manager", update.version));
        emit_update_held(app, update.version);
        return false;
    }

    {
        auto& slot = update_slot();
        std::lock_guard lock(slot.mutex);
        // The same version is already staged, so nothing is downloaded again; a different one goes
        // on and replaces it.
        if (slot.update && slot.update->version == update.version)
            return true;
    }
    if (update_installing().load())
        return true;

    auto bytes = feed.download(update);
    if (!bytes)
        return std::unexpected(bytes.error());
    auto path = update_file_path(app);
    if (!path)
        return std::unexpected(text_failure("no folder"));
    {
        auto& slot = update_slot();
        std::lock_guard lock(slot.mutex);
        // Asked a second time because the download ran without the lock, and an install may have
        // begun in the meantime.
        if (update_installing().load())
            return true;
        // The file is written before the slot is set, under one lock, so a failed write leaves the
        // slot with its earlier update.
        if (auto written = write_atomic(*path, *bytes, true); !written)
            return std::unexpected(Failure{FailureKind::io, written.error().display()});
        slot.update = update;
    }
    set_downloaded_version(update.version);
    // Whole division rounds down: 5,000,000 bytes are logged as 4 MB.
    log_line(fmt::format("update {} downloaded ({} MB)", update.version, bytes->size() / 1'048'576));
    emit_update_ready(app, update.version);
    return true;
}

void record_outcome(App& app, const Outcome& outcome)
{
    std::optional<std::uint64_t> ok_ms;
    std::optional<std::uint64_t> failed_ms;
    {
        auto status = check_status();
        std::uint64_t now = app.clock().wall_filetime();
        if (!outcome) {
            // Only the first failure of a run sets the time: failures at 1000 and 2000 keep 1000.
            // The reason is renewed each time, and the last success stays.
            if (!status.failing_since)
                status.failing_since = now;
            status.reason = update_error_message(outcome.error());
        } else {
            status.failing_since.reset();
            status.reason.reset();
            status.last_success = now;
        }
        // Both times are converted here, before `status` is moved away below.
        if (status.last_success)
            ok_ms = filetime_to_unix_ms(*status.last_success);
        if (status.failing_since)
            failed_ms = filetime_to_unix_ms(*status.failing_since);
        set_check_status(std::move(status));
    }
    if (!app.has_shared())
        return;
    auto& shared = app.shared();
    auto guard = shared.lock();
    // A failure that follows a failure changes neither time, so it asks for no save.
    if (shared.state.update_ok != ok_ms || shared.state.update_failed != failed_ms) {
        shared.state.update_ok = ok_ms;
        shared.state.update_failed = failed_ms;
        shared.request_save();
    }
}

} // namespace

std::expected<bool, Failure> check_and_download(App& app)
{
    // The exchange reads and sets the flag in one step, so of two callers arriving together one
    // gets through. The other leaves without recording a failure and without clearing the flag.
    if (check_running().exchange(true))
        return std::unexpected(text_failure("a check is already running"));
    auto outcome = run_check(app);
    record_outcome(app, outcome);
    // Cleared after the outcome is recorded, so the next check cannot overlap this one's record.
    check_running().store(false);
    return outcome;
}

std::expected<bool, std::string> check_task(App& app)
{
    auto outcome = check_and_download(app);
    if (!outcome) {
        // The log gets the failure's own text, the caller the sentence made for the user.
        log_line(fmt::format("update check failed: {}", outcome.error().text));
        return std::unexpected(capitalize_first(update_error_message(outcome.error())));
    }
    return *outcome;
}

std::expected<std::string, std::string> check_for_updates(
    App& app, const std::function<std::expected<bool, std::string>(std::function<std::expected<bool, std::string>()>)>& run_blocking)
{
    update_url_override(app);
    // An early answer with the user's sentence. A check that starts just after this look is still
    // caught by the exchange in check_and_download.
    if (check_running().load())
        return std::unexpected(std::string(ALREADY_CHECKING));
    auto ready = run_blocking([&app] { return check_task(app); });
    if (!ready)
        return std::unexpected(ready.error());
    if (*ready)
        return std::string("ready");
    if (held_version())
        return std::string("available");
    return std::string("current");
}

} // namespace ombrix::updater
