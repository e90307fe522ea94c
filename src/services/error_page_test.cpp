/*
 * Checks the error page by comparing its HTML text; no browser or view takes part. Most tests
 * build a page through page() or error_page_html and search it for a fragment, one compares the
 * whole page, and a few call the helper functions directly. The expected wording is that of the
 * English string table, so a change to those strings shows up here as well.
 */
#include "services/error_page.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix {
namespace {

// One of the sentences error_texts looks up, so pages built with it also exercise the string
// table.
constexpr const char* WHY = "Ombrix couldn\u2019t connect to the server.";
constexpr const char* HELP = "pageTrustHelpWin";

// Fixes the reason and the help id, so a test names only what it varies: the address, the time of
// the next try or the certificate problem.
std::string page(std::string_view address, std::string_view when = "Ombrix tries again in 5 s.",
                 std::optional<CertProblem> problem = std::nullopt)
{
    return error_page_html(address, WHY, when, problem, HELP);
}

// Counts matches that don't overlap, as each search starts after the previous match. `part` must
// not be empty, or the search would stay at one position.
int occurrences(const std::string& text, std::string_view part)
{
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// Pins the order and exact bytes of the whole page, style included. The literals are split
// differently from those in the page builder, but only the joined text counts.
TEST(ErrorPage, WholePageWithoutACertificateProblem)
{
    EXPECT_EQ(page("https://mail.example.com/inbox"),
              "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\">"
              "<meta name=\"color-scheme\" content=\"light dark\">"
              "<title>Couldn\u2019t load mail.example.com</title><style>"
              "body{font:15px/1.5 system-ui,sans-serif;display:grid;place-content:center;min-height:90vh;"
              "margin:0 16px;text-align:center;color:#555}"
              "h1{font-size:20px;font-weight:600;color:CanvasText;margin:0 0 8px}p{margin:4px 0}"
              ".acts{display:flex;flex-wrap:wrap;gap:8px;justify-content:center;margin-top:16px}"
              "a{padding:8px 16px;border-radius:8px;background:#7c5cff;color:#fff;text-decoration:none}"
              "a.alt{background:none;border:1px solid #8886;color:CanvasText}"
              "pre{margin:12px auto 4px;padding:8px 12px;border-radius:8px;background:rgb(128 128 128/.15);"
              "text-align:left;white-space:pre-wrap;overflow-wrap:anywhere;font:13px/1.5 ui-monospace,monospace;"
              "max-width:100%}"
              "button{justify-self:center;margin-top:8px;padding:6px 14px;border-radius:8px;border:1px solid #8886;"
              "background:none;color:CanvasText;font:inherit}"
              "@media (prefers-color-scheme:dark){body{color:#aaa}}</style>"
              "<h1>Couldn\u2019t load mail.example.com</h1><p>Ombrix couldn\u2019t connect to the server.</p>"
              "<p>Ombrix tries again in 5 s.</p><div class=\"acts\">"
              "<a href=\"https://mail.example.com/inbox\">Try again now</a>"
              "<a class=\"alt\" href=\"https://ombrix.invalid/open-browser\">Open in browser</a>"
              "<a class=\"alt\" href=\"https://ombrix.invalid/details\">Service details</a></div></html>");
}

// The port shows only when it differs from the scheme's own: 8443 stays, while 443 for https and
// 80 for http go. An IPv6 host keeps its brackets, which set it apart from the port, and text that
// isn't an address is shown whole.
TEST(ErrorPage, TitleNamesTheHostAndOnlyAPortThatIsNotTheDefault)
{
    struct Case {
        const char* address;
        const char* title;
    };
    const Case cases[] = {
        {"https://mail.example.com:8443/x", "<title>Couldn\u2019t load mail.example.com:8443</title>"},
        {"https://mail.example.com:443/x", "<title>Couldn\u2019t load mail.example.com</title>"},
        {"http://mail.example.com:80/", "<title>Couldn\u2019t load mail.example.com</title>"},
        {"http://127.0.0.1:9/", "<title>Couldn\u2019t load 127.0.0.1:9</title>"},
        {"http://[::1]:8080/", "<title>Couldn\u2019t load [::1]:8080</title>"},
        {"not an address", "<title>Couldn\u2019t load not an address</title>"},
    };
    for (const auto& c : cases)
        EXPECT_NE(page(c.address).find(c.title), std::string::npos) << c.address;
}

// Puts markup characters into the address, the reason and the issuer at once, since each reaches
// the page by its own path.
TEST(ErrorPage, MarkupCharactersAreEscapedEverywhereTheyAreShown)
{
    CertProblem problem{"x", "<Evil & \"Co\">", "expired"};
    std::string html = error_page_html("a<b>&\"c", "Why <b> & \"this\"", "", problem, HELP);
    // The address is no parseable URL, so display_host returns it whole and the title, heading and
    // address line carry the same text as the link.
    EXPECT_EQ(occurrences(html, "a&lt;b&gt;&amp;&quot;c"), 4) << "title, heading, address line and retry link";
    EXPECT_NE(html.find("<a href=\"a&lt;b&gt;&amp;&quot;c\">"), std::string::npos);
    EXPECT_NE(html.find("<p>Why &lt;b&gt; &amp; &quot;this&quot;</p>"), std::string::npos);
    EXPECT_NE(html.find("Issuer: &lt;Evil &amp; &quot;Co&quot;&gt;"), std::string::npos);
    // The raw forms must be gone too: finding an escaped copy doesn't rule out an unescaped one
    // elsewhere.
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_EQ(html.find("\"Co\""), std::string::npos);
}

// Text that is already escaped gets escaped again: the ampersand of a character reference in the
// input counts as an ordinary one.
TEST(ErrorPage, HtmlEscapeLeavesSingleQuotesAndEscapesAmpersandsFirst)
{
    EXPECT_EQ(html_escape("it's <&amp;> \"q\""), "it's &lt;&amp;amp;&gt; &quot;q&quot;");
    // The replacement contains the replaced character, which shows that inserted text isn't
    // scanned again.
    EXPECT_EQ(replace_char("a&b&&", '&', "&&"), "a&&b&&&&");
}

// The searches include the opening bracket because the style sheet names pre and button on every
// page, with or without details.
TEST(ErrorPage, WithoutACertificateProblemThereAreNoDetails)
{
    std::string html = page("https://a.example.com/");
    EXPECT_EQ(html.find("<pre"), std::string::npos);
    EXPECT_EQ(html.find("<button"), std::string::npos);
    EXPECT_EQ(html.find("certificate store"), std::string::npos);
}

// The two addresses differ on purpose: the page shows port 8443, so the address line comes from
// the failed address and not from the problem's own. The empty paragraph at the end is the empty
// `when`.
TEST(ErrorPage, CertificateDetailsWithHelpAndCopyButton)
{
    CertProblem problem{"https://a.example.com/", "Example CA", "made for a different address"};
    std::string html = error_page_html("https://a.example.com:8443/", "x", "", problem, HELP);
    EXPECT_NE(html.find("<pre id=\"d\">Address: a.example.com:8443\nProblem: certificate made for a different "
                        "address\nIssuer: Example CA</pre><p>On a company network, your IT team\u2019s root "
                        "certificate belongs in the Windows certificate store (Trusted Root Certification "
                        "Authorities). Ombrix then trusts it.</p><button type=\"button\" onclick=\"var b=this,"
                        "e=document.getElementById('d'),ok=function(){b.textContent=&quot;Copied&quot;},"
                        "old=function(){var r=document.createRange();r.selectNodeContents(e);var s=getSelection();"
                        "s.removeAllRanges();s.addRange(r);document.execCommand('copy')&amp;&amp;ok()};"
                        "navigator.clipboard?navigator.clipboard.writeText(e.textContent).then(ok,old):old()\">"
                        "Copy details</button><p></p>"),
              std::string::npos)
        << html;
}

// Each help text is recognised by a phrase of its own, so the Linux page must have one and lack
// the other. The issuer is left out, which doesn't affect the advice.
TEST(ErrorPage, TheHelpTextIsTheSystemsOwn)
{
    CertProblem problem{"https://a.example.com/", std::nullopt, "expired"};
    std::string linux_page = error_page_html("https://a.example.com/", "x", "", problem, trust_help_id("linux"));
    EXPECT_NE(linux_page.find("update-ca-certificates"), std::string::npos);
    EXPECT_EQ(linux_page.find("Windows certificate store"), std::string::npos);
    EXPECT_EQ(trust_help_id("windows"), "pageTrustHelpWin");
}

// No issuer and an empty issuer must read the same. The closing tag in the search shows that
// nothing follows the word and that the issuer is the last line.
TEST(ErrorPage, AMissingIssuerIsUnknown)
{
    for (auto issuer : {std::optional<std::string>(), std::optional<std::string>("")}) {
        CertProblem problem{"https://a.example.com/", issuer, "expired"};
        EXPECT_NE(page("https://a.example.com/", "", problem).find("Issuer: unknown</pre>"), std::string::npos);
    }
}

// The countdown is taken apart and put together again from the table, so 40 must survive the trip;
// an empty text gives an empty paragraph rather than none.
TEST(ErrorPage, WhenTextGoesThroughTheStringTable)
{
    EXPECT_NE(page("https://a.example.com/", "Ombrix tries again in 40 s.").find("<p>Ombrix tries again in 40 s.</p>"),
              std::string::npos);
    EXPECT_NE(page("https://a.example.com/", "").find("</h1><p>Ombrix couldn\u2019t connect to the server.</p><p></p>"),
              std::string::npos);
}

// The table's English wording equals the sentences looked up, so input and result are alike in
// every case. "4x" has a character that isn't a digit and the double space has nothing between its
// halves, so both fall through to the unchanged text.
TEST(ErrorTexts, SentencesAndKindsMapToTheirEntries)
{
    struct Case {
        const char* english;
        const char* shown;
    };
    const Case cases[] = {
        {"Ombrix tries again in 40 s.", "Ombrix tries again in 40 s."},
        {"Ombrix tries again in 300 s.", "Ombrix tries again in 300 s."},
        {"Ombrix tries again in 4x s.", "Ombrix tries again in 4x s."},
        {"Ombrix tries again in  s.", "Ombrix tries again in  s."},
        {"", ""},
        {"issued by an authority this computer doesn\u2019t trust",
         "issued by an authority this computer doesn\u2019t trust"},
        {"not valid yet", "not valid yet"},
        {"something else", "something else"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_texts(c.english), c.shown) << c.english;
}

} // namespace
} // namespace ombrix
