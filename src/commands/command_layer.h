#pragma once

// The command handler of the process: every invoke() of every page arrives here on the main thread, is
// checked against the allow-list, found by its exact name, and then answered at once (sync commands, and
// the calls an async command can end on the main thread) or by a task of the task runtime (async commands).
// Each invocation is answered exactly once.

#include "base/url.h"
#include "commands/area_calls.h"
#include "commands/command_table.h"
#include "commands/ui_language.h"
#include "platform/command_channel.h"
#include "services/retry_requests.h"

#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {
class App;
}

namespace ombrix::commands {

inline constexpr std::string_view UNLOCK_FIRST = "Unlock Ombrix first";

std::string not_found_text(std::string_view name);
std::string not_allowed_text(std::string_view name);

class CommandLayer {
public:
    explicit CommandLayer(App& app, AreaCalls areas = live_area_calls());
    CommandLayer(const CommandLayer&) = delete;
    CommandLayer& operator=(const CommandLayer&) = delete;

    // Main thread.
    void invoke(platform::InvokeCall call, platform::InvokeReply reply);

    // Reads the arguments, applies the locked refusal and runs the body, on the calling thread.
    Answer run(const CommandEntry& entry, const platform::InvokeCall& call);

    // As run, with the entry's on_main part in place of its body: none when the call goes on to a task
    // (arguments that do not read and the locked refusal included).
    std::optional<Answer> run_on_main(const CommandEntry& entry, const platform::InvokeCall& call);

    App& app() { return m_app; }
    AreaCalls& areas() { return m_areas; }
    UiLanguage& ui_language() { return m_ui_language; }
    RetryRequests& retries() { return retry_requests(); }

    // True only for the first call in the layer's life: get_state logs its start line once.
    bool first_state_request() { return !m_state_asked.exchange(true); }

private:
    bool locked();
    // Whether the calling page is the program's own content; the origin is parsed again only when it differs
    // from the last caller's.
    bool origin_is_local(std::string_view origin);
    // The body's context, or the answer that ends the call first (arguments that do not read, the lock).
    std::expected<CommandContext, std::string> prepare(const CommandEntry& entry, const platform::InvokeCall& call);

    App& m_app;
    AreaCalls m_areas;
    UiLanguage m_ui_language;
    std::atomic<bool> m_state_asked{false};
    std::mutex m_origin_mutex;
    std::string m_origin_seen;
    std::optional<std::optional<Url>> m_origin_parsed; // of m_origin_seen
};

// The process's handler, to be given to System::set_command_handler once before the loop runs. The layer
// it makes lives as long as the process.
platform::CommandHandler command_handler(App& app, AreaCalls areas = live_area_calls());

} // namespace ombrix::commands
