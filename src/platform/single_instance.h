#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ombrix::platform {

// What a later launch of the program hands to the running one.
struct SecondLaunch {
    std::vector<std::string> args; // its command line, the program's path first
    std::string working_folder;
};

enum class InstanceRole {
    first,  // this process owns the identifier; later launches reach its handler
    handed, // another process owns it and received our arguments; this process should end
};

// Runs on the main thread of the first process, once per later launch.
using SecondLaunchHandler = std::function<void(SecondLaunch launch)>;

} // namespace ombrix::platform
