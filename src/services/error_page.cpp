/*
 * Builds the page as one HTML string. error_page_html passes the reason and the time of the next
 * try through error_texts, which swaps known English sentences for the native string table's
 * wording, and it adds details_block only when there is a certificate problem. The lookup
 * functions return plain text, so a caller must run html_escape on the result before it goes into
 * the markup.
 */
#include "services/error_page.h"

#include "base/json.h"
#include "base/url.h"
#include "services/page_events.h"
#include "shell/native_strings.h"

#include <array>
#include <charconv>
#include <utility>

namespace ombrix {

namespace {

// Matched by whole equality, so "not valid" doesn't catch "not valid yet" and the order of entries
// is free. A sentence reworded where it is produced must change here too, or it is shown
// untranslated.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> SENTENCE_KEYS{{
    {"Its security certificate isn\u2019t valid, so someone could be listening in. Ombrix didn\u2019t open it.",
     "pageWhyCert"},
    {"The server took too long to answer.", "pageWhyTimeout"},
    {"The server closed the connection.", "pageWhyClosed"},
    {"The connection was lost.", "pageWhyLost"},
    {"Ombrix couldn\u2019t find that address.", "pageWhyNoHost"},
    {"Ombrix couldn\u2019t connect to the server.", "pageWhyNoConnect"},
    {"The page didn\u2019t load.", "pageWhyNotLoaded"},
    {"Ombrix tries again soon.", "pageWhenSoon"},
    {"Ombrix tries again when you\u2019re back online.", "pageWhenOnline"},
    {"made for a different address", "pageKindIdentity"},
    {"expired", "pageKindExpired"},
    {"not valid", "pageKindInvalid"},
    {"not valid yet", "pageKindNotYet"},
    {"revoked", "pageKindRevoked"},
    {"not trusted, or not valid", "pageKindUntrusted"},
    {"issued by an authority this computer doesn\u2019t trust", "pageKindUnknownCa"},
}};

// Goes into the page unescaped. The whole-page test spells it out, so a change here needs the same
// change there.
constexpr std::string_view STYLE =
    "body{font:15px/1.5 system-ui,sans-serif;display:grid;place-content:center;min-height:90vh;margin:0 16px;"
    "text-align:center;color:#555}"
    "h1{font-size:20px;font-weight:600;color:CanvasText;margin:0 0 8px}"
    "p{margin:4px 0}"
    ".acts{display:flex;flex-wrap:wrap;gap:8px;justify-content:center;margin-top:16px}"
    "a{padding:8px 16px;border-radius:8px;background:#7c5cff;color:#fff;text-decoration:none}"
    "a.alt{background:none;border:1px solid #8886;color:CanvasText}"
    "pre{margin:12px auto 4px;padding:8px 12px;border-radius:8px;background:rgb(128 128 128/.15);text-align:left;"
    "white-space:pre-wrap;overflow-wrap:anywhere;font:13px/1.5 ui-monospace,monospace;max-width:100%}"
    "button{justify-self:center;margin-top:8px;padding:6px 14px;border-radius:8px;border:1px solid #8886;"
    "background:none;color:CanvasText;font:inherit}"
    "@media (prefers-color-scheme:dark){body{color:#aaa}}";

// "Ombrix tries again in {N} s." with N whole digits: N.
std::optional<std::string_view> seconds_of(std::string_view text)
{
    constexpr std::string_view HEAD = "Ombrix tries again in ";
    constexpr std::string_view TAIL = " s.";
    // The size check also stops HEAD and TAIL from sharing a space: "Ombrix tries again in s."
    // meets both text conditions with 24 characters, fewer than 22 + 3, and the subtraction below
    // would wrap around.
    if (!text.starts_with(HEAD) || !text.ends_with(TAIL) || text.size() <= HEAD.size() + TAIL.size())
        return std::nullopt;
    // "Ombrix tries again in 40 s." has 27 characters: 27 - 22 - 3 leaves two from position 22,
    // "40".
    auto digits = text.substr(HEAD.size(), text.size() - HEAD.size() - TAIL.size());
    for (char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    // A view into `text`, valid only as long as that text; with no conversion to a number, a long
    // run of digits can't overflow.
    return digits;
}

// The address, problem and issuer lines are joined as plain text and escaped together, once; the
// preformatted block keeps their line breaks.
std::string details_block(std::string_view failed_address, const CertProblem& problem, std::string_view help_id)
{
    std::string lines = tr("pageAddress", NamedValue{"host", display_host(failed_address)});
    lines += '\n';
    lines += tr("pageProblem", NamedValue{"kind", error_texts(problem.kind)});
    lines += '\n';
    std::string issuer = problem.issuer && !problem.issuer->empty() ? *problem.issuer : tr("pageUnknown");
    lines += tr("pageIssuer", NamedValue{"issuer", issuer});
    // The label becomes a script string inside an HTML attribute. JSON quoting comes first, then
    // html_escape hides those quotes so they don't end the attribute; the browser undoes the
    // escaping before it runs the script.
    std::string copied;
    json::write_string(copied, tr("pageCopied"));

    std::string out = "<pre id=\"d\">" + html_escape(lines) + "</pre>";
    out += "<p>" + html_escape(tr(help_id)) + "</p>";
    out += "<button type=\"button\" onclick=\"var b=this,e=document.getElementById('d'),ok=function(){b.textContent=";
    out += html_escape(copied);
    // The label changes only after a copy succeeds. Without the clipboard interface, or when its
    // write is rejected, old() selects the block and tries the document's copy command.
    out += "},old=function(){var r=document.createRange();r.selectNodeContents(e);var s=getSelection();"
           "s.removeAllRanges();s.addRange(r);document.execCommand('copy')&amp;&amp;ok()};navigator.clipboard?"
           "navigator.clipboard.writeText(e.textContent).then(ok,old):old()\">";
    out += html_escape(tr("pageCopy"));
    out += "</button>";
    return out;
}

} // namespace

// Inserted text is not looked at again, so a replacement may contain `byte` itself.
std::string replace_char(std::string_view text, char byte, std::string_view replacement)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == byte)
            out += replacement;
        else
            out += c;
    }
    return out;
}

// The ampersand must go first, or it would escape the ones the later replacements insert.
// Attributes filled with the result need double quotes around them.
std::string html_escape(std::string_view text)
{
    std::string out = replace_char(text, '&', "&amp;");
    out = replace_char(out, '<', "&lt;");
    out = replace_char(out, '>', "&gt;");
    return replace_char(out, '"', "&quot;");
}

std::string display_host(std::string_view address)
{
    auto url = parse_url(address);
    if (!url || !url->has_host() || url->host_text().empty())
        return std::string(address);
    std::string host = url->host_text();
    if (url->port)
        host += ":" + std::to_string(*url->port);
    return host;
}

// A table sentence wins, then the countdown form, whose digits go into the translated text.
std::string error_texts(std::string_view english)
{
    if (english.empty())
        return {};
    for (const auto& [text, key] : SENTENCE_KEYS)
        if (text == english)
            return tr(key);
    if (auto seconds = seconds_of(english))
        return tr("pageWhenIn", NamedValue{"s", *seconds});
    return std::string(english);
}

std::string trust_help_id(std::string_view platform)
{
    if (platform == "linux")
        return "pageTrustHelpLinux";
    if (platform == "macos")
        return "pageTrustHelpMac";
    // Any other name ends up here, not only "windows".
    return "pageTrustHelpWin";
}

std::string error_page_html(std::string_view failed_address, std::string_view reason, std::string_view when,
                            const std::optional<CertProblem>& problem, std::string_view help_id)
{
    // Escaped once because both the title element and the heading use it.
    std::string title = html_escape(tr("pageTitle", NamedValue{"host", display_host(failed_address)}));
    std::string host(ERROR_PAGE_HOST);
    std::string out = "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\">"
                      "<meta name=\"color-scheme\" content=\"light dark\">";
    out += "<title>" + title + "</title>";
    out += "<style>";
    out += STYLE;
    out += "</style>";
    out += "<h1>" + title + "</h1>";
    out += "<p>" + html_escape(error_texts(reason)) + "</p>";
    if (problem)
        out += details_block(failed_address, *problem, help_id);
    // An empty `when` still leaves an empty paragraph, which the tests expect.
    out += "<p>" + html_escape(error_texts(when)) + "</p>";
    out += "<div class=\"acts\">";
    out += "<a href=\"" + html_escape(failed_address) + "\">" + html_escape(tr("pageRetry")) + "</a>";
    out += "<a class=\"alt\" href=\"https://" + host + "/open-browser\">" + html_escape(tr("pageOpenBrowser")) + "</a>";
    out += "<a class=\"alt\" href=\"https://" + host + "/details\">" + html_escape(tr("pageDetails")) + "</a>";
    out += "</div></html>";
    return out;
}

} // namespace ombrix
