#include "services/view_setup.h"

#include "base/log.h"
#include "bridge/page_key_hook.h"
#include "services/address_tracking.h"
#include "services/recovery.h"
#include "shell/app.h"

namespace ombrix {

void route_view_events(platform::WebViewOptions& options, const std::shared_ptr<ViewHandlers>& handlers)
{
    options.on_history = [handlers](const platform::HistoryEvent& e) {
        if (handlers->history)
            handlers->history(e);
    };
    options.on_audio = [handlers](bool playing) {
        if (handlers->audio)
            handlers->audio(playing);
    };
    options.on_process_failure = [handlers](const platform::ProcessFailure& f) {
        if (handlers->process_failure)
            handlers->process_failure(f);
    };
    options.on_responsiveness = [handlers](bool responsive) {
        if (handlers->responsiveness)
            handlers->responsiveness(responsive);
    };
}

void post_view_job(App& app, std::string label, std::string name,
                   std::function<void(const std::shared_ptr<platform::WebView>&)> job)
{
    (void)app.loop().post([&app, label = std::move(label), name = std::move(name), job = std::move(job)] {
        auto view = app.system().webview(label);
        if (!view || !view->alive())
            return;
        app.trace("view job: " + name + " " + label);
        job(view);
    });
}

void post_navigation_starting_job(App& app, const ViewContext& context)
{
    // The layer gives every navigation to the view's navigation filter, which the build installs; what the
    // page behaviour adds at a navigation's start has no registration of its own to make here.
    post_view_job(app, "svc-" + context.service_id, "navigation start", [](const auto&) {});
}

void set_webview_muted(App& app, std::string label, bool muted)
{
    if (!app.system().features().has(platform::WebViewFeature::mute))
        return;
    post_view_job(app, std::move(label), "mute", [muted](const auto& view) { (void)view->set_muted(muted); });
}

void set_webview_zoom_factor(App& app, std::string label, double zoom)
{
    if (!app.system().features().has(platform::WebViewFeature::zoom))
        return;
    post_view_job(app, std::move(label), "zoom", [zoom](const auto& view) { (void)view->set_zoom(zoom); });
}

void post_password_autosave(App& app, std::string label, bool)
{
    // Neither engine of this layer keeps passwords or form entries of its own, so a private service has
    // nothing to turn off either; the job keeps its place among the others.
    post_view_job(app, std::move(label), "password autosave", [](const auto&) {});
}

void setup_view_handlers(App& app, std::string label, ViewContext context, std::uint32_t generation,
                         std::shared_ptr<ViewHandlers> handlers)
{
    post_view_job(app, std::move(label), "handlers",
                  [&app, context = std::move(context), generation, handlers](const auto& view) {
                      add_accelerator_key_handler(*view, app);
                      const std::string& id = context.service_id;
                      handlers->process_failure = [&app, id, generation](const platform::ProcessFailure& f) {
                          on_process_failed(app, id, generation, f);
                      };
                      handlers->responsiveness = [&app, id, generation](bool responsive) {
                          on_responsiveness_changed(app, id, generation, responsive);
                      };
                      handlers->history = [&app, id, generation](const platform::HistoryEvent& e) {
                          on_address_changed(app, id, generation, e);
                      };
                      // The view began loading its first page before this job could listen: what it is on
                      // now stands for the report that came too early (a new view has no history yet).
                      if (auto url = view->url(); url && !url->empty())
                          on_address_changed(app, id, generation, platform::HistoryEvent{*url, false, false});
                      if (app.system().features().has(platform::WebViewFeature::audio_events))
                          handlers->audio = [&app, id, generation](bool playing) {
                              on_audio_changed(app, id, generation, playing);
                          };
                  });
}

} // namespace ombrix
