#include "services/same_site.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix {
namespace {

TEST(SameSite, TheServiceSiteOfAPage)
{
    struct Case {
        std::string service;
        std::string page;
        bool same;
    };
    const Case cases[] = {
        {"https://mail.example.com/", "https://other.example.com/x", true},
        // An http page is never the site of an https service; the other way round it is.
        {"https://mail.example.com/", "http://mail.example.com/", false},
        {"http://mail.example.com/", "https://mail.example.com/", true},
        {"https://mail.example.com/", "blob:https://cdn.example.com/1", true},
        {"https://mail.example.com/", "blob:https://cdn.other.net/1", false},
        // Under a two-label public suffix the registrable domain has three labels.
        {"https://a.shop.co.uk/", "https://b.shop.co.uk/", true},
        {"https://a.shop.co.uk/", "https://b.mall.co.uk/", false},
        // IP literals and local names are compared whole.
        {"http://10.0.0.1/", "http://10.0.0.1/x", true},
        {"http://10.0.0.1/", "http://10.0.0.2/", false},
        {"https://[::1]/", "https://[::1]/x", true},
        {"http://a.localhost/", "http://b.localhost/", false},
        {"https://mail.example.com./", "https://mail.example.com/", true},
        {"https://mail.example.com/", "https://mail.example.com:8443/", false},
        {"https://mail.example.com:8443/", "https://x.example.com:8443/", true},
        {"https://mail.example.com/", "data:text/html,x", false},
        {"nonsense", "https://mail.example.com/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(same_site(c.service, c.page), c.same) << c.service << " " << c.page;
}

} // namespace
} // namespace ombrix
