#include "state/save_source.h"

namespace ombrix {

std::mutex& save_lock()
{
    // Never destroyed: a save may still run on another thread while the process ends.
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

std::mutex& icons_lock()
{
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

} // namespace ombrix
