/*
 * Pins down the rules for failed page loads: how long to wait before the next retry, which text a
 * status gets, when a failure replaces the page, and which events change the marks kept for a
 * view. The first tests call pure functions with tables of inputs. The last two build a
 * LoadFailureMarks by hand and feed it events, where the order of the calls matters, since each
 * expectation reads what the earlier events left behind.
 */
#include "services/load_failures.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

TEST(LoadFailures, RetryDelaysDoubleFromFiveToAtMostFiveMinutes)
{
    // The index is the failure count: 0 and 1 both give 5, then each step doubles, up to 160 at
    // count 6. Count 7 would give 320 and is held at 300.
    const std::uint32_t expected[] = {5, 5, 10, 20, 40, 80, 160, 300, 300, 300};
    for (std::uint32_t count = 0; count < 10; ++count)
        EXPECT_EQ(retry_delay_seconds(count), expected[count]) << count;
    // Doubling 5 this many times would overflow any integer, so the cap has to hold without the
    // product being computed.
    EXPECT_EQ(retry_delay_seconds(4'000'000'000U), 300U);
}

TEST(LoadFailures, SummaryByStatus)
{
    const std::string cert = std::string(CERTIFICATE_REASON);
    const std::string connect = "Ombrix couldn\u2019t connect to the server.";
    const std::string not_loaded = "The page didn\u2019t load.";
    // 99 and -1 stand for statuses without a text of their own: they must fall back to the general
    // sentence, as 8, 9 and 14 do.
    const std::pair<int, std::string> cases[] = {
        {0, connect}, {1, cert}, {5, cert}, {6, connect}, {7, "The server took too long to answer."},
        {8, not_loaded}, {9, not_loaded}, {10, "The server closed the connection."},
        {11, "The connection was lost."}, {12, connect}, {13, "Ombrix couldn\u2019t find that address."},
        {14, not_loaded}, {99, not_loaded}, {-1, not_loaded},
    };
    for (const auto& [status, text] : cases)
        EXPECT_EQ(failure_summary(status), text) << status;
}

TEST(LoadFailures, WhichFailuresShowThePage)
{
    struct Case {
        int status;
        int http;
        bool cert;
        bool retrying;
        bool page;
    };
    // Rows sharing a status show what tips the decision: 8 without an HTTP code gives the page
    // only while retrying, and 0 gives it with no HTTP code but not with 500. An HTTP code alone
    // does not rule the page out, as 12 with 503 shows.
    const Case cases[] = {
        {13, 0, false, false, true},  {12, 503, false, false, true}, {1, 0, false, false, true},
        {8, 404, false, false, false}, {8, 0, false, false, false},  {8, 0, false, true, true},
        {9, 200, false, true, false},  {0, 0, false, false, true},   {0, 500, false, false, false},
        {15, 0, true, false, true},    {20, 0, false, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure_shows_page(c.status, c.http, c.cert, c.retrying), c.page)
            << c.status << " " << c.http << " " << c.cert << " " << c.retrying;
}

TEST(LoadFailures, PageAddressesCompareWithoutFragments)
{
    EXPECT_TRUE(same_page_address("https://a.example.com/x#top", "https://a.example.com/x"));
    EXPECT_TRUE(same_page_address("HTTPS://A.example.com/x", "https://a.example.com/x"));
    EXPECT_FALSE(same_page_address("https://a.example.com/x", "https://a.example.com/y"));
    EXPECT_FALSE(same_page_address("https://cdn.example.com/x", "https://a.example.com/x"));
    EXPECT_TRUE(same_page_address("not an address", "not an address"));
    // Text that is no address is compared whole, so here "#a" counts as a difference and is not
    // cut off as a fragment.
    EXPECT_FALSE(same_page_address("not an address#a", "not an address"));
}

TEST(LoadFailures, NavigationStartsMoveTheErrorPageMarkOnlyForTheSubstitutePage)
{
    LoadFailureMarks marks;
    marks.cert.problem = CertProblem{"https://a.example.com/", std::nullopt, "expired"};
    marks.error_page = {true, 0};
    note_navigation_start(marks, {platform::PageLoadStage::started, "https://a.example.com/", 4, false});
    EXPECT_TRUE(marks.error_page.pending) << "a page of the service is not the error page";
    EXPECT_EQ(marks.cert.navigating_address, "https://a.example.com/");
    // A new navigation clears the certificate problem even when it goes to the same address again.
    EXPECT_FALSE(marks.cert.problem);
    note_navigation_start(marks, {platform::PageLoadStage::started, "https://a.example.com/", 5, true});
    EXPECT_FALSE(marks.error_page.pending);
    EXPECT_EQ(marks.error_page.navigation_id, 5U);
    marks.error_page = {true, 0};
    note_navigation_start(marks, {platform::PageLoadStage::started, "about:blank", 6, false});
    EXPECT_EQ(marks.error_page.navigation_id, 6U);
}

TEST(LoadFailures, CertificateErrorsOfThePageAreKeptAndOthersAreNot)
{
    LoadFailureMarks marks;
    marks.cert.navigating_address = "https://a.example.com/inbox";
    on_certificate_error(&marks, "a", {"https://cdn.other.net/i.png", "CA", "expired"});
    EXPECT_FALSE(marks.cert.problem);
    // The fragment is ignored for the match but stays in the stored address, and an empty issuer
    // is stored as none.
    on_certificate_error(&marks, "a", {"https://a.example.com/inbox#x", "", "revoked"});
    ASSERT_TRUE(marks.cert.problem);
    EXPECT_EQ(*marks.cert.problem, (CertProblem{"https://a.example.com/inbox#x", std::nullopt, "revoked"}));
    on_certificate_error(&marks, "a", {"https://a.example.com/inbox", "CA 2", "expired"});
    EXPECT_EQ(marks.cert.problem->issuer, "CA 2") << "a later error replaces the earlier one";
    on_certificate_error(nullptr, "a", {"https://a.example.com/inbox", "CA", "expired"});
}

} // namespace
} // namespace ombrix
