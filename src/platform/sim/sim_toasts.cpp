#include "platform/sim/sim_toasts.h"

#include <algorithm>

namespace ombrix::platform::sim {

std::string SimToasts::app_id()
{
    return "app.ombrix.desktop";
}

std::expected<void, std::string> SimToasts::show(const Toast& toast)
{
    std::lock_guard lock(m_mutex);
    if (!m_show_failure.empty())
        return std::unexpected(m_show_failure);
    std::erase_if(m_current, [&](const Toast& t) { return t.tag == toast.tag && t.group == toast.group; });
    m_current.push_back(toast);
    m_shown.push_back(toast);
    return {};
}

std::expected<void, std::string> SimToasts::remove(std::string_view tag, std::string_view group)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_current, [&](const Toast& t) { return t.tag == tag && t.group == group; });
    return {};
}

std::expected<void, std::string> SimToasts::remove_group(std::string_view group)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_current, [&](const Toast& t) { return t.group == group; });
    return {};
}

std::expected<void, std::string> SimToasts::remove_all()
{
    std::lock_guard lock(m_mutex);
    m_current.clear();
    return {};
}

std::vector<Toast> SimToasts::current() const
{
    std::lock_guard lock(m_mutex);
    return m_current;
}

std::vector<Toast> SimToasts::shown_ever() const
{
    std::lock_guard lock(m_mutex);
    return m_shown;
}

void SimToasts::fail_shows(std::string reason)
{
    std::lock_guard lock(m_mutex);
    m_show_failure = std::move(reason);
}

} // namespace ombrix::platform::sim
