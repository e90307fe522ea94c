#pragma once

// The feed as the check and the install use it: asking for a newer release, fetching and verifying its
// package, and handing the package to the installer.

#include "platform/system.h"
#include "updater/feed_config.h"
#include "updater/staged_update.h"
#include "updater/update_failure.h"

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::updater {

inline constexpr std::size_t MAX_PACKAGE_BYTES = 256u * 1024 * 1024;

class ReleaseFeed {
public:
    // `pubkey`: the key that must verify what this feed offers (the configuration's when empty);
    // `any_version`: offers a release whatever its version, else only one newer than `running_version`.
    ReleaseFeed(FeedConfig config, platform::System& system, std::string running_version, std::string pubkey = {},
                bool any_version = false);

    // None: nothing newer is offered, or the manifest has nothing for this system.
    std::expected<std::optional<PendingUpdate>, Failure> check() const;
    // The update that a manifest already received offers, read again under this feed's rules.
    std::expected<std::optional<PendingUpdate>, Failure> rederive(std::string_view manifest) const;
    // The package's bytes, verified.
    std::expected<std::string, Failure> download(const PendingUpdate& update) const;
    std::expected<void, Failure> verify(const PendingUpdate& update, std::string_view bytes) const;
    // Writes the installer to a folder of its own, runs `before_start`, starts the installer and ends the
    // process. Returns only when it could not.
    std::expected<void, Failure> install(const PendingUpdate& update, std::string_view bytes,
                                         const std::function<void()>& before_start) const;

private:
    enum class EntryRule { no_entry_is_none, no_entry_fails };
    std::expected<std::optional<PendingUpdate>, Failure> offered(std::string_view manifest, EntryRule rule) const;
    std::expected<std::string, Failure> fetch_manifest() const;

    FeedConfig m_config;
    platform::System& m_system;
    std::string m_running_version;
    std::string m_pubkey;
    bool m_any_version;
};

// The installer's command line after its path: quiet or passive, the update switch, then the program's own
// arguments.
std::vector<std::string> installer_arguments(std::string_view install_mode, const std::vector<std::string>& own_args);

} // namespace ombrix::updater
