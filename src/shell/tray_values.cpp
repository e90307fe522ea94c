#include "shell/tray_values.h"

#include "shell/app.h"

#include <map>

namespace ombrix {

std::shared_ptr<platform::MenuCheckItem> TrayRecord::dnd_item() const
{
    std::lock_guard lock(m_dnd_mutex);
    return m_dnd_item;
}

std::shared_ptr<platform::MenuCheckItem> TrayRecord::mute_item() const
{
    std::lock_guard lock(m_mute_mutex);
    return m_mute_item;
}

void TrayRecord::set_dnd_item(std::shared_ptr<platform::MenuCheckItem> item)
{
    std::lock_guard lock(m_dnd_mutex);
    m_dnd_item = std::move(item);
}

void TrayRecord::set_mute_item(std::shared_ptr<platform::MenuCheckItem> item)
{
    std::lock_guard lock(m_mute_mutex);
    m_mute_item = std::move(item);
}

std::shared_ptr<TrayRecord> TrayValues::tray() const
{
    std::lock_guard lock(m_tray_mutex);
    return m_tray;
}

void TrayValues::set_tray(std::shared_ptr<TrayRecord> record)
{
    std::lock_guard lock(m_tray_mutex);
    m_tray = std::move(record);
}

std::optional<platform::Clock::Instant> TrayValues::tray_shown_at() const
{
    std::lock_guard lock(m_shown_mutex);
    return m_tray_shown_at;
}

void TrayValues::set_tray_shown_at(platform::Clock::Instant at)
{
    std::lock_guard lock(m_shown_mutex);
    m_tray_shown_at = at;
}

std::string TrayValues::morning_label() const
{
    std::lock_guard lock(m_morning_mutex);
    return m_morning_label;
}

bool TrayValues::set_morning_label(std::string label)
{
    std::lock_guard lock(m_morning_mutex);
    if (label == m_morning_label)
        return false;
    m_morning_label = std::move(label);
    return true;
}

namespace {

struct Registry {
    std::mutex mutex;
    std::map<const App*, std::unique_ptr<TrayValues>> values;
};

// Never destroyed: threads still running at exit may reach it.
Registry& registry()
{
    static auto* r = new Registry;
    return *r;
}

} // namespace

TrayValues& tray_values(App& app)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto& slot = r.values[&app];
    if (!slot)
        slot = std::make_unique<TrayValues>(app.clock());
    return *slot;
}

void forget_tray_values(const App& app)
{
    std::unique_ptr<TrayValues> gone;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        if (auto it = r.values.find(&app); it != r.values.end()) {
            gone = std::move(it->second);
            r.values.erase(it);
        }
    }
}

} // namespace ombrix
