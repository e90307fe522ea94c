#include "base/site.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

TEST(SiteOfHost, RegistrableDomainOrTheHostItself)
{
    struct Case {
        const char* host;
        const char* site;
    };
    const Case cases[] = {
        {"www.example.com", "example.com"},
        {"a.b.example.com", "example.com"},
        {"example.com", "example.com"},
        {"www.example.co.uk", "example.co.uk"},
        {"mail.example.co.uk.", "example.co.uk"},
        {"a.b.github.io", "b.github.io"},
        {"www.xn--85x722f.xn--55qx5d.cn", "xn--85x722f.xn--55qx5d.cn"},
        // No label beyond the public suffix, or no suffix list entry at all.
        {"co.uk", "co.uk"},
        {"github.io", "github.io"},
        {"localhost", "localhost"},
        {"x.unlisted-tld", "x.unlisted-tld"},
        // Addresses are never cut down to a "domain" of their last bytes.
        {"192.168.0.1", "192.168.0.1"},
        {"10.0.0.1.", "10.0.0.1"},
        {"[::1]", "[::1]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(site_of_host(c.host), c.site) << c.host;
}

TEST(RegistrableDomain, NoneForAPublicSuffix)
{
    EXPECT_EQ(registrable_domain("news.example.org"), "example.org");
    EXPECT_FALSE(registrable_domain("com"));
    EXPECT_FALSE(registrable_domain("co.uk"));
    EXPECT_FALSE(registrable_domain(""));
}

} // namespace
} // namespace ombrix
