#pragma once

// How WebKitGTK's reasons for a failed load read in the layer's terms: a GError of `load-failed` as the
// layer's error status, and the flags of a refused server certificate as its kind and status.

#include <gio/gio.h>

#include <optional>
#include <string>

namespace ombrix::platform::gtk {

// The error status of NavigationCompletedEvent for a load-failed error; none for the interruption of a load
// that became a download (not a failure of the page).
std::optional<int> load_error_status(const GError* error);

struct CertificateVerdict {
    std::string kind;
    int status = 5;
};

// The first of the flags in the order bad identity, expired, not activated, revoked, unknown authority;
// "not valid" for any other.
CertificateVerdict certificate_verdict(GTlsCertificateFlags flags);

} // namespace ombrix::platform::gtk
