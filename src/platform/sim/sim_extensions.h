#pragma once

#include "platform/browser_extensions.h"
#include "platform/main_loop.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::platform::sim {

class SimWebEngine;

// The calls the simulated engine can be made to fail: the listing at once, an add, a removal or a turning
// on through its completion, and `too_old`: no profile offers extensions.
enum class SimExtensionFailure { list, add, remove, enable, too_old };

std::optional<SimExtensionFailure> sim_extension_failure_from_name(std::string_view name);

// The product's engine's words for a profile without extensions.
inline constexpr std::string_view SIM_EXTENSIONS_TOO_OLD = "this WebView2 Runtime is too old (needs ICoreWebView2Profile7)";

// The simulated engine's browser extensions, kept per profile (a view's data folder and store, as its
// cookies are). An added folder gets an id of 32 letters a to p made from the folder's path, as the engine
// names unpacked extensions by their path: the same folder has the same id in every profile, a new folder a
// new id. Completions are posted to the main loop. Any thread unless a member says otherwise.
class SimExtensions final : public BrowserExtensions {
public:
    struct Entry {
        std::string id;
        bool enabled = true;
        std::filesystem::path folder;
        bool operator==(const Entry&) const = default;
    };
    struct Profile {
        // The service view that last asked for this profile ("svc-<id>"), empty when none did.
        std::string owner;
        std::vector<Entry> entries;
    };
    // One call the core made: "profile", "list", "add", "remove" or "enable", with the asking view's label
    // (or the profile's owner) and the id or folder it named.
    struct Call {
        std::string call;
        std::string view;
        std::string argument;
        bool operator==(const Call&) const = default;
    };

    SimExtensions(MainLoop& loop, const SimWebEngine& engine) : m_loop(loop), m_engine(engine) {}

    // As long as the engine has the browser_extensions feature; without it every profile is too old.
    bool supported() const override;
    // Main thread.
    PlatformResult<std::shared_ptr<ExtensionProfile>> profile(WebView& view) override;

    // --- for tests

    // From now on that call fails (none: nothing fails).
    void set_failure(std::optional<SimExtensionFailure> failure);
    std::optional<SimExtensionFailure> failure() const;
    // What the profile of the store holds, as if the engine kept it from an earlier run; `owner` as above.
    void put(const std::string& store, std::string owner, std::vector<Entry> entries);
    // Every profile asked for or put, by its store key.
    std::map<std::string, Profile> profiles() const;
    std::vector<Call> calls() const;
    void clear_calls();

    // The id an added folder gets.
    static std::string id_of_folder(const std::filesystem::path& folder);

private:
    class SimProfile;
    friend class SimProfile;

    MainLoop& m_loop;
    const SimWebEngine& m_engine;
    mutable std::mutex m_mutex;
    std::optional<SimExtensionFailure> m_failure;
    std::map<std::string, Profile> m_profiles;
    std::vector<Call> m_calls;
};

} // namespace ombrix::platform::sim
