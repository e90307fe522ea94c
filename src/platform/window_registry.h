#pragma once

#include "platform/window.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::platform {

// The open windows of a backend by label: the bookkeeping every backend shares. Any thread; the windows
// themselves are still called on the main thread only.
template <class W>
class WindowRegistry {
public:
    // Fails when an open window has the label already.
    PlatformResult<void> label_free(std::string_view label) const
    {
        std::lock_guard lock(m_mutex);
        return free_locked(label);
    }

    // Fails when an open window has the label already. The windows that were removed since the last
    // addition are let go here: none of them can still be inside the call that reported it gone.
    PlatformResult<void> add(std::shared_ptr<W> window)
    {
        std::vector<std::shared_ptr<W>> released;
        std::lock_guard lock(m_mutex);
        if (auto free = free_locked(window->label()); !free)
            return free;
        released = std::exchange(m_gone, {});
        m_windows.emplace(window->label(), std::move(window));
        return {};
    }

    bool contains(std::string_view label) const { return find(label) != nullptr; }

    std::shared_ptr<W> find(std::string_view label) const
    {
        std::lock_guard lock(m_mutex);
        auto it = m_windows.find(label);
        return it == m_windows.end() ? nullptr : it->second;
    }

    // Takes the window out; true when no window is left open. The window is kept until the next addition:
    // the one that reports its own end is still running the member function that told.
    bool remove(std::string_view label)
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_windows.find(label); it != m_windows.end()) {
            m_gone.push_back(std::move(it->second));
            m_windows.erase(it);
        }
        return m_windows.empty();
    }

    template <class Base = W>
    std::vector<std::shared_ptr<Base>> all() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::shared_ptr<Base>> windows;
        for (auto& [label, w] : m_windows)
            windows.push_back(w);
        return windows;
    }

    // Every open window, taken out; the caller holds them from here.
    std::vector<std::shared_ptr<W>> take_all()
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::shared_ptr<W>> windows;
        for (auto& [label, w] : m_windows)
            windows.push_back(std::move(w));
        m_windows.clear();
        return windows;
    }

private:
    PlatformResult<void> free_locked(std::string_view label) const
    {
        if (m_windows.contains(label))
            return std::unexpected("a window labelled " + std::string(label) + " exists already");
        return {};
    }

    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<W>, std::less<>> m_windows;
    std::vector<std::shared_ptr<W>> m_gone;
};

} // namespace ombrix::platform
