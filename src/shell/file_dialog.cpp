#include "shell/file_dialog.h"

#include "platform/webview.h"
#include "shell/app.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace ombrix {

namespace {

constexpr std::string_view NO_DIALOG = "Couldn\u2019t show the dialog";

struct Waiting {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<platform::DialogAnswer> answer;
};

} // namespace

platform::DialogAnswer ask_file_dialog(App& app, platform::DialogRequest request)
{
    auto waiting = std::make_shared<Waiting>();
    auto shown = on_main(app, [&app, &request, waiting]() -> bool {
        auto* dialogs = app.system().dialogs();
        if (dialogs == nullptr)
            return false;
        if (!request.owner.empty() && !app.system().window(request.owner))
            request.owner.clear();
        dialogs->show(request, [waiting](platform::DialogAnswer answer) {
            std::lock_guard lock(waiting->mutex);
            waiting->answer = std::move(answer);
            waiting->cv.notify_all();
        });
        return true;
    });
    if (!shown)
        return std::unexpected(std::string(NO_DIALOG));
    if (!*shown)
        return std::unexpected(platform::not_available_text());
    std::unique_lock lock(waiting->mutex);
    // The user may take as long as they like; the wait ends early only when the program is quitting.
    while (!waiting->answer) {
        if (app.quitting.load())
            return std::optional<std::filesystem::path>{};
        app.clock().wait_for(waiting->cv, lock, std::chrono::minutes(10), [&] { return waiting->answer.has_value(); });
    }
    auto answer = std::move(*waiting->answer);
    // A chosen relative path has no folder it would be relative to.
    if (answer && *answer && !(*answer)->is_absolute())
        return std::optional<std::filesystem::path>{};
    return answer;
}

} // namespace ombrix
