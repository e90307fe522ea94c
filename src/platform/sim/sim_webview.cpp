#include "platform/sim/sim_webview.h"

#include <cstdio>
#include <cstdlib>

namespace ombrix::platform::sim {

SimWebView::SimWebView(WebViewOptions options, std::string window_label, MainLoop& loop, EmitObserver on_emit,
                       std::function<void(const std::string& label)> on_closed)
    : m_options(std::move(options)), m_window_label(std::move(window_label)), m_loop(loop),
      m_on_emit(std::move(on_emit)), m_on_closed(std::move(on_closed))
{
    if (!m_options.navigation_allowed || m_options.navigation_allowed(m_options.url))
        m_url = m_options.url;
}

PlatformResult<void> SimWebView::enter(const char* op)
{
    if (!m_loop.on_main_thread()) {
        std::fprintf(stderr, "SimWebView::%s called off the main thread\n", op);
        std::abort();
    }
    if (!m_alive)
        return std::unexpected(std::string("the web view is gone"));
    return {};
}

PlatformResult<std::string> SimWebView::url()
{
    if (auto r = enter("url"); !r)
        return std::unexpected(r.error());
    return m_url;
}

PlatformResult<void> SimWebView::reload()
{
    auto r = enter("reload");
    if (r)
        ++m_reloads;
    return r;
}

PlatformResult<void> SimWebView::close()
{
    auto r = enter("close");
    if (r)
        window_gone();
    return r;
}

PlatformResult<void> SimWebView::set_bounds(LogicalRect bounds)
{
    auto r = enter("set_bounds");
    if (r)
        m_options.bounds = bounds;
    return r;
}

PlatformResult<void> SimWebView::move_to_bottom()
{
    auto r = enter("move_to_bottom");
    if (r)
        ++m_moved_to_bottom;
    return r;
}

PlatformResult<void> SimWebView::emit(std::string_view event, std::string_view payload_json)
{
    auto r = enter("emit");
    if (!r)
        return r;
    m_emitted.emplace_back(std::string(event), std::string(payload_json));
    if (m_on_emit)
        m_on_emit(m_options.label, event, payload_json);
    return r;
}

bool SimWebView::navigate(std::string url)
{
    if (!m_alive)
        return false;
    if (m_options.navigation_allowed && !m_options.navigation_allowed(url))
        return false;
    m_url = std::move(url);
    return true;
}

void SimWebView::page_load(PageLoadStage stage)
{
    if (m_alive && m_options.on_page_load)
        m_options.on_page_load(PageLoadEvent{stage, m_url});
}

void SimWebView::process_failure(ProcessFailureKind kind, std::string details)
{
    if (m_alive && m_options.on_process_failure)
        m_options.on_process_failure(ProcessFailure{kind, std::move(details)});
}

void SimWebView::window_gone()
{
    if (!m_alive)
        return;
    m_alive = false;
    if (m_on_closed)
        m_on_closed(m_options.label);
}

} // namespace ombrix::platform::sim
