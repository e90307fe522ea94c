#pragma once

// Saving the state held in `Shared`: the texts the state area's saver and direct save ask for, the saver
// thread started at start-up, and the direct save of the quit path and the chrome's rebuild.

#include "state/save_source.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

class App;
class Shared;

// Reaches `Shared` through the application handle whenever it is asked, so that it never keeps the
// record alive: the saver ends when `Shared` goes away and closes its channel.
class SharedSaveSource final : public SaveSource {
public:
    explicit SharedSaveSource(App& app) : m_app(app) {}

    std::string state_text() override;
    std::optional<SaveTexts> save_texts() override;
    void post_notice(std::string_view text) override;

private:
    App& m_app;
};

// When saving is on: installs the save-request channel in `shared` and starts the saver thread on
// `shared.state_path`. `version_start_time` is in the clock's wall units (see SaverSetup). A thread that
// cannot be started stops the process.
void start_saver(App& app, Shared& shared, std::optional<std::uint64_t> version_start_time);

// Writes state.json (flushed) and icons.json now, on the calling thread; nothing when the application has
// no `Shared` or saving is off. A failed write is logged, never shown.
void save_state(App& app);

} // namespace ombrix
