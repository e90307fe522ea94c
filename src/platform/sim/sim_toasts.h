#pragma once

#include "platform/toasts.h"

#include <mutex>
#include <string>
#include <vector>

namespace ombrix::platform::sim {

// The notification centre of the simulated system: keeps what is shown until it is removed.
class SimToasts final : public Toasts {
public:
    std::string app_id() override;
    std::expected<void, std::string> show(const Toast& toast) override;
    bool supports_actions() override;
    void set_click_handler(ToastClickHandler handler) override;
    std::expected<void, std::string> remove(std::string_view tag, std::string_view group) override;
    std::expected<void, std::string> remove_group(std::string_view group) override;
    std::expected<void, std::string> remove_all() override;
    bool desktop_busy() override;
    void set_desktop_busy(bool busy);

    // --- for tests (any thread)

    // Toasts on show now, oldest first; `shown_ever` keeps every toast ever shown.
    std::vector<Toast> current() const;
    std::vector<Toast> shown_ever() const;
    // Later shows fail with `reason`; an empty reason ends that.
    void fail_shows(std::string reason);
    // The notification centre shows toasts without their buttons.
    void set_supports_actions(bool on);
    // The user clicks the toast with this tag (argument "") or one of its buttons. Main thread. False when
    // no such toast is on show, or it has no such button.
    bool click(const std::string& tag, const std::string& argument);

private:
    mutable std::mutex m_mutex;
    std::vector<Toast> m_current;
    std::vector<Toast> m_shown;
    std::string m_show_failure;
    bool m_actions = true;
    bool m_busy = false;
    ToastClickHandler m_click_handler;
};

} // namespace ombrix::platform::sim
