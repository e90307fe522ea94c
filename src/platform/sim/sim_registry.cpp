/*
 * Models login entries as maps behind one mutex. Enabling writes the user's entry and, where the
 * approval key exists, an approval value beside it; disabling takes out the user's entry alone.
 * Injected failures are looked at before a map changes, so a refused call leaves the values as
 * they were, and values() hands out a copy.
 */
#include "platform/sim/sim_registry.h"

namespace ombrix::platform::sim {

std::expected<void, std::string> SimRegistry::enable(std::string_view name, std::string_view command)
{
    // A command without a usable program path is refused before anything is locked or written.
    if (auto path = program_path_of(command); !path)
        return std::unexpected(path.error());
    std::lock_guard lock(m_mutex);
    if (m_write_failure)
        return std::unexpected(*m_write_failure);
    m_values.user_run.insert_or_assign(std::string(name), std::string(command));
    // The value Explorer reads as "enabled": 02 and eleven zero bytes.
    if (m_values.startup_approved_key) {
        std::vector<std::uint8_t> approved(12, 0);
        approved[0] = 0x02;
        m_values.startup_approved.insert_or_assign(std::string(name), std::move(approved));
    }
    return {};
}

std::expected<void, std::string> SimRegistry::disable(std::string_view name)
{
    std::lock_guard lock(m_mutex);
    // The machine's entry starts the program for everybody: it is never removed on one user's word.
    if (m_values.machine_run.contains(name))
        return std::unexpected(std::string(MACHINE_ENTRY_STAYS));
    if (m_removal_failure)
        return std::unexpected(*m_removal_failure);
    // A missing entry counts as success, so disabling twice is fine. An approval value under the
    // same name stays.
    if (auto it = m_values.user_run.find(name); it != m_values.user_run.end())
        m_values.user_run.erase(it);
    return {};
}

void SimRegistry::fail_writes(std::optional<std::string> reason)
{
    std::lock_guard lock(m_mutex);
    m_write_failure = std::move(reason);
}

void SimRegistry::fail_removals(std::optional<std::string> reason)
{
    std::lock_guard lock(m_mutex);
    m_removal_failure = std::move(reason);
}

void SimRegistry::set_startup_approved_key(bool exists)
{
    std::lock_guard lock(m_mutex);
    m_values.startup_approved_key = exists;
    // Values cannot outlive their key: when the key is set to exist again, it starts empty.
    if (!exists)
        m_values.startup_approved.clear();
}

void SimRegistry::set_machine_value(std::string name, std::string command)
{
    std::lock_guard lock(m_mutex);
    m_values.machine_run.insert_or_assign(std::move(name), std::move(command));
}

RegistryValues SimRegistry::values() const
{
    std::lock_guard lock(m_mutex);
    return m_values;
}

} // namespace ombrix::platform::sim
