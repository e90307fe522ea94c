/*
 * Checks both translations row by row: single errors built from a domain and a code, and
 * combinations of certificate flags that show which one wins.
 */
#include "platform/gtk/load_errors.h"

#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

namespace ombrix::platform::gtk {
namespace {

// The message "x" is a filler, as the status depends on domain and code alone. The error is freed
// here; the status is a plain value and outlives it.
std::optional<int> status_of(GQuark domain, int code)
{
    GError* error = g_error_new_literal(domain, code, "x");
    auto status = load_error_status(error);
    g_error_free(error);
    return status;
}

TEST(LoadErrors, GErrorsReadAsOneStatusEach)
{
    struct Case {
        GQuark domain;
        int code;
        std::optional<int> status;
    };
    // Cancellation appears under two domains and gives 14 in both. The policy and network errors
    // that have no rule of their own fall back to 0, which differs from the empty status of an
    // interrupted load.
    const Case cases[] = {
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, 12},
        {G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, 13},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, 13},
        {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, 7},
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, 10},
        {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, 6},
        {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, 6},
        {G_IO_ERROR, G_IO_ERROR_CANCELLED, 14},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, 14},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, std::nullopt},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, 0},
        {G_IO_ERROR, G_IO_ERROR_FAILED, 0},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(status_of(c.domain, c.code), c.status) << g_quark_to_string(c.domain) << " " << c.code;
}

TEST(LoadErrors, CertificateFlagsReadInTheirOrder)
{
    struct Case {
        // An int, because joining two of the enum's values with | gives an int in C++; it is cast
        // back for the call.
        int flags;
        const char* kind;
        int status;
    };
    // The first four rows set two flags each, so they fail if the order of the tests changes.
    // Status 5 belongs to three different kinds, which is why the kind is compared as well.
    const Case cases[] = {
        {G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_BAD_IDENTITY, "made for a different address", 1},
        {G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_EXPIRED, "expired", 2},
        {G_TLS_CERTIFICATE_NOT_ACTIVATED | G_TLS_CERTIFICATE_REVOKED, "not valid yet", 5},
        {G_TLS_CERTIFICATE_REVOKED | G_TLS_CERTIFICATE_UNKNOWN_CA, "revoked", 4},
        {G_TLS_CERTIFICATE_UNKNOWN_CA, "issued by an authority this computer doesn\u2019t trust", 5},
        {G_TLS_CERTIFICATE_INSECURE, "not valid", 5},
        {0, "not valid", 5},
    };
    for (const auto& c : cases) {
        auto verdict = certificate_verdict(static_cast<GTlsCertificateFlags>(c.flags));
        EXPECT_EQ(verdict.kind, c.kind) << c.flags;
        EXPECT_EQ(verdict.status, c.status) << c.flags;
    }
}

} // namespace
} // namespace ombrix::platform::gtk
