/*
 * Supplies the updater's feed settings. They come from the values built into the program until a
 * replacement is stored, and from then on every call returns a copy of that replacement. A
 * separate parser lays a JSON object over a given base and returns the result without storing it,
 * so the caller has to pass it to replace_feed_config for it to take effect.
 */
#include "updater/feed_config.h"

#include "base/json.h"
#include "chrome/updater_config.h"

#include <mutex>

#ifndef OMBRIX_UPDATE_BACKUP_PUBKEY
#error "the build must define OMBRIX_UPDATE_BACKUP_PUBKEY (empty for none)"
#endif

namespace ombrix::updater {

namespace {

FeedConfig program_feed_config()
{
    const auto& built = chrome::updater_config();
    FeedConfig config;
    for (auto e : built.endpoints)
        config.endpoints.emplace_back(e);
    config.pubkey = built.pubkey;
    config.backup_pubkey = OMBRIX_UPDATE_BACKUP_PUBKEY;
    config.require_signed_version = built.require_signed_version;
    config.install_mode = built.windows_install_mode;
    return config;
}

// `replaced` stays empty until the first replacement; the mutex guards each read and write of it.
struct Current {
    std::mutex mutex;
    std::optional<FeedConfig> replaced;
};

Current& current()
{
    // Built on first use, which C++ makes safe between threads.
    static Current c;
    return c;
}

} // namespace

FeedConfig feed_config()
{
    auto& c = current();
    std::lock_guard lock(c.mutex);
    // Copied while the lock is held, so a later replacement does not alter what the caller already
    // has.
    if (c.replaced)
        return *c.replaced;
    return program_feed_config();
}

void replace_feed_config(FeedConfig config)
{
    auto& c = current();
    std::lock_guard lock(c.mutex);
    c.replaced = std::move(config);
}

// `base` is taken by value: keys absent from the text keep its settings, and after an error the
// half-changed copy is dropped.
std::expected<FeedConfig, std::string> feed_config_from_json(std::string_view text, FeedConfig base)
{
    auto parsed = json::parse(text);
    if (!parsed)
        return std::unexpected(parsed.error().message());
    if (!parsed->is_object())
        return std::unexpected(std::string("the updater configuration is not an object"));
    // get throws on a wrong type, such as a number for "pubkey"; the catch turns that into an
    // ordinary error.
    try {
        for (const auto& [key, value] : parsed->items()) {
            // The list replaces the base's endpoints and is not added to them.
            if (key == "endpoints")
                base.endpoints = value.get<std::vector<std::string>>();
            else if (key == "pubkey")
                base.pubkey = value.get<std::string>();
            else if (key == "backupPubkey")
                base.backup_pubkey = value.get<std::string>();
            else if (key == "dangerousInsecureTransportProtocol")
                base.insecure_transport = value.get<bool>();
            else if (key == "requireSignedVersion")
                base.require_signed_version = value.get<bool>();
            else
                return std::unexpected("unknown key " + key);
        }
    } catch (const json::Value::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    return base;
}

} // namespace ombrix::updater
