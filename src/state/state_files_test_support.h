#pragma once

// Test helpers for the state files: a scratch folder, a clock whose sleeps pass at once, small states and
// file helpers.

#include "platform/clock.h"
#include "platform/sim/sim_clock.h"
#include "state/app_state.h"
#include "state/settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrix::state_files_testing {

namespace fs = std::filesystem;

// Unix seconds to the units of Clock::wall_filetime.
inline std::uint64_t filetime_of_unix(std::int64_t seconds)
{
    return platform::FILETIME_UNIX_EPOCH + static_cast<std::uint64_t>(seconds) * 10'000'000ULL;
}

// 2025-12-17 12:00 UTC.
inline constexpr std::int64_t DEC_17_NOON = 1'765'972'800;

// A clock for single-threaded code: a sleep moves the time on at once, and a wait that is not ready moves
// it to the deadline. So a run that would wait five seconds ends at once, five seconds later on the clock.
class SteppingClock final : public platform::Clock {
public:
    explicit SteppingClock(std::uint64_t wall = filetime_of_unix(DEC_17_NOON)) : m_wall(wall) {}

    Instant monotonic() const override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    std::uint64_t wall_filetime() const override
    {
        std::lock_guard lock(m_mutex);
        return m_wall;
    }
    void sleep_for(Duration d) override
    {
        ++sleeps;
        advance(d);
    }
    bool wait_until(std::condition_variable&, std::unique_lock<std::mutex>&, Instant deadline,
                    const std::function<bool()>& ready) override
    {
        if (ready())
            return true;
        if (deadline > monotonic())
            advance(deadline - monotonic());
        return ready();
    }

    void advance(Duration d)
    {
        std::lock_guard lock(m_mutex);
        m_now += d;
        m_wall += static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count() / 100);
        m_slept += d;
    }

    // The wall clock alone, as when the user sets the system time.
    void set_wall(std::uint64_t wall)
    {
        std::lock_guard lock(m_mutex);
        m_wall = wall;
    }

    // Time passed since the clock was made.
    Duration elapsed() const
    {
        std::lock_guard lock(m_mutex);
        return m_slept;
    }

    std::atomic<int> sleeps{0};

private:
    mutable std::mutex m_mutex;
    Instant m_now = platform::sim::SimClock::START;
    std::uint64_t m_wall;
    Duration m_slept{};
};

// Local dates are those of UTC in these tests, whatever the machine's zone.
inline void use_utc()
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
}

// A fresh folder for one test, removed with everything in it afterwards.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "ombrix-state-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp failed";
        m_path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return m_path; }
    fs::path operator/(std::string_view name) const { return m_path / name; }

private:
    fs::path m_path;
};

inline void write_text(const fs::path& path, std::string_view text)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The names in `folder`, sorted.
inline std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Sets the file's last-write time to a wall time of the clock.
inline void set_last_write(const fs::path& path, std::uint64_t wall_filetime)
{
    std::uint64_t since_unix = wall_filetime - platform::FILETIME_UNIX_EPOCH;
    timespec times[2];
    times[0].tv_sec = static_cast<time_t>(since_unix / 10'000'000);
    times[0].tv_nsec = static_cast<long>((since_unix % 10'000'000) * 100);
    times[1] = times[0];
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline Service test_service(std::string id, std::string name = "Mail")
{
    Service s;
    s.id = std::move(id);
    s.recipe_id = "custom";
    s.name = std::move(name);
    s.url = "https://mail.example.com/";
    return s;
}

inline Workspace test_workspace(std::string id)
{
    Workspace w;
    w.id = std::move(id);
    w.name = "Work";
    w.color = "#336699";
    return w;
}

// A state that reads back and repairs without a single note.
inline AppState state_with_services(int count)
{
    AppState state;
    state.settings = settings_default();
    for (int i = 0; i < count; ++i)
        state.services.push_back(test_service("svc-" + std::to_string(i), "Service " + std::to_string(i)));
    return state;
}

} // namespace ombrix::state_files_testing
