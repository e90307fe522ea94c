#pragma once

#include "platform/main_loop.h"
#include "platform/webview.h"

#include <memory>
#include <string>

namespace ombrix {

// Loads the start address into its view exactly once, when the last holder lets go.
class DeferredNavigation {
public:
    DeferredNavigation(platform::MainLoop& loop, std::shared_ptr<platform::WebView> view, std::string url)
        : m_loop(loop), m_view(std::move(view)), m_url(std::move(url))
    {
    }
    DeferredNavigation(const DeferredNavigation&) = delete;
    DeferredNavigation& operator=(const DeferredNavigation&) = delete;
    // On the main thread the view navigates at once; elsewhere the navigation is posted there.
    ~DeferredNavigation();

    const std::string& url() const { return m_url; }

private:
    platform::MainLoop& m_loop;
    std::shared_ptr<platform::WebView> m_view;
    std::string m_url;
};

} // namespace ombrix
