/*
 * Keeps two lists under one mutex: the toasts on display now and every toast shown successfully.
 * Showing adds to both, while the removals shrink the first alone, so the history survives them. A
 * click is matched against the toasts on display and then passed to the installed handler.
 */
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
    // A toast with the same tag and group is replaced; one sharing just the tag stays beside it.
    // The failure check comes first, so a failed show leaves the old toast in place.
    std::erase_if(m_current, [&](const Toast& t) { return t.tag == toast.tag && t.group == toast.group; });
    Toast shown = toast;
    // Buttons are dropped before storing, so turning action support on later does not bring them
    // back.
    if (!m_actions)
        shown.actions.clear();
    m_current.push_back(shown);
    m_shown.push_back(std::move(shown));
    return {};
}

bool SimToasts::supports_actions()
{
    std::lock_guard lock(m_mutex);
    return m_actions;
}

void SimToasts::set_click_handler(ToastClickHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_click_handler = std::move(handler);
}

void SimToasts::set_supports_actions(bool on)
{
    std::lock_guard lock(m_mutex);
    m_actions = on;
}

bool SimToasts::desktop_busy()
{
    std::lock_guard lock(m_mutex);
    return m_busy;
}

void SimToasts::set_desktop_busy(bool busy)
{
    std::lock_guard lock(m_mutex);
    m_busy = busy;
}

bool SimToasts::click(const std::string& tag, const std::string& argument)
{
    // Copied under the lock and called after its release, so the handler may itself call show or
    // remove; the mutex is not recursive.
    ToastClickHandler handler;
    {
        std::lock_guard lock(m_mutex);
        // Matches by tag alone, so with one tag in two groups the toast shown earlier gets the
        // click.
        auto it = std::find_if(m_current.begin(), m_current.end(), [&](const Toast& t) { return t.tag == tag; });
        if (it == m_current.end() || !m_actions)
            return false;
        // The header of a Windows toast reports "svc=" and its id.
        bool header = it->header && argument == "svc=" + it->header->id;
        // An empty argument is accepted for any toast found; otherwise it must name the header or
        // a button. A header id of "7" accepts "svc=7".
        bool known = argument.empty() || header ||
                     std::any_of(it->actions.begin(), it->actions.end(),
                                 [&](const ToastAction& a) { return a.argument == argument; });
        if (!known)
            return false;
        handler = m_click_handler;
    }
    if (handler)
        handler(tag, argument);
    // True means the click was accepted, even when no handler is set. The toast stays on display.
    return true;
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
