/*
 * Pins the texts that the view script builders return. The expected texts are written out by hand
 * rather than built with the code under test, so an edit to the sheet or the style script fails
 * here until both agree. The guard tests go from a service's address to its guard and, separately,
 * from a hand-made guard to the engine's site lists.
 */
#include "services/view_scripts.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

// The html rule inverts the whole page, and the rule after it inverts pictures and video again,
// which brings them back near their own colours. :where() adds no specificity, so the rules weigh
// no more than plain element selectors.
const std::string DARK_SHEET =
    "@media (prefers-color-scheme: dark) {\n"
    "html { --ombrix-dark: 1; }\n"
    "html:where(:not([data-ombrix-own])) { filter: invert(0.9) hue-rotate(180deg); background: #fff; }\n"
    ":where(html:not([data-ombrix-own])) img, :where(html:not([data-ombrix-own])) video, "
    ":where(html:not([data-ombrix-own])) picture, :where(html:not([data-ombrix-own])) canvas, "
    ":where(html:not([data-ombrix-own])) iframe, :where(html:not([data-ombrix-own])) [style*=\"background-image\"] "
    "{ filter: invert(1) hue-rotate(180deg); }\n"
    "}";

// The CSS goes in as a JavaScript string literal, so it must come quoted and escaped. The script
// appends the same element twice: append moves a node that is already in the document, so the
// second call puts the style last instead of doubling it.
std::string style_with(std::string_view css_json)
{
    return "(() => {\n  const s = document.createElement('style');\n  s.textContent = " + std::string(css_json) +
           ";\n  const put = () => (document.head || document.documentElement).append(s);\n"
           "  if (document.documentElement) put();\n"
           "  else new MutationObserver((_, o) => document.documentElement && (o.disconnect(), put())).observe("
           "document, { childList: true });\n"
           "  document.addEventListener('DOMContentLoaded', put, { once: true });\n})();";
}

TEST(DarkPages, TheSheetIsItsFixedText)
{
    EXPECT_EQ(dark_pages_sheet(), DARK_SHEET);
    EXPECT_EQ(dark_pages_sheet().size(), 487U);
}

TEST(StyleScript, CarriesTheSheetTheUsersCssOrBothAndNothingInSafeMode)
{
    // The sheet as a JSON string: each newline becomes \n and the quotes around background-image
    // become \".
    std::string sheet_json = "\"" + std::string("@media (prefers-color-scheme: dark) {\\n") +
                             "html { --ombrix-dark: 1; }\\n" +
                             "html:where(:not([data-ombrix-own])) { filter: invert(0.9) hue-rotate(180deg); background: "
                             "#fff; }\\n" +
                             ":where(html:not([data-ombrix-own])) img, :where(html:not([data-ombrix-own])) video, "
                             ":where(html:not([data-ombrix-own])) picture, :where(html:not([data-ombrix-own])) canvas, "
                             ":where(html:not([data-ombrix-own])) iframe, :where(html:not([data-ombrix-own])) "
                             "[style*=\\\"background-image\\\"] { filter: invert(1) hue-rotate(180deg); }\\n}\"";
    struct Case {
        bool dark;
        std::optional<std::string> css;
        bool safe_mode;
        std::optional<std::string> script;
    };
    // With both parts, the sheet's closing quote is cut off and the CSS follows after one newline,
    // so the user's rules come later and win at equal specificity. Safe mode outweighs either
    // part.
    const Case cases[] = {
        {true, std::nullopt, false, style_with(sheet_json)},
        {true, "b{x:\"y\"}", false, style_with(sheet_json.substr(0, sheet_json.size() - 1) + "\\nb{x:\\\"y\\\"}\"")},
        {false, "b{x:\"y\"}", false, style_with("\"b{x:\\\"y\\\"}\"")},
        {false, std::nullopt, false, std::nullopt},
        {true, "b{}", true, std::nullopt},
        {false, "b{}", true, std::nullopt},
    };
    for (const auto& c : cases) {
        Service s;
        s.dark_pages = c.dark;
        s.css = c.css;
        EXPECT_EQ(style_script(s, c.safe_mode), c.script) << c.dark << " " << c.css.value_or("-") << " " << c.safe_mode;
    }
}

TEST(BrowserArguments, SmartScreenStaysOnAndTheGpuGoesOnlyWithoutAcceleration)
{
    const std::string base = "--disable-features=msWebOOUI,msPdfOOUI --enable-features=HardwareMediaKeyHandling "
                             "--disk-cache-size=52428800";
    EXPECT_EQ(browser_args(true), base);
    EXPECT_EQ(browser_args(false), base + " --disable-gpu");
}

TEST(PageScript, EachPlaceholderIsFilledOnceFromTheOriginalText)
{
    // The literal after a marker, such as [] or null, belongs to the placeholder and goes with it.
    // DEFER stands here twice to show that the second one stays as it is.
    const std::string script = "A/*DEFER*/B/*PICKSEL*/C/*OWNDARK*/D/*KEYSOFF*/[]E/*KEYMAP*/{}F/*UNREAD*/null"
                               "G/*DEFER*/H";
    PageScriptFill fill;
    // Values that hold placeholders of their own: filled one after another, they would be filled again.
    fill.defer = "d/*PICKSEL*/";
    fill.pick_selector = "p";
    fill.own_dark = "o/*UNREAD*/null";
    fill.keys_off = {"mod+k", "f\"1"};
    // Given out of order: the output must list a before z.
    fill.key_map = {{"z", "/*UNREAD*/null"}, {"a", "service:x"}};
    fill.unread_selector = ".badge";
    // The PICKSEL inside the DEFER value stays as text, while the script's own PICKSEL between B
    // and C becomes p.
    EXPECT_EQ(fill_page_script(script, fill),
              "Ad/*PICKSEL*/BpCo/*UNREAD*/nullD[\"mod+k\",\"f\\\"1\"]E{\"a\":\"service:x\",\"z\":\"/*UNREAD*/null\"}"
              "F\".badge\"G/*DEFER*/H");

    // An unset fill gives the same literals as the script already holds, so just the markers
    // vanish.
    PageScriptFill empty;
    EXPECT_EQ(fill_page_script("x/*KEYSOFF*/[] /*KEYMAP*/{} /*UNREAD*/null", empty), "x[] {} null");
    EXPECT_EQ(fill_page_script("no placeholders", empty), "no placeholders");
}

TEST(SiteGuard, IsBuiltFromTheServiceAddress)
{
    struct Case {
        std::string url;
        bool own_site;
        // A prefix, since the long list of sign-in hosts follows it.
        std::string guard_start;
    };
    // For mail.example.co.uk the site is example.co.uk, because co.uk is a public suffix. An IP
    // address or a localhost name has no site, and the port is filled just when the address spells
    // it out.
    const Case cases[] = {
        {"https://mail.example.com:8443/inbox", true,
         R"({"https":true,"port":"8443","host":"mail.example.com","site":"example.com","tenants":[],"auth":[)"},
        {"http://mail.example.co.uk/", true,
         R"({"https":false,"port":"","host":"mail.example.co.uk","site":"example.co.uk","tenants":[],"auth":[)"},
        {"https://192.168.1.4/", true, R"({"https":true,"port":"","host":"192.168.1.4","site":null,"tenants":[],"auth":[)"},
        {"https://app.localhost/", true, R"({"https":true,"port":"","host":"app.localhost","site":null,)"},
        {"https://mail.example.com/", false, "null"},
    };
    for (const auto& c : cases) {
        Service s;
        s.url = c.url;
        s.script_own_site = c.own_site;
        std::string json = site_guard_json(site_guard(s));
        EXPECT_TRUE(json.starts_with(c.guard_start)) << c.url << "\n" << json;
    }
    Service s;
    s.url = "https://mail.example.com/";
    s.script_own_site = true;
    auto guard = site_guard(s);
    ASSERT_TRUE(guard);
    EXPECT_EQ(guard->auth, sign_in_hosts());
    EXPECT_EQ(sign_in_hosts().size(), 12U);
}

TEST(SiteGuard, TheEngineListsAllowTheSiteAndBlockTheSignInHosts)
{
    SiteGuard guard;
    guard.https = true;
    guard.host = "mail.example.com";
    guard.site = "example.com";
    guard.tenants = {"t.example.com"};
    guard.auth = {"accounts.google.com"};
    auto lists = script_site_lists(guard);
    // The site gives two patterns, for itself and for its sub-domains, and the second already
    // covers the host mail.example.com.
    EXPECT_EQ(lists.allow, (std::vector<std::string>{"https://example.com/*", "https://*.example.com/*"}));
    EXPECT_EQ(lists.block, (std::vector<std::string>{"https://t.example.com/*", "https://*.t.example.com/*",
                                                     "https://accounts.google.com/*",
                                                     "https://*.accounts.google.com/*"}));
    // Without a site nothing wider than the host itself is allowed, and without https the scheme
    // opens to *.
    guard.site.reset();
    guard.https = false;
    lists = script_site_lists(guard);
    EXPECT_EQ(lists.allow, (std::vector<std::string>{"*://mail.example.com/*"}));
    EXPECT_TRUE(script_site_lists(std::nullopt).allow.empty());
}

TEST(UserScript, IsLeftOutWhenOffInSafeModeOrWithoutScript)
{
    Service s;
    s.url = "https://a.example.com/";
    EXPECT_FALSE(user_script(s, false));
    s.script = "x()";
    EXPECT_TRUE(user_script(s, false));
    EXPECT_FALSE(user_script(s, true));
    // The script text is still set here, so the switch alone turns it off.
    s.script_off = true;
    EXPECT_FALSE(user_script(s, false));
}

TEST(HostTests, LocalAndAddressHostsHaveNoSite)
{
    struct Case {
        std::string host;
        bool local;
    };
    // A trailing dot is accepted, and localhost counts just at the end of the name:
    // localhost.example.com is an ordinary host.
    const Case cases[] = {
        {"localhost", true}, {"app.localhost.", true}, {"[::1]", true}, {"10.0.0.1", true},
        {"example.com", false}, {"mail.example.com", false}, {"localhost.example.com", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_local_or_ip_host(c.host), c.local) << c.host;
}

} // namespace
} // namespace ombrix
