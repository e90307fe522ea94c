/*
 * Filters an id by length, then by character, then by reserved name; upper case is already refused
 * by then, so the name checks compare lower case only.
 */
#include "base/service_id.h"

namespace ombrix {

bool valid_service_id(std::string_view id)
{
    if (id.empty() || id.size() > MAX_SERVICE_ID_CHARS)
        return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    if (id == "con" || id == "prn" || id == "aux" || id == "nul")
        return false;
    if (id.size() == 4 && (id.starts_with("com") || id.starts_with("lpt")) && id[3] >= '0' && id[3] <= '9')
        return false;
    return true;
}

} // namespace ombrix
