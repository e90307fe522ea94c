/*
 * Simulates the extension store of browser profiles. A view is mapped to a store name, and
 * profile() returns a handle that knows only this name and the shared owner object. Each operation
 * on the handle locks the owner, logs the call, applies a set failure or the change, and posts its
 * answer to the main loop once the lock is released. Views with the same store key therefore work
 * on the same list of extensions.
 */
#include "platform/sim/sim_extensions.h"

#include "platform/sim/sim_web_engine.h"
#include "platform/sim/sim_webview.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace ombrix::platform::sim {

namespace {

constexpr std::string_view FAILED = "the simulated engine refused the call";

std::uint64_t fnv(std::string_view text, std::uint64_t seed)
{
    std::uint64_t h = seed;
    // Reading bytes as unsigned keeps values above 127 from being sign-extended into the high
    // bits. The multiplication wraps at 64 bits, which is intended for this kind of hash.
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

} // namespace

// Names must match exactly; anything else gives nullopt.
std::optional<SimExtensionFailure> sim_extension_failure_from_name(std::string_view name)
{
    if (name == "list")
        return SimExtensionFailure::list;
    if (name == "add")
        return SimExtensionFailure::add;
    if (name == "remove")
        return SimExtensionFailure::remove;
    if (name == "enable")
        return SimExtensionFailure::enable;
    if (name == "too_old")
        return SimExtensionFailure::too_old;
    return std::nullopt;
}

std::string SimExtensions::id_of_folder(const std::filesystem::path& folder)
{
    // Normalising works on the text alone, so "/x/./ext" and "/x/ext" get the same id without the
    // disk being read.
    std::string text = folder.lexically_normal().string();
    std::string id;
    // Two hashes of the same text with different seeds give 16 letters each, 32 in all. Every four
    // bits become a letter from a to p, lowest bits first: a half ending in hex 2f starts with
    // "pc".
    for (std::uint64_t half : {fnv(text, 14695981039346656037ULL), fnv(text, 0x9e3779b97f4a7c15ULL)})
        for (int i = 0; i < 16; ++i)
            id += static_cast<char>('a' + ((half >> (i * 4)) & 15U));
    return id;
}

// Looks its profile up by name on every call, so it also sees a profile replaced by put(). It
// holds a plain reference, so the SimExtensions object must outlive it.
class SimExtensions::SimProfile final : public ExtensionProfile {
public:
    SimProfile(SimExtensions& owner, std::string store) : m_owner(owner), m_store(std::move(store)) {}

    PlatformResult<void> list(ExtensionListDone done) override
    {
        std::vector<ProfileExtension> listed;
        {
            std::lock_guard lock(m_owner.m_mutex);
            // Creates an empty profile if the store has none yet.
            auto& profile = m_owner.m_profiles[m_store];
            m_owner.m_calls.push_back({"list", profile.owner, {}});
            // This failure is returned directly and `done` is never called. The other operations
            // return success and report their failure through `done`.
            if (m_owner.m_failure == SimExtensionFailure::list)
                return std::unexpected(std::string(FAILED));
            // Copied under the lock, so the posted answer shows the list as it was at the time of
            // the call.
            for (const auto& e : profile.entries)
                listed.push_back({e.id, e.enabled});
        }
        (void)m_owner.m_loop.post([done = std::move(done), listed = std::move(listed)] { done(listed); });
        return {};
    }

    PlatformResult<void> add(const std::filesystem::path& folder, ExtensionAddDone done) override
    {
        PlatformResult<std::string> answer;
        {
            std::lock_guard lock(m_owner.m_mutex);
            auto& profile = m_owner.m_profiles[m_store];
            m_owner.m_calls.push_back({"add", profile.owner, folder.string()});
            std::error_code ec;
            if (m_owner.m_failure == SimExtensionFailure::add)
                answer = std::unexpected(std::string(FAILED));
            else if (!std::filesystem::is_regular_file(folder / "manifest.json", ec))
                answer = std::unexpected(std::string("the folder holds no extension"));
            else {
                std::string id = id_of_folder(folder);
                // Adding the same folder again replaces its entry, so an id appears once and comes
                // back enabled.
                std::erase_if(profile.entries, [&](const Entry& e) { return e.id == id; });
                profile.entries.push_back({id, true, folder});
                answer = id;
            }
        }
        (void)m_owner.m_loop.post([done = std::move(done), answer = std::move(answer)] { done(answer); });
        return {};
    }

    PlatformResult<void> remove(const std::string& id, WebViewDone done) override
    {
        return change("remove", id, SimExtensionFailure::remove, std::move(done), [&](Profile& p) {
            // Erasing nothing means the id was unknown, which change() turns into an error.
            return std::erase_if(p.entries, [&](const Entry& e) { return e.id == id; }) > 0;
        });
    }

    PlatformResult<void> enable(const std::string& id, WebViewDone done) override
    {
        return change("enable", id, SimExtensionFailure::enable, std::move(done), [&](Profile& p) {
            auto e = std::ranges::find_if(p.entries, [&](const Entry& x) { return x.id == id; });
            if (e == p.entries.end())
                return false;
            // An extension that is already enabled also counts as success.
            e->enabled = true;
            return true;
        });
    }

private:
    // Shared path of remove and enable. `apply` runs with the mutex held, so it must not call a
    // method that locks it again, and it is skipped when the matching failure is set.
    template <class F>
    PlatformResult<void> change(std::string_view name, const std::string& id, SimExtensionFailure kind,
                                WebViewDone done, F apply)
    {
        PlatformResult<void> answer;
        {
            std::lock_guard lock(m_owner.m_mutex);
            auto& profile = m_owner.m_profiles[m_store];
            m_owner.m_calls.push_back({std::string(name), profile.owner, id});
            if (m_owner.m_failure == kind)
                answer = std::unexpected(std::string(FAILED));
            else if (!apply(profile))
                answer = std::unexpected(std::string("no such extension in the profile"));
        }
        (void)m_owner.m_loop.post([done = std::move(done), answer] { done(answer); });
        return {};
    }

    SimExtensions& m_owner;
    std::string m_store;
};

PlatformResult<std::shared_ptr<ExtensionProfile>> SimExtensions::profile(WebView& view)
{
    // Only a simulated view has a store key; any other kind is answered like a view that is gone.
    auto* sim_view = dynamic_cast<SimWebView*>(&view);
    if (!sim_view || !view.alive())
        return std::unexpected(std::string("the view is gone"));
    std::string store = sim_view->store_key();
    // A view without a key gets a store of its own, named after its label.
    if (store.empty())
        store = "view:" + view.label();
    std::lock_guard lock(m_mutex);
    // Logged before the check below, so refused calls appear too. This entry carries the view's
    // label, while calls made through the handle carry the profile's owner.
    m_calls.push_back({"profile", view.label(), {}});
    if (m_failure == SimExtensionFailure::too_old || !supported())
        return std::unexpected(std::string(SIM_EXTENSIONS_TOO_OLD));
    auto& profile = m_profiles[store];
    // Only labels with this prefix become the owner, and the latest one wins. Other views leave
    // the owner as it was.
    if (view.label().starts_with("svc-"))
        profile.owner = view.label();
    return std::make_shared<SimProfile>(*this, std::move(store));
}

bool SimExtensions::supported() const
{
    // Takes no lock, because profile() calls it while holding the mutex.
    return m_engine.features().has(WebViewFeature::browser_extensions);
}

void SimExtensions::set_failure(std::optional<SimExtensionFailure> failure)
{
    std::lock_guard lock(m_mutex);
    // Stays in force for every later call until it is replaced or cleared with nullopt.
    m_failure = failure;
}

std::optional<SimExtensionFailure> SimExtensions::failure() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

void SimExtensions::put(const std::string& store, std::string owner, std::vector<Entry> entries)
{
    std::lock_guard lock(m_mutex);
    // Replaces the whole profile, including entries added through a handle.
    m_profiles[store] = {std::move(owner), std::move(entries)};
}

std::map<std::string, SimExtensions::Profile> SimExtensions::profiles() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, so the caller can read it without the lock while other calls go on.
    return m_profiles;
}

std::vector<SimExtensions::Call> SimExtensions::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void SimExtensions::clear_calls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

} // namespace ombrix::platform::sim
