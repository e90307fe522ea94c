#pragma once

#include "platform/opener.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace ombrix::platform::sim {

// The simulated opener: records what it was asked to open or reveal, and opens nothing. Any thread.
class SimOpener final : public Opener {
public:
    struct Call {
        bool reveal = false;
        std::filesystem::path path;
        // An address handed to the default handler of its scheme (path empty then).
        std::string address;
        bool operator==(const Call&) const = default;
    };

    PlatformResult<void> open(const std::filesystem::path& path) override;
    PlatformResult<void> reveal(const std::filesystem::path& path) override;
    PlatformResult<void> open_address(std::string_view address) override;

    std::vector<Call> calls() const;
    // Later calls fail with `reason` (and are still recorded); an empty reason ends that.
    void fail_with(std::string reason);

private:
    PlatformResult<void> record(bool reveal, const std::filesystem::path& path);

    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
    std::string m_failure;
};

} // namespace ombrix::platform::sim
