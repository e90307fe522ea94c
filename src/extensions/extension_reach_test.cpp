/*
 * Checks the manifest summary through its JSON text. Each case runs a manifest through
 * reach_of_manifest and write_reach, and compares the result with text that expected() builds by
 * laying a few changed keys over an empty summary. Both sides are written by write_reach in
 * compact style, so key order and spacing can't cause a mismatch; a mistake in write_reach itself
 * could show up on both sides alike.
 */
#include "extensions/extension_reach.h"

#include <gtest/gtest.h>

namespace ombrix::extensions {
namespace {

std::string reach_text(const std::string& manifest)
{
    auto value = json::parse(manifest);
    EXPECT_TRUE(value.has_value()) << manifest;
    std::string out;
    json::Writer w(out, json::Style::compact);
    // A manifest that doesn't parse fails the check above but doesn't stop the test; a null value
    // then stands in for it and gives the empty summary.
    write_reach(w, reach_of_manifest(value ? *value : json::Value()));
    return out;
}

// The summary with only the named keys differing from an empty one.
std::string expected(const std::string& changes)
{
    // Every key read below must be present here, since `changes` names only those that differ.
    auto base = json::parse(R"({"allSites":false,"sites":[],"moreSites":0,"nativeApps":false,"clipboard":false,
        "cookies":false,"network":false,"tabs":false,"history":false,"downloads":false,"optional":false,"other":[]})");
    auto more = json::parse(changes);
    // Replaces whole values, arrays included. A key that isn't read below has no effect on the
    // result, so a misspelt one in `changes` goes unnoticed.
    base->update(*more);
    ReachSummary r;
    r.all_sites = (*base)["allSites"];
    r.sites = (*base)["sites"].get<std::vector<std::string>>();
    r.more_sites = (*base)["moreSites"];
    r.native_apps = (*base)["nativeApps"];
    r.clipboard = (*base)["clipboard"];
    r.cookies = (*base)["cookies"];
    r.network = (*base)["network"];
    r.tabs = (*base)["tabs"];
    r.history = (*base)["history"];
    r.downloads = (*base)["downloads"];
    r.optional = (*base)["optional"];
    r.other = (*base)["other"].get<std::vector<std::string>>();
    std::string out;
    json::Writer w(out, json::Style::compact);
    write_reach(w, r);
    return out;
}

TEST(Reach, ManifestsGiveWhatTheirExtensionCouldReach)
{
    // `changes` lists just the keys that differ from an empty summary, so "{}" means the manifest
    // grants nothing worth showing. In the case with eight hosts, "1.ex" comes twice, which leaves
    // seven distinct ones: five shown and `moreSites` 2.
    struct Case {
        const char* manifest;
        const char* changes;
    } cases[] = {
        {R"({})", R"({})"},
        {R"([1])", R"({})"},
        {R"({"permissions":["*://*/*"]})", R"({"allSites":true})"},
        {R"({"host_permissions":["https://*:*/x"]})", R"({"allSites":true})"},
        {R"({"permissions":["<all_urls>"]})", R"({"allSites":true})"},
        {R"({"permissions":["proxy"]})", R"({"allSites":true})"},
        {R"({"permissions":["debugger"]})", R"({"allSites":true})"},
        {R"({"optional_permissions":["<all_urls>"]})", R"({"optional":true})"},
        {R"({"optional_host_permissions":["https://*/*"]})", R"({"optional":true,"allSites":true})"},
        {R"({"host_permissions":["https://Mail.Example.COM:8443/inbox/*","http://mail.example.com/"]})",
         R"({"sites":["mail.example.com"]})"},
        {R"({"host_permissions":["https://a.example:*/*","https://*.b.example/*","https://c.example:/"]})",
         R"({"sites":["a.example","*.b.example","c.example"]})"},
        {R"({"host_permissions":["https://1.ex/","https://2.ex/","https://3.ex/","https://4.ex/","https://5.ex/",
            "https://6.ex/","https://7.ex/","https://1.ex/x"]})",
         R"({"sites":["1.ex","2.ex","3.ex","4.ex","5.ex"],"moreSites":2})"},
        {R"({"permissions":["u1","u2","u3","u4","u5","u6","u7","u1"]})", R"({"other":["u1","u2","u3","u4","u5"]})"},
        {R"({"permissions":["storage","activeTab","background","tabs","cookies","history","topSites",
            "downloads","nativeMessaging","clipboardWrite","webRequest",7,null]})",
         R"({"tabs":true,"cookies":true,"history":true,"downloads":true,"nativeApps":true,"clipboard":true,
             "network":true})"},
        {R"({"content_scripts":[{"matches":["file:///*","https://page.example/*","chrome-extension","<all_urls>"]},
            7,{"matches":"x"}]})",
         R"({"sites":["page.example"],"allSites":true})"},
        {R"({"content_scripts":[{"matches":["file:///*"]}]})", R"({})"},
        {R"({"permissions":" tabs "})", R"({})"},
        {R"({"permissions":[" \u0001 "]})", R"({})"},
    };
    // The manifest is printed on failure, as the loop gives no other hint of which case broke.
    for (const auto& c : cases)
        EXPECT_EQ(reach_text(c.manifest), expected(c.changes)) << c.manifest;
}

TEST(Reach, OnlyTheFirstFiveHundredEntriesOfAnArrayCount)
{
    // "tabs" sits at index 500, the first one past the limit. The filler is "storage" because it
    // leaves no mark on the summary, so reading one entry too many would show up as the tabs flag
    // alone.
    std::string list = "[";
    for (int i = 0; i < 500; ++i)
        list += "\"storage\",";
    list += "\"tabs\"]";
    EXPECT_EQ(reach_text(R"({"permissions":)" + list + "}"), expected("{}"));
}

} // namespace
} // namespace ombrix::extensions
