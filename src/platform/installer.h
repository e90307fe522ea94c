#pragma once

// What the updater needs of the system: which kind of build runs, whether the system is going down, and
// the start of an update's installer.

#include <string_view>

namespace ombrix::platform {

// How this copy of the program was installed: the self-updating Windows installer, a distribution's
// package (whose package manager brings updates), or anything else (a build from source).
enum class BundleKind { nsis, deb, rpm, other };

// "nsis", "deb", "rpm", "source".
constexpr std::string_view bundle_kind_name(BundleKind kind)
{
    switch (kind) {
    case BundleKind::nsis:
        return "nsis";
    case BundleKind::deb:
        return "deb";
    case BundleKind::rpm:
        return "rpm";
    case BundleKind::other:
        break;
    }
    return "source";
}

} // namespace ombrix::platform
