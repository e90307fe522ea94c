/*
 * Finds, downloads, verifies and starts updates. check fetches the manifest and turns it into a
 * PendingUpdate, which carries everything the later steps need: address, signature, key and the
 * manifest text itself, so that rederive can repeat the decision without the network. download
 * returns bytes only after verify has accepted them, and install writes the bytes it is given,
 * starts the installer and ends the program. The methods are const and keep no progress between
 * calls; the caller passes the update and the bytes along.
 */
#include "updater/release_feed.h"

#include "shell/semver.h"
#include "state/write_atomic.h"
#include "updater/https_fetch.h"
#include "updater/manifest.h"
#include "updater/minisign.h"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace ombrix::updater {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view SIGNED_PREFIX = "ombrix ";

// total_timeout keeps its default of 0, so only the stall rule limits the time unless the caller
// sets it, as fetch_manifest does.
FetchOptions fetch_options(const FeedConfig& config, std::size_t max_bytes, std::string accept)
{
    return FetchOptions{
        .max_bytes = max_bytes,
        .accept = std::move(accept),
        .allow_http = config.insecure_transport,
        .ca_file = config.ca_file,
        .loopback_only = config.loopback_only,
    };
}

// A private folder of its own for the installer, so that nobody else can swap it before it starts.
std::expected<fs::path, std::string> make_install_folder()
{
    std::error_code ec;
    auto temp = fs::temp_directory_path(ec);
    if (ec)
        return std::unexpected(ec.message());
    std::string pattern = (temp / "ombrix-update-XXXXXX").string();
    // mkdtemp creates the folder with access for its owner alone and writes the chosen name over
    // the six X characters, so `pattern` holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        return std::unexpected(std::error_code(errno, std::generic_category()).message());
    return fs::path(pattern);
}

} // namespace

std::vector<std::string> installer_arguments(std::string_view install_mode, const std::vector<std::string>& own_args)
{
    std::vector<std::string> args;
    args.emplace_back(install_mode == "quiet" ? "/S" : "/P");
    args.emplace_back("/UPDATE");
    // The first argument is the program's own name and is left out. For quiet mode and {"ombrix",
    // "--hidden"} the result is /S /UPDATE /ARGS --hidden; /ARGS has to come after the installer's
    // own switches because the program's arguments follow it.
    if (own_args.size() > 1) {
        args.emplace_back("/ARGS");
        args.insert(args.end(), own_args.begin() + 1, own_args.end());
    }
    return args;
}

// An empty `pubkey` means the configured one. It is read from m_config because `config` has
// already been moved from, so m_config must be declared before m_pubkey.
ReleaseFeed::ReleaseFeed(FeedConfig config, platform::System& system, std::string running_version, std::string pubkey,
                         bool any_version)
    : m_config(std::move(config)), m_system(system), m_running_version(std::move(running_version)),
      m_pubkey(pubkey.empty() ? m_config.pubkey : std::move(pubkey)), m_any_version(any_version)
{
}

// Asks the endpoints in order and returns the first answer with a 2xx status. The body is not read
// here, so an unreadable manifest from one endpoint does not lead to the next.
std::expected<std::string, Failure> ReleaseFeed::fetch_manifest() const
{
    if (m_config.endpoints.empty())
        return std::unexpected(Failure{FailureKind::updater, "no update endpoints are configured"});
    std::optional<Failure> last;
    for (const auto& endpoint : m_config.endpoints) {
        // The feed itself is always https, whatever the downloads may be allowed.
        auto options = fetch_options(m_config, MAX_MANIFEST_BYTES, "application/json");
        options.allow_http = false;
        // Bounds each endpoint separately: with three endpoints the whole search can take up to
        // three minutes.
        options.total_timeout = std::chrono::seconds(60);
        auto answer = https_get(endpoint, options);
        if (!answer) {
            last = Failure{FailureKind::network, answer.error()};
            continue;
        }
        if (answer->status < 200 || answer->status > 299) {
            last = Failure{FailureKind::no_manifest,
                           fmt::format("the update feed answered with status {}", answer->status)};
            continue;
        }
        return std::move(answer->body);
    }
    // Always set here: the list is not empty, and each pass either returned or recorded its
    // failure. Only the last one is reported.
    return std::unexpected(*last);
}

// The decision shared by check and rederive; an empty optional means there is nothing to install,
// which is not a failure.
std::expected<std::optional<PendingUpdate>, Failure> ReleaseFeed::offered(std::string_view manifest,
                                                                         EntryRule rule) const
{
    auto release = read_manifest(manifest, m_system.update_target());
    if (!release) {
        // A feed that does not serve this system is normal when checking, but when a stored
        // manifest is read again the entry was expected, so rederive reports its absence.
        if (release.error() == ManifestProblem::no_entry && rule == EntryRule::no_entry_is_none)
            return std::optional<PendingUpdate>{};
        if (release.error() == ManifestProblem::no_entry)
            return std::unexpected(Failure{FailureKind::unreadable_manifest,
                                           fmt::format("the manifest has no entry for {}", m_system.update_target())});
        return std::unexpected(Failure{FailureKind::unreadable_manifest, "the manifest is not readable"});
    }
    auto offered_version = parse_semver(release->version);
    if (!offered_version)
        return std::unexpected(Failure{FailureKind::updater, fmt::format("bad version {:?}", release->version)});
    // With m_any_version the comparison is skipped, so the same or an older version is offered
    // too, and the running version need not be readable.
    if (!m_any_version) {
        auto running = parse_semver(m_running_version);
        if (!running)
            return std::unexpected(Failure{FailureKind::updater, fmt::format("bad version {:?}", m_running_version)});
        // An equal version is no update: running 0.2.0, an offer of 0.2.0 gives none and 0.3.0
        // gives an update.
        if (compare_semver(*offered_version, *running) != std::strong_ordering::greater)
            return std::optional<PendingUpdate>{};
    }
    return PendingUpdate{
        .version = release->version,
        .url = release->url,
        .signature = release->signature,
        .manifest = std::string(manifest),
        .pubkey = m_pubkey,
    };
}

std::expected<std::optional<PendingUpdate>, Failure> ReleaseFeed::check() const
{
    auto manifest = fetch_manifest();
    if (!manifest)
        return std::unexpected(manifest.error());
    return offered(*manifest, EntryRule::no_entry_is_none);
}

std::expected<std::optional<PendingUpdate>, Failure> ReleaseFeed::rederive(std::string_view manifest) const
{
    return offered(manifest, EntryRule::no_entry_fails);
}

// Uses the key stored in the update, not m_pubkey, so the result depends on the key chosen when
// the update was derived.
std::expected<void, Failure> ReleaseFeed::verify(const PendingUpdate& update, std::string_view bytes) const
{
    auto trusted = verify_minisign(update.pubkey, update.signature, bytes);
    if (!trusted)
        return std::unexpected(Failure{FailureKind::signature, trusted.error().text});
    if (m_config.require_signed_version) {
        if (!trusted->starts_with(SIGNED_PREFIX))
            return std::unexpected(Failure{FailureKind::signature, "the signature names no version"});
        auto signed_version = std::string_view(*trusted).substr(SIGNED_PREFIX.size());
        // The manifest's version is not signed by itself; the trusted comment ties it to the
        // package, so an old package listed under a newer number is refused. The texts must be
        // identical: "ombrix 0.2.0" matches only "0.2.0", not "v0.2.0".
        if (signed_version != update.version)
            return std::unexpected(Failure{FailureKind::signature,
                                           fmt::format("the package was signed for version {:?}, not {:?}",
                                                       signed_version, update.version)});
    }
    return {};
}

std::expected<std::string, Failure> ReleaseFeed::download(const PendingUpdate& update) const
{
    // Here allow_http follows the configuration, unlike for the manifest; the signature is checked
    // in either case.
    auto options = fetch_options(m_config, MAX_PACKAGE_BYTES, "application/octet-stream");
    auto answer = https_get(update.url, options);
    if (!answer)
        return std::unexpected(Failure{FailureKind::network, answer.error()});
    if (answer->status < 200 || answer->status > 299)
        return std::unexpected(
            Failure{FailureKind::network, fmt::format("Download request failed with status: {}", answer->status)});
    // The whole package is in memory and checked before the caller sees any of it, so a refused
    // download leaves nothing on disk.
    if (auto verified = verify(update, answer->body); !verified)
        return std::unexpected(verified.error());
    return std::move(answer->body);
}

// Writes the bytes as they are given; the signature check belongs to download and is not repeated
// here. On success the process ends, so a caller normally sees only failures.
std::expected<void, Failure> ReleaseFeed::install(const PendingUpdate& update, std::string_view bytes,
                                                  const std::function<void()>& before_start) const
{
    // Checked before anything is written or before_start is called, so other builds are left
    // untouched.
    if (m_system.bundle_kind() != platform::BundleKind::nsis)
        return std::unexpected(Failure{
            FailureKind::updater,
            fmt::format("a {} build has no installer to start", platform::bundle_kind_name(m_system.bundle_kind()))});
    auto folder = make_install_folder();
    if (!folder)
        return std::unexpected(Failure{FailureKind::updater, "no folder for the installer: " + folder.error()});
    fs::path installer = *folder / fmt::format("Ombrix_{}_x64-setup.exe", update.version);
    if (auto written = write_atomic(installer, bytes, true); !written)
        return std::unexpected(Failure{FailureKind::updater, "the installer could not be written: " + written.error().display()});
    // Called once the installer is on disk, so a failed write does not trigger it, but a failed
    // start comes after it and nothing here undoes its effects. It must hold a callable, as an
    // empty std::function throws.
    before_start();
    auto started = m_system.start_installer(installer, installer_arguments(m_config.install_mode, m_system.args()));
    if (!started) {
        std::error_code ec;
        // The overload with an error code does not throw for file system errors, so a failed
        // clean-up does not hide why the installer did not start.
        fs::remove_all(*folder, ec);
        return std::unexpected(Failure{FailureKind::updater, "the installer could not be started: " + started.error()});
    }
    // The program leaves at once so that the installer can replace it; the folder stays because
    // the installer is running from it.
    m_system.exit_process(0);
    return {};
}

} // namespace ombrix::updater
