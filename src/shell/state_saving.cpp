/*
 * Turns the shared state into the texts to be saved and passes them to one of two writers: a
 * background saver thread woken through a request queue, or a direct write on the calling thread.
 * Both read through SharedSaveSource, which takes the state lock for each answer and releases it
 * on return.
 */
#include "shell/state_saving.h"

#include "base/time.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "state/icons_json.h"
#include "state/live_download.h"
#include "state/save_state.h"
#include "state/state_saver.h"

#include <memory>
#include <vector>

namespace ombrix {

namespace {

// Under the state lock. Only running downloads enter the text, so only they are copied.
std::string state_text_locked(Shared& shared, std::uint64_t now)
{
    std::vector<LiveDownload> running;
    for (const auto& d : shared.downloads)
        if (d.state == DOWNLOAD_ACTIVE)
            running.push_back(d);
    return state_text_for_save(shared.state, running, now);
}

} // namespace

std::string SharedSaveSource::state_text()
{
    auto& shared = m_app.shared();
    const std::uint64_t now = now_ms(m_app.clock());
    auto guard = shared.lock();
    return state_text_locked(shared, now);
}

std::optional<SaveTexts> SharedSaveSource::save_texts()
{
    auto& shared = m_app.shared();
    // The clock is read before the lock is taken, which keeps the locked section to building the
    // texts.
    const std::uint64_t now = now_ms(m_app.clock());
    auto guard = shared.lock();
    if (!shared.saves())
        return std::nullopt;
    // The pointer leads into the runtime entry and holds only under the lock. A service without an
    // entry or favicon gives null.
    auto favicon_of = [&shared](const std::string& id) -> const std::string* {
        auto it = shared.runtimes.find(id);
        return it != shared.runtimes.end() && it->second.favicon ? &*it->second.favicon : nullptr;
    };
    // Both texts are built under one lock, so they describe the same moment.
    return SaveTexts{state_text_locked(shared, now),
                     icons_to_json(service_icons_map(shared.state.services, favicon_of))};
}

void SharedSaveSource::post_notice(std::string_view text)
{
    m_app.post_notice(text);
}

void start_saver(App& app, Shared& shared, std::optional<std::uint64_t> version_start_time)
{
    auto requests = std::make_shared<SaveRequestQueue>();
    // The channel goes in before the thread starts; a request made in between waits in the queue.
    shared.set_save_channel(requests);
    auto source = std::make_shared<SharedSaveSource>(app);
    SaverSetup setup{.state_path = shared.state_path, .version_start_time = version_start_time, .clock = &app.clock()};
    // A background thread of the shell's own, so that the scenario driver knows when it is asleep.
    start_needed_thread(std::string(SAVER_THREAD_NAME), [requests, source, setup] {
        run_state_saver(*requests, *source, setup);
    });
}

void save_state(App& app)
{
    if (!app.has_shared())
        return;
    SharedSaveSource source(app);
    save_state(source, app.shared().state_path, real_file_ops(), app.clock());
}

} // namespace ombrix
