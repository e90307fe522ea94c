/*
 * Loads fixture pages from a local server into real web views and checks what the page channel
 * carries between them and the program. The pages' scripts call the host object, the fixture's
 * command handler records each call in m_heard and answers it, and the tests wait for a named call
 * before they look at the record. They cover which frames get the host object and how they are
 * identified, a program's call into the page without user activation, and the cut made in overlong
 * arguments.
 */
#include "desktop_test_support.h"
#include "local_http_server.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace ombrix::platform::gtk {
namespace {

using nlohmann::json;
using testing::run_until;

// Every document that finds the host object calls "probe" with where it is; the top page waits for its
// frames' reports (foreign ones included, through postMessage) and then calls "done".
constexpr std::string_view TOP_PAGE = R"html(<!doctype html><html><head><script>
const host = window.__OMBRIX_HOST__;
const reports = [];
addEventListener('message', (e) => {
  reports.push(e.data);
  if (reports.length === 3)
    host.invoke('done', { reports, handler: typeof (window.webkit && window.webkit.messageHandlers &&
                                                    window.webkit.messageHandlers.ombrix) });
});
host.invoke('probe', { where: 'top' }).then((answer) => { document.title = JSON.stringify(answer); });
host.receive((data) => {
  const opened = window.open('/inner', '_blank');
  const activation = navigator.userActivation;
  host.invoke('heard', { data, opened: opened !== null, active: activation ? activation.hasBeenActive : 'unknown' });
});
</script></head><body>
<iframe src="/inner?same"></iframe>
<iframe srcdoc="<script>parent.postMessage({ where: 'srcdoc', host: !!window.__OMBRIX_HOST__ }, '*');
if (window.__OMBRIX_HOST__) window.__OMBRIX_HOST__.invoke('probe', { where: 'srcdoc' });</script>"></iframe>
<iframe src="FOREIGN/inner?foreign"></iframe>
</body></html>)html";

// The query names the frame, so "/inner?same" reports as "same"; the server looks pages up without
// it, and one entry serves both frames. The report to the parent goes out with or without the host
// object, which lets the top page count a frame that cannot call.
constexpr std::string_view INNER_PAGE = R"html(<!doctype html><html><head><script>
const where = location.search.slice(1);
parent.postMessage({ where, host: !!window.__OMBRIX_HOST__ }, '*');
if (window.__OMBRIX_HOST__) window.__OMBRIX_HOST__.invoke('probe', { where });
</script></head><body></body></html>)html";

// Calls whose argument texts are 65,536 bytes and 10 MiB long, then one to say they were sent.
constexpr std::string_view SIZES_PAGE = R"html(<!doctype html><html><head><script>
const host = window.__OMBRIX_HOST__;
const padded = (length) => ({ pad: 'x'.repeat(length - 10) });
(async () => {
  await host.invoke('whole', padded(65536));
  await host.invoke('cut', padded(10 * 1024 * 1024));
  await host.invoke('sent', {});
})();
</script></head><body></body></html>)html";

// One call as the command handler got it, with the raw text beside the parsed arguments because a
// cut text cannot be parsed.
struct Heard {
    std::string name;
    json args; // discarded when the text does not read
    std::string text;
    std::string origin;
    InvokeFrame frame;
};

class PageChannelTest : public testing::DesktopTest {
protected:
    void SetUp() override
    {
        // Without a listening server the port stays 0 and no page could load.
        ASSERT_EQ(m_server.error(), "");
        std::string top(TOP_PAGE);
        // Another host of the same server: another site for the engine.
        std::string foreign = m_server.url("");
        foreign.replace(foreign.find("127.0.0.1"), 9, "localhost");
        // The frame's address becomes the foreign base followed by "/inner?foreign".
        top.replace(top.find("FOREIGN"), 7, foreign);
        m_server.pages["/top"] = top;
        m_server.pages["/inner"] = std::string(INNER_PAGE);
        m_server.pages["/sizes"] = std::string(SIZES_PAGE);
        // A fresh folder for each test, under which its view keeps its data; GLib allocates the
        // returned name, hence the g_free.
        char* root = g_dir_make_tmp("page-channel-test-XXXXXX", nullptr);
        ASSERT_NE(root, nullptr);
        m_root = root;
        g_free(root);
        auto window = system().create_window({.label = "main", .title = "Fixture", .inner_size = {800, 600}});
        ASSERT_TRUE(window.has_value());
        m_window = *window;
        system().set_command_handler([this](InvokeCall call, InvokeReply reply) {
            // With exceptions off, text that is not JSON gives a discarded value instead of
            // throwing inside the handler.
            m_heard.push_back({call.name, json::parse(call.args_json, nullptr, false), call.args_json, call.origin,
                               call.frame});
            // The page's promise resolves with this object, which the first test reads back
            // through the title.
            reply(json({{"seen", call.name}}).dump());
        });
    }
    void TearDown() override
    {
        // Cleared first, since the handler captures this fixture and a late call must not reach
        // it. The window goes next, before the folder its views use.
        system().set_command_handler(nullptr);
        // A failed assertion in SetUp still leads here, possibly with no window made.
        if (m_window)
            (void)m_window->destroy();
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    // Gives copies in order of arrival, so a result stays valid while m_heard grows.
    std::vector<Heard> named(std::string_view name) const
    {
        std::vector<Heard> out;
        for (const auto& h : m_heard)
            if (h.name == name)
                out.push_back(h);
        return out;
    }

    testing::LocalHttpServer m_server;
    std::filesystem::path m_root;
    std::shared_ptr<Window> m_window;
    std::vector<Heard> m_heard;
    // The last title the view announced; the top page writes the answer to its probe there.
    std::string m_title;
};

TEST_F(PageChannelTest, TheTopFrameAndFramesOfItsSiteCallWithTheirOwnFrameAndOrigin)
{
    auto view = system().create_webview(
        *m_window, {.label = "svc-a",
                    .url = m_server.url("/top"),
                    .data_folder = m_root / "a",
                    .hardware_acceleration = false,
                    .on_title = [this](std::string_view title) { m_title = title; }});
    ASSERT_TRUE(view.has_value()) << view.error();
    // "done" comes after three frames have reported, but it may overtake a probe, so both are
    // awaited. The three probes are top, same and srcdoc; the foreign frame has no host object to
    // call with.
    ASSERT_TRUE(run_until([&] { return !named("done").empty() && named("probe").size() >= 3; }));

    std::string own = m_server.url("");
    std::map<std::string, Heard> probes;
    for (const auto& h : named("probe"))
        probes[h.args.at("where")] = h;
    // A frame probing twice in place of another would leave fewer than three keys.
    ASSERT_EQ(probes.size(), 3u);
    EXPECT_TRUE(probes["top"].frame.main);
    EXPECT_FALSE(probes["same"].frame.main);
    EXPECT_FALSE(probes["srcdoc"].frame.main);
    EXPECT_NE(probes["same"].frame.id, probes["srcdoc"].frame.id);
    EXPECT_NE(probes["top"].frame.id, probes["same"].frame.id);
    // A srcdoc document inherits its parent's origin, so it too matches the server's base, which
    // has no trailing slash.
    for (const auto& [where, h] : probes)
        EXPECT_EQ(h.origin, own) << where;

    auto done = named("done").front().args;
    std::map<std::string, bool> hosts;
    for (const auto& r : done.at("reports"))
        hosts[r.at("where")] = r.at("host");
    // The foreign frame differs only in its host name, and that alone costs it the host object.
    EXPECT_EQ(hosts, (std::map<std::string, bool>{{"foreign", false}, {"same", true}, {"srcdoc", true}}));
    // No script message handler is open to the page's frames.
    EXPECT_EQ(done.at("handler"), "undefined");
    // The answer reached the page.
    ASSERT_TRUE(run_until([&] { return !m_title.empty(); }));
    // The page stored the answer as JSON text, so it is parsed before comparing.
    EXPECT_EQ(json::parse(m_title), json({{"seen", "probe"}}));
}

TEST_F(PageChannelTest, APageCallReachesTheTopFrameWithoutTheUsersActivation)
{
    std::vector<NewWindowRequest> asked;
    auto view = system().create_webview(
        *m_window, {.label = "svc-b",
                    .url = m_server.url("/top"),
                    .data_folder = m_root / "b",
                    .hardware_acceleration = false,
                    .on_new_window = [&asked](const NewWindowRequest& r) -> std::shared_ptr<WebView> {
                        // Recording the request and returning no view refuses the window, so
                        // window.open gives the page null.
                        asked.push_back(r);
                        return nullptr;
                    }});
    ASSERT_TRUE(view.has_value()) << view.error();
    // The page sets its receiver before it can send "done". A call posted earlier could find no
    // receiver and be dropped without a sign.
    ASSERT_TRUE(run_until([&] { return !named("done").empty(); }));
    ASSERT_TRUE((*view)->post_page_message(R"({"ombrix":"f","args":[1,"two"]})").has_value());
    ASSERT_TRUE(run_until([&] { return !named("heard").empty(); }));
    auto heard = named("heard");
    ASSERT_EQ(heard.size(), 1u);
    // The inner {1, "two"} is read as an array because its elements are not key and value pairs,
    // so the number and the string must both arrive with their types.
    EXPECT_EQ(heard[0].args.at("data"), json({{"ombrix", "f"}, {"args", {1, "two"}}}));
    EXPECT_TRUE(heard[0].frame.main);
    // window.open inside the call reaches the program without a gesture (the call carries no click), and the
    // program's refusal is the page's answer.
    EXPECT_EQ(heard[0].args.at("opened"), false);
    // An engine without navigator.userActivation makes the page send "unknown", which fails here
    // instead of passing as inactive.
    EXPECT_EQ(heard[0].args.at("active"), false);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0].user_gesture);
}

// The core refuses a page's text over its limit unread, so the main thread hands over only enough of it to
// say it was too long, whatever its length.
TEST_F(PageChannelTest, APageCallOverTheLimitArrivesCutJustPastItAndOneAtTheLimitWhole)
{
    auto view = system().create_webview(*m_window, {.label = "svc-c",
                                                    .url = m_server.url("/sizes"),
                                                    .data_folder = m_root / "c",
                                                    .hardware_acceleration = false});
    ASSERT_TRUE(view.has_value()) << view.error();
    // The page awaits each answer before its next call, so "sent" shows that both long calls were
    // recorded and answered.
    ASSERT_TRUE(run_until([&] { return !named("sent").empty(); }));
    auto whole = named("whole");
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].text.size(), PAGE_ARGS_LIMIT);
    // The wrapping {"pad":""} takes 10 characters, so a text of 65,536 holds 65,526 of padding.
    EXPECT_EQ(whole[0].args.at("pad").get<std::string>().size(), PAGE_ARGS_LIMIT - 10);
    auto cut = named("cut");
    ASSERT_EQ(cut.size(), 1u);
    // One byte past the limit is enough to tell this text from one that just fits.
    EXPECT_EQ(cut[0].text.size(), PAGE_ARGS_LIMIT + 1);
    // The opening {"pad":" takes 8 characters and the rest is padding. The closing quote and brace
    // are cut off, so the raw text is compared and not the parsed arguments.
    EXPECT_EQ(cut[0].text, R"({"pad":")" + std::string(PAGE_ARGS_LIMIT + 1 - 8, 'x'));
}

} // namespace
} // namespace ombrix::platform::gtk
