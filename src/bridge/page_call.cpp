/*
 * Turns calls of page functions into JSON messages and posts them to service views by label. The
 * view is looked up on the main thread when the message is delivered, not when it is queued, so a
 * view gone by then is skipped. The key lists are built under the state lock and sent after its
 * release.
 */
#include "bridge/page_call.h"

#include "bridge/page_keys.h"
#include "shell/app.h"

namespace ombrix {

namespace {

constexpr std::string_view SERVICE_LABEL_PREFIX = "svc-";

} // namespace

std::string page_call_text(PageFunction function, const json::Value& args)
{
    // Arguments that are not an array are replaced by an empty one, so the receiver gets an array
    // either way.
    return json::to_text(
        json::Value{{"ombrix", page_function_name(function)}, {"args", args.is_array() ? args : json::Value::array()}});
}

void page_call(App& app, const std::string& label, PageFunction function, const json::Value& args)
{
    (void)app.loop().post([&app, label, text = page_call_text(function, args)] {
        if (auto view = app.system().webview(label))
            (void)view->post_page_message(text);
    });
}

void push_page_keys(App& app, const std::string& label)
{
    bridge::PageKeys keys;
    {
        auto& shared = app.shared();
        auto lock = shared.lock();
        keys = bridge::page_key_lists(shared.state);
    }
    json::Value map = json::Value::object();
    for (const auto& [typed, meant] : keys.key_map)
        map[typed] = meant;
    page_call(app, label, PageFunction::keys_off, json::Value::array({json::Value(keys.keys_off), map}));
}

void push_keys_to_pages(App& app)
{
    // Labels rather than views leave the main thread; if the listing fails, no page is updated.
    auto labels = on_main(app, [&app] {
        std::vector<std::string> found;
        for (const auto& view : app.system().window_webviews(MAIN_WINDOW_LABEL))
            if (view->label().size() > SERVICE_LABEL_PREFIX.size() && view->label().starts_with(SERVICE_LABEL_PREFIX))
                found.push_back(view->label());
        return found;
    });
    if (!labels)
        return;
    for (const auto& label : *labels)
        push_page_keys(app, label);
}

} // namespace ombrix
