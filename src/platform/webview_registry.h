#pragma once

#include "platform/window.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::platform {

// The live web views of a backend by label, in creation order: the bookkeeping every backend shares. Any
// thread; the views themselves are still called on the main thread only.
template <class View>
class WebViewRegistry {
public:
    // Fails when a live view has the label already.
    PlatformResult<void> label_free(std::string_view label) const
    {
        std::lock_guard lock(m_mutex);
        return free_locked(label);
    }

    // Fails when a live view has the label already.
    PlatformResult<void> add(std::shared_ptr<View> view)
    {
        std::lock_guard lock(m_mutex);
        if (auto free = free_locked(view->label()); !free)
            return free;
        m_views.push_back(std::move(view));
        return {};
    }

    bool contains(std::string_view label) const { return find(label) != nullptr; }

    std::shared_ptr<View> find(std::string_view label) const
    {
        std::lock_guard lock(m_mutex);
        for (auto& v : m_views)
            if (v->label() == label)
                return v;
        return nullptr;
    }

    // The view taken out, or none.
    std::shared_ptr<View> remove(std::string_view label)
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_views.begin(); it != m_views.end(); ++it)
            if ((*it)->label() == label) {
                auto view = std::move(*it);
                m_views.erase(it);
                return view;
            }
        return nullptr;
    }

    template <class Base = View>
    std::vector<std::shared_ptr<Base>> of_window(std::string_view window_label) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::shared_ptr<Base>> views;
        for (auto& v : m_views)
            if (v->window_label() == window_label)
                views.push_back(v);
        return views;
    }

    std::vector<std::shared_ptr<View>> all() const
    {
        std::lock_guard lock(m_mutex);
        return m_views;
    }

    std::vector<std::shared_ptr<View>> take_all()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_views, {});
    }

private:
    PlatformResult<void> free_locked(std::string_view label) const
    {
        for (auto& v : m_views)
            if (v->label() == label)
                return std::unexpected("a web view labelled " + std::string(label) + " exists already");
        return {};
    }

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<View>> m_views;
};

} // namespace ombrix::platform
