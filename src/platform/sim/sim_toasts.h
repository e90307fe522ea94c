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
    std::expected<void, std::string> remove(std::string_view tag, std::string_view group) override;
    std::expected<void, std::string> remove_group(std::string_view group) override;
    std::expected<void, std::string> remove_all() override;

    // --- for tests (any thread)

    // Toasts on show now, oldest first; `shown_ever` keeps every toast ever shown.
    std::vector<Toast> current() const;
    std::vector<Toast> shown_ever() const;
    // Later shows fail with `reason`; an empty reason ends that.
    void fail_shows(std::string reason);

private:
    mutable std::mutex m_mutex;
    std::vector<Toast> m_current;
    std::vector<Toast> m_shown;
    std::string m_show_failure;
};

} // namespace ombrix::platform::sim
