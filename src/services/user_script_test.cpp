// The user script's wrapper run under Node.js on fake page locations: it must run the script exactly where
// the site guard allows.

#include "services/view_scripts.h"
#include "state/catalogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

namespace ombrix {
namespace {

namespace fs = std::filesystem;

// Runs every page of `pages` ({url, top}) through `wrapper` and answers, per page, what the script did:
// "ran", "skipped", or "reported <name>" when it threw.
std::vector<std::string> run_in_node(const std::string& wrapper, const nlohmann::json& pages)
{
    char pattern[] = "/tmp/ombrix-wrapper-XXXXXX";
    if (!mkdtemp(pattern))
        return {};
    fs::path dir = pattern;
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before node opens them.
    std::ofstream(dir / "wrapper.js") << wrapper;
    std::ofstream(dir / "pages.json") << pages.dump();
    // The harness gives each page its own fake window and calls the wrapper with window, location
    // and document as parameters, which hide the globals. A page that is not top gets a different
    // object as window.top. The ready state is complete, so the script runs within the call and
    // its result is already set when it is pushed; a page the wrapper turns away keeps the
    // starting value.
    std::ofstream(dir / "harness.js") << R"JS(
const fs = require('fs');
const dir = process.argv[2];
const wrapper = fs.readFileSync(dir + '/wrapper.js', 'utf8');
const pages = JSON.parse(fs.readFileSync(dir + '/pages.json', 'utf8'));
const out = [];
for (const page of pages) {
  const u = new URL(page.url);
  const result = { value: 'skipped' };
  const win = {
    __OMBRIX_HOST__: { invoke: (name, args) => { result.value = 'reported ' + name + ' ' + JSON.stringify(args); return Promise.resolve(null); } },
  };
  win.top = page.top ? win : {};
  win.__ran = () => { result.value = 'ran'; };
  const location = { protocol: u.protocol, hostname: u.hostname, port: u.port };
  const document = { readyState: 'complete', addEventListener() {} };
  new Function('window', 'location', 'document', wrapper)(win, location, document);
  out.push(result.value);
}
process.stdout.write(JSON.stringify(out));
)JS";
    std::string command = "node " + (dir / "harness.js").string() + " " + dir.string();
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            text.append(buffer, n);
        pclose(pipe);
    }
    fs::remove_all(dir);
    // Parsing without exceptions turns empty or broken output into a discarded value, which is no
    // array; a node failure therefore comes back as an empty vector.
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_array())
        return {};
    return parsed.get<std::vector<std::string>>();
}

bool have_node()
{
    return std::system("node --version > /dev/null 2>&1") == 0;
}

// Builds the wrapper through user_script with the own-site guard on. The result is dereferenced
// without a test, so the script passed in must be one that user_script accepts.
std::string wrapped(const std::string& service_url, const std::string& script = "window.__ran();")
{
    Service s;
    s.url = service_url;
    s.script = script;
    s.script_own_site = true;
    return *user_script(s, false);
}

struct PageCase {
    std::string url;
    bool top;
    std::string expected;
};

void expect_pages(const std::string& wrapper, const std::vector<PageCase>& cases)
{
    nlohmann::json pages = nlohmann::json::array();
    for (const auto& c : cases)
        pages.push_back({{"url", c.url}, {"top", c.top}});
    auto results = run_in_node(wrapper, pages);
    // The size is checked before results are indexed by case; a failed ASSERT returns from this
    // helper only, not from the test that called it.
    ASSERT_EQ(results.size(), cases.size()) << "node gave no answer for every page";
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(results[i], cases[i].expected) << cases[i].url;
}

// The guard here is https, port 8443 and site example.com. chat.example.com passes as a subdomain,
// while notexample.com fails because a match needs the whole name or a suffix that begins with a
// dot.
TEST(UserScriptWrapper, AnHttpsServiceOnAPortRunsOnlyOnItsSiteWithThatPort)
{
    if (!have_node())
        GTEST_SKIP() << "node is not installed";
    std::vector<PageCase> cases = {
        {"https://mail.example.com:8443/inbox", true, "ran"},
        {"https://chat.example.com:8443/", true, "ran"},
        {"https://mail.example.com:8443/inbox", false, "skipped"},
        {"http://mail.example.com:8443/inbox", true, "skipped"},
        {"https://mail.example.com/inbox", true, "skipped"},
        {"https://mail.example.com:9443/inbox", true, "skipped"},
        {"https://example.org:8443/", true, "skipped"},
        {"https://notexample.com:8443/", true, "skipped"},
    };
    // These keep the service's scheme and port, so the host is the sole reason for each skip.
    for (const auto& host : sign_in_hosts()) {
        cases.push_back({"https://" + host + ":8443/", true, "skipped"});
        cases.push_back({"https://eu." + host + ":8443/", true, "skipped"});
    }
    expect_pages(wrapped("https://mail.example.com:8443/"), cases);
}

TEST(UserScriptWrapper, WithoutAnExplicitPortOnlyTheDefaultPortMatches)
{
    if (!have_node())
        GTEST_SKIP() << "node is not installed";
    // The page's location.port is empty for a scheme's default port, and so is the guard's port
    // when the address names none; 8080 therefore differs. An http service accepts both schemes,
    // and the file page is turned away before the guard is read.
    expect_pages(wrapped("http://mail.example.com/"), {
                                                           {"http://mail.example.com/", true, "ran"},
                                                           {"https://mail.example.com/", true, "ran"},
                                                           {"http://mail.example.com:8080/", true, "skipped"},
                                                           {"file:///home/x", true, "skipped"},
                                                       });
}

TEST(UserScriptWrapper, UnderATenantDomainItRunsOnlyOnTheServiceHost)
{
    if (!have_node())
        GTEST_SKIP() << "node is not installed";
    const auto& tenants = catalogue_template_hosts();
    ASSERT_FALSE(tenants.empty());
    const std::string& tenant = tenants.front();
    // A tenant domain leaves the guard without a site, so only the exact host acme under it
    // passes. The address whose host ends in a dot still runs because the wrapper strips trailing
    // dots before comparing.
    expect_pages(wrapped("https://acme." + tenant + "/"), {
                                                               {"https://acme." + tenant + "/mail", true, "ran"},
                                                               {"https://acme." + tenant + "./mail", true, "ran"},
                                                               {"https://other." + tenant + "/", true, "skipped"},
                                                               {"https://" + tenant + "/", true, "skipped"},
                                                               {"https://x.acme." + tenant + "/", true, "skipped"},
                                                           });
}

TEST(UserScriptWrapper, AScriptErrorIsReportedByName)
{
    if (!have_node())
        GTEST_SKIP() << "node is not installed";
    std::string long_name(60, 'n');
    expect_pages(wrapped("https://a.example.com/", "null.x;"),
                 {{"https://a.example.com/", true,
                   R"(reported service_bridge {"msg":{"kind":"scriptError","name":"TypeError"}})"}});
    // The name is 60 letters long and only the first 40 are reported.
    expect_pages(wrapped("https://a.example.com/", "throw {name: '" + long_name + "'};"),
                 {{"https://a.example.com/", true,
                   R"(reported service_bridge {"msg":{"kind":"scriptError","name":")" + std::string(40, 'n') +
                       R"("}})"}});
    // A thrown number has no name, so the fallback Error is sent.
    expect_pages(wrapped("https://a.example.com/", "throw 5;"),
                 {{"https://a.example.com/", true,
                   R"(reported service_bridge {"msg":{"kind":"scriptError","name":"Error"}})"}});
}

// A script that closes the wrapper itself would run its middle on every site; such a script is left out.
TEST(UserScriptWrapper, AScriptThatClosesTheWrapperIsLeftOut)
{
    if (!have_node())
        GTEST_SKIP() << "node is not installed";
    // The text ends the try, the run function and the outer function, then opens the same three
    // again, so the wrapper's own tail still balances and the whole stays valid JavaScript.
    const std::string escape =
        "} catch (e) {} }; })(); window.__ran(); (() => { const run = () => { try {";
    std::string guard = site_guard_json(site_guard([] {
        Service s;
        s.url = "https://mail.example.com/";
        s.script_own_site = true;
        return s;
    }()));
    // Pasted as it stands, the middle runs on a site the guard never allows.
    expect_pages(user_script_wrapper(guard, escape), {{"https://elsewhere.example.org/", true, "ran"}});

    Service s;
    s.id = "mail";
    s.url = "https://mail.example.com/";
    s.script = escape;
    s.script_own_site = true;
    EXPECT_FALSE(user_script(s, false));
    // Here the brace sits inside a regular expression that follows an if condition, so it closes
    // nothing and the script must be accepted.
    s.script = "if (ok) /}/.test(location.href) && window.__ran();";
    EXPECT_TRUE(user_script(s, false));
}

} // namespace
} // namespace ombrix
