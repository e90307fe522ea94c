/*
 * Carries back, forward and load requests from the caller's thread over to the event loop. The
 * three share post(), which looks the view up at once and queues the step, so success means
 * queued, not navigated. The app is held by reference and must outlive the object.
 */
#include "commands/service_view_navigation.h"

#include "services/app_navigation.h"
#include "shell/app.h"

namespace ombrix::commands {

namespace {

// The service views of this build: each request goes to the view "svc-<id>" on the main thread.
class LiveServiceViews final : public ServiceViewNavigation {
public:
    explicit LiveServiceViews(App& app) : m_app(app) {}

    bool has_view(std::string_view id) override { return view(id) != nullptr; }
    void mark_app_navigation(std::string_view id) override { ombrix::mark_app_navigation(m_app, id); }
    std::expected<void, std::string> go_back(std::string_view id) override
    {
        return post(id, [](platform::WebView& v) { (void)v.go_back(); });
    }
    std::expected<void, std::string> go_forward(std::string_view id) override
    {
        return post(id, [](platform::WebView& v) { (void)v.go_forward(); });
    }
    std::expected<void, std::string> load(std::string_view id, const Url& address) override
    {
        // The address is copied into the job as text, because the job may run after the caller's
        // Url is gone.
        return post(id, [url = address.href()](platform::WebView& v) { (void)v.navigate(url); });
    }

private:
    std::shared_ptr<platform::WebView> view(std::string_view id)
    {
        return m_app.system().webview("svc-" + std::string(id));
    }
    template <class F>
    std::expected<void, std::string> post(std::string_view id, F&& f)
    {
        auto v = view(id);
        if (!v)
            return std::unexpected(std::string("not loaded"));
        // The job holds its own share of the view, so the view object stays alive until the job
        // has run, even if the service is unloaded in between.
        if (!m_app.loop().post([v, f = std::forward<F>(f)] { f(*v); }))
            return std::unexpected(std::string("the event loop has ended"));
        return {};
    }

    App& m_app;
};

} // namespace

std::shared_ptr<ServiceViewNavigation> live_service_views(App& app)
{
    return std::make_shared<LiveServiceViews>(app);
}

} // namespace ombrix::commands
