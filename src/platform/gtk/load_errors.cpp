/*
 * Translates GLib and WebKit failures into small status numbers by fixed rules, without any state.
 * Errors are told apart by domain first, as a code has meaning only within its domain; certificate
 * flags can be set together, so the order of the tests decides.
 */
#include "platform/gtk/load_errors.h"

#include <webkit2/webkit2.h>

namespace ombrix::platform::gtk {

std::optional<int> load_error_status(const GError* error)
{
    if (!error)
        return 0;
    if (error->domain == WEBKIT_POLICY_ERROR && error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
        return std::nullopt;
    if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED)
        return 14;
    // Any resolver failure counts as an unknown host, whatever its code.
    if (error->domain == G_RESOLVER_ERROR)
        return 13;
    if (error->domain != G_IO_ERROR)
        return 0;
    switch (error->code) {
    case G_IO_ERROR_CONNECTION_REFUSED:
        return 12;
    case G_IO_ERROR_HOST_NOT_FOUND:
        return 13;
    case G_IO_ERROR_TIMED_OUT:
        return 7;
    case G_IO_ERROR_CONNECTION_CLOSED:
        return 10;
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_HOST_UNREACHABLE:
        return 6;
    case G_IO_ERROR_CANCELLED:
        return 14;
    default:
        return 0;
    }
}

CertificateVerdict certificate_verdict(GTlsCertificateFlags flags)
{
    // An expired certificate from an unknown authority has both flags set and reads as expired,
    // status 2, because that test comes first.
    if (flags & G_TLS_CERTIFICATE_BAD_IDENTITY)
        return {"made for a different address", 1};
    if (flags & G_TLS_CERTIFICATE_EXPIRED)
        return {"expired", 2};
    if (flags & G_TLS_CERTIFICATE_NOT_ACTIVATED)
        return {"not valid yet", 5};
    if (flags & G_TLS_CERTIFICATE_REVOKED)
        return {"revoked", 4};
    if (flags & G_TLS_CERTIFICATE_UNKNOWN_CA)
        return {"issued by an authority this computer doesn\u2019t trust", 5};
    // Also reached when no flag is set.
    return {"not valid", 5};
}

} // namespace ombrix::platform::gtk
