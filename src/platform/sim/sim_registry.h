#pragma once

// The parts of a Windows registry that launch at login writes, as values in memory: the user's Run key, the
// user's StartupApproved\Run key (which may be missing) and the machine's Run key. Failures are set by tests.

#include "platform/login_item.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::platform::sim {

struct RegistryValues {
    std::map<std::string, std::string, std::less<>> user_run;
    bool startup_approved_key = false;
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> startup_approved;
    std::map<std::string, std::string, std::less<>> machine_run;
};

class SimRegistry final : public LoginItem {
public:
    std::expected<void, std::string> enable(std::string_view name, std::string_view command) override;
    std::expected<void, std::string> disable(std::string_view name) override;

    // Every write, or every removal, fails with `reason` until set to none.
    void fail_writes(std::optional<std::string> reason);
    void fail_removals(std::optional<std::string> reason);
    void set_startup_approved_key(bool exists);
    void set_machine_value(std::string name, std::string command);
    RegistryValues values() const;

private:
    mutable std::mutex m_mutex;
    RegistryValues m_values;
    std::optional<std::string> m_write_failure;
    std::optional<std::string> m_removal_failure;
};

// The refusal to turn off an entry that starts the program for every user of the computer.
inline constexpr std::string_view MACHINE_ENTRY_STAYS =
    "Ombrix is also started for every user of this computer (HKEY_LOCAL_MACHINE), which only an administrator "
    "can change";

} // namespace ombrix::platform::sim
