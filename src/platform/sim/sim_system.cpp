#include "platform/sim/sim_system.h"

#include <utility>

namespace ombrix::platform::sim {

SimSystem::SimSystem(std::expected<UserFolders, std::string> folders) : m_folders(std::move(folders)) {}

MainLoop& SimSystem::main_loop()
{
    return m_loop;
}

Clock& SimSystem::clock()
{
    return m_clock;
}

std::expected<UserFolders, std::string> SimSystem::user_folders()
{
    return m_folders;
}

void SimSystem::exit_process(int code)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_exit_code)
            m_exit_code = code;
    }
    m_loop.close();
}

std::optional<int> SimSystem::exit_code() const
{
    std::lock_guard lock(m_mutex);
    return m_exit_code;
}

} // namespace ombrix::platform::sim
