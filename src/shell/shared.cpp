/*
 * Implements the shared record: its state lock, save requests, live service records and download
 * ids. A save request passes only when saving is on and a channel is installed; otherwise it does
 * nothing. Except for lock(), the methods take no lock themselves, so callers guard the data.
 */
#include "shell/shared.h"

#include <limits>

#include <algorithm>
#include <limits>
#include <utility>

namespace ombrix {

Shared::Shared(SharedSetup setup)
    : saving(setup.saving), restored(setup.restored), started(setup.started),
      started_wall_ms(setup.started_wall_ms), state_path(std::move(setup.state_path)), state(std::move(setup.state)),
      m_clock(setup.clock)
{
    // The app starts locked when the settings hold a lock verifier.
    locked = state.settings.lock.has_value();
    // Locked from the start, the chrome takes the keyboard when the window first comes back.
    housekeeping.chrome_focus_pending = locked;
}

namespace {
// Counted per thread and for all records together, so the check answers for the calling thread
// alone.
thread_local int t_state_holds = 0;
}

MeasuredLock Shared::lock(std::source_location where)
{
    return MeasuredLock(m_state_lock, &t_state_holds, where);
}

bool Shared::state_lock_held_here()
{
    return t_state_holds > 0;
}

Shared::~Shared()
{
    if (m_save_channel)
        m_save_channel->close();
}

void Shared::set_save_channel(std::shared_ptr<SaveRequestQueue> channel)
{
    m_save_channel = std::move(channel);
}

bool Shared::saves() const
{
    return saving && m_save_channel;
}

void Shared::request_save()
{
    if (saves())
        m_save_channel->send();
}

ServiceRuntime& Shared::runtime(const std::string& service_id)
{
    auto it = runtimes.find(service_id);
    if (it == runtimes.end())
        it = runtimes.try_emplace(service_id, service_id, m_clock ? m_clock->monotonic() : started).first;
    return it->second;
}

bool any_download_active(const Shared& shared)
{
    return std::ranges::any_of(shared.downloads, [](const LiveDownload& d) { return d.state == DOWNLOAD_ACTIVE; });
}

std::optional<std::uint32_t> take_download_id(Shared& shared)
{
    // The counter is wider than an id: after 4294967295 is handed out it stands at 4294967296, and
    // each later call returns none instead of wrapping to 0.
    if (shared.download_counter > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(shared.download_counter++);
}

} // namespace ombrix
