#pragma once

// Where updates come from and which keys verify them. The program's comes from its build settings; the
// scenario driver replaces it with a feed of its own on 127.0.0.1.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::updater {

struct FeedConfig {
    std::vector<std::string> endpoints;
    // minisign public keys as base64 of the whole key file; the backup key may be empty (none).
    std::string pubkey;
    std::string backup_pubkey;
    bool require_signed_version = true;
    // Accepts a download address other than https (never in the program).
    bool insecure_transport = false;
    std::string install_mode = "quiet";
    // The only certificate authorities trusted, and connections to the loopback addresses alone (tests).
    std::optional<std::filesystem::path> ca_file;
    bool loopback_only = false;
};

// The configuration in force: the program's, unless replaced.
FeedConfig feed_config();
// Replaces it for the rest of the process; before start-up.
void replace_feed_config(FeedConfig config);

// `base` with the members of a JSON object laid over it: "endpoints" (list of texts), "pubkey",
// "backupPubkey", "dangerousInsecureTransportProtocol", "requireSignedVersion".
std::expected<FeedConfig, std::string> feed_config_from_json(std::string_view text, FeedConfig base);

} // namespace ombrix::updater
