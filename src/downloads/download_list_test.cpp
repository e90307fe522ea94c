/*
 * Checks what each download row offers, its exact JSON text, which records may be trimmed and how
 * ids run out. The rules are tested on records, services and runtimes built by hand, without an
 * application. Sending the list and handing out ids need the shared state and go through the
 * fixture. Tables of cases carry a label or their input into the failure message, so a broken rule
 * can be told from its neighbours.
 */
#include "downloads/download_list.h"

#include "downloads/file_types.h"
#include "downloads_test_fixture.h"
#include "state/service.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using testing::DownloadsFixture;

Service service_at(std::string id, std::string url)
{
    Service s;
    s.id = std::move(id);
    // Copied from the member, because the parameter has already been moved from.
    s.name = s.id;
    s.url = std::move(url);
    return s;
}

TEST(DownloadRows, TheRowTextHasItsKeysInOrderAndLeavesOutWhatTheChromeNeverReads)
{
    LiveDownload d;
    d.id = 7;
    d.service = "mail";
    d.name = "r\u00e9sum\u00e9 \"1\".pdf";
    d.path = "/home/u/Downloads/r\u00e9sum\u00e9 \"1\".pdf";
    d.state = "failed";
    d.received = 10;
    d.total = 20;
    // A value far beyond 32 bits, to show that the finish time is written in full.
    d.finished = 1767225600123;
    d.reason = "Network problem";
    // The address, the destination and the awaiting flag are filled in so that the exact text
    // below would reveal them if they were ever written.
    d.url = "https://secret.example/never-written";
    d.destination = "/never/written";
    d.awaiting_save = true;
    // The row is put together by hand: the writer prints retry and pending as given and does not
    // derive them, so this failed record shows no pending move despite its destination.
    DownloadRow failed{.download = d, .retry = "now", .opens = false, .unheard = false, .pending = std::nullopt};
    // The state is left at its default, which the expected text shows to be "active".
    LiveDownload a;
    a.id = 8;
    a.service = "chat";
    a.name = "a.zip";
    a.path = "/tmp/a.zip";
    DownloadRow running{.download = a, .retry = std::nullopt, .opens = false, .unheard = false, .pending = "ask"};
    std::vector<DownloadRow> rows{failed, running};
    auto text = write_download_rows(rows);
    ASSERT_TRUE(text);
    // The whole text is compared, which pins the order of the keys, the escaped quotes, the
    // unescaped accented letters and the nulls for absent values.
    EXPECT_EQ(*text,
              "[{\"id\":7,\"service\":\"mail\",\"name\":\"r\u00e9sum\u00e9 \\\"1\\\".pdf\",\"path\":\"/home/u/Downloads/"
              "r\u00e9sum\u00e9 \\\"1\\\".pdf\",\"state\":\"failed\",\"received\":10,\"total\":20,\"finished\":"
              "1767225600123,\"reason\":\"Network problem\",\"retry\":\"now\",\"opens\":false,\"unheard\":false,"
              "\"pending\":null},"
              "{\"id\":8,\"service\":\"chat\",\"name\":\"a.zip\",\"path\":\"/tmp/a.zip\",\"state\":\"active\","
              "\"received\":0,\"total\":0,\"finished\":null,\"reason\":null,\"retry\":null,\"opens\":false,"
              "\"unheard\":false,\"pending\":\"ask\"}]");
    // An empty list is a valid array; the "?" would show up if the writer returned an error
    // instead.
    EXPECT_EQ(write_download_rows({}).value_or("?"), "[]");
}

TEST(DownloadRows, APathThatIsNotUnicodeFailsTheWholeList)
{
    LiveDownload d;
    // The byte 0xff cannot occur in UTF-8. The name holds the encoded replacement character, which
    // is valid, so the path alone causes the failure.
    d.path = std::string("/d/\xff.pdf");
    d.name = "\xEF\xBF\xBD.pdf";
    std::vector<DownloadRow> rows{DownloadRow{.download = d}};
    auto text = write_download_rows(rows);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), INVALID_PATH_TEXT);
}

// Varies the record, the service and the runtime around a download that can be retried. The origin
// decides between trying directly and going through the page, while the view's status decides
// between "now" and "wake".
TEST(DownloadRows, RetryKindFollowsTheServiceAndItsPage)
{
    struct Case {
        const char* what;
        std::string state;
        std::string url;
        bool has_runtime;
        ViewState status;
        std::string page; // the address the view shows ("" for the service's own)
        bool is_private;
        bool removed;
        bool disabled;
        std::optional<std::string> expected;
    };
    const std::string u = "https://files.example.com/get?id=1";
    // The service lives on https with the default port, so port 8443 and plain http are both other
    // origins. The first case shows another path on the same origin, which still gives "now". An
    // empty page makes the rule fall back to the service's address.
    const std::vector<Case> cases = {
        {"loaded on the same origin", "failed", u, true, ViewState::ready, "https://files.example.com/inbox", false, false, false, "now"},
        {"cancelled counts as failed", "cancelled", u, true, ViewState::ready, "", false, false, false, "now"},
        {"asleep on the same origin", "failed", u, true, ViewState::hibernated, "", false, false, false, "wake"},
        {"another port", "failed", "https://files.example.com:8443/x", true, ViewState::ready, "", false, false, false, "page"},
        {"another scheme", "failed", "http://files.example.com/x", true, ViewState::ready, "", false, false, false, "page"},
        {"a data address", "failed", "data:text/plain,hi", true, ViewState::ready, "", false, false, false, "page"},
        {"a blob address", "failed", "blob:https://files.example.com/1-2", true, ViewState::ready, "", false, false, false, "page"},
        {"a private service", "failed", u, true, ViewState::ready, "", true, false, false, std::nullopt},
        {"a removed service", "failed", u, true, ViewState::ready, "", false, true, false, std::nullopt},
        {"a disabled service", "failed", u, true, ViewState::ready, "", false, false, true, std::nullopt},
        {"no address", "failed", "", true, ViewState::ready, "", false, false, false, std::nullopt},
        {"no live record", "failed", u, false, ViewState::ready, "", false, false, false, std::nullopt},
        {"done", "done", u, true, ViewState::ready, "", false, false, false, std::nullopt},
        {"active", "active", u, true, ViewState::ready, "", false, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        AppState state;
        // The removed service keeps its runtime in this table, so the missing service is what
        // rules out the retry. The case without a live record is the reverse: the service exists
        // and the runtime does not.
        if (!c.removed) {
            auto s = service_at("a", "https://files.example.com/");
            s.is_private = c.is_private;
            s.enabled = !c.disabled;
            state.services.push_back(s);
        }
        RuntimeMap runtimes;
        if (c.has_runtime) {
            ServiceRuntime r("a", {});
            r.status = c.status;
            r.url = c.page;
            runtimes.emplace("a", r);
        }
        LiveDownload d;
        d.service = "a";
        d.state = c.state;
        d.url = c.url;
        EXPECT_EQ(retry_kind(state, runtimes, d), c.expected) << c.what;
    }
}

TEST(DownloadRows, OnlySafeFinishedFilesOpenOnAClick)
{
    struct Case {
        const char* name;
        bool opens;
        bool executable;
    };
    // Letter case is ignored and the last extension counts: notes.txt.lnk is judged as lnk.
    // Trailing dots and spaces do not hide a type, so "x.exe." and "setup.exe  " are still
    // executable; Windows drops such endings from file names. README and data.bin2 are false in
    // both columns: a type that is not executable is not thereby one that opens.
    const Case cases[] = {
        {"Report.PDF", true, false}, {".pdf", true, false},   {"x.exe.", false, true},  {"page.html", false, true},
        {"logo.svg", false, true},   {"photo.png", true, false}, {"README", false, false}, {"archive.tar.gz", true, false},
        {"setup.exe  ", false, true}, {"notes.txt.lnk", false, true}, {"data.bin2", false, false},
    };
    for (const auto& c : cases) {
        std::filesystem::path p = std::filesystem::path("/d") / c.name;
        EXPECT_EQ(opens_safely(p), c.opens) << c.name;
        EXPECT_EQ(is_executable_type(p), c.executable) << c.name;
    }
    LiveDownload running;
    running.path = "/d/a.pdf";
    // The type would open, but the record is still in its default active state. Changing the state
    // to done is the one difference before the next check.
    EXPECT_FALSE(download_row({}, {}, running).opens) << "only a finished file opens";
    running.state = "done";
    EXPECT_TRUE(download_row({}, {}, running).opens);
}

TEST(DownloadRows, PendingTellsTheSaveChoiceOnlyWhileTheFileCanStillGoThere)
{
    struct Case {
        std::string state;
        bool destination;
        bool awaiting;
        std::optional<std::string> pending;
    };
    // A destination is needed for any value, and the flag then chooses "ask" over "move". Failed
    // and cancelled records give none even with a destination, since no file will go there.
    const Case cases[] = {
        {"active", true, true, "ask"},     {"active", true, false, "move"},  {"done", true, false, "move"},
        {"done", true, true, "ask"},       {"failed", true, true, std::nullopt}, {"cancelled", true, false, std::nullopt},
        {"active", false, true, std::nullopt}, {"done", false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        LiveDownload d;
        d.state = c.state;
        d.awaiting_save = c.awaiting;
        if (c.destination)
            d.destination = "/chosen/a.pdf";
        EXPECT_EQ(download_row({}, {}, d).pending, c.pending) << c.state << c.destination << c.awaiting;
    }
}

TEST(DownloadRows, TheSizeRuleRemovesOnlySettledRecordsOldestFirst)
{
    // Builds n records with ids from 1, all active except the one at the given index. An index
    // past the end leaves every record active.
    auto make = [](std::size_t n, std::size_t settled_at, const char* settled_state) {
        std::vector<LiveDownload> list(n);
        for (std::size_t i = 0; i < n; ++i) {
            list[i].id = static_cast<std::uint32_t>(i + 1);
            list[i].state = i == settled_at ? settled_state : "active";
        }
        return list;
    };
    // With 51 records one must go. The settled one is tried at the start, in the middle and at the
    // end, so the rule has to pass over active records to find it.
    for (std::size_t at : {std::size_t{0}, std::size_t{25}, std::size_t{50}}) {
        auto list = make(51, at, "done");
        trim_live_downloads(list);
        ASSERT_EQ(list.size(), 50u) << at;
        // Ids start at 1, so the record at index 25 has id 26, and that is the one that must be
        // missing.
        EXPECT_TRUE(std::ranges::none_of(list, [&](const LiveDownload& d) { return d.id == at + 1; })) << at;
    }
    // Index 999 lies outside the 60 records, so none is settled and the list stays ten over the
    // limit.
    auto all_active = make(60, 999, "done");
    trim_live_downloads(all_active);
    EXPECT_EQ(all_active.size(), 60u);

    auto with_move = make(51, 3, "done");
    // The chosen destination turns the one finished record into a pending move, which leaves
    // nothing to remove.
    with_move[3].destination = "/chosen/x";
    trim_live_downloads(with_move);
    EXPECT_EQ(with_move.size(), 51u) << "a finished file still to be moved stays";
}

TEST(DownloadRows, EmitSendsTheWholeListToTheChrome)
{
    DownloadsFixture f;
    f.add("done");
    f.add("failed");
    emit_downloads(f.app);
    f.settle();
    // Two records arrive in one message: the list is sent whole, not row by row.
    ASSERT_EQ(f.lists.size(), 1u);
    auto list = json::parse(f.lists[0]);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    // Rows keep the order in which the records were added.
    EXPECT_EQ((*list)[1]["state"], "failed");
}

} // namespace
} // namespace ombrix

namespace ombrix {
namespace {

TEST(DownloadIds, TheCounterStopsAtItsLastIdInsteadOfWrapping)
{
    testing::DownloadsFixture f;
    auto guard = f.shared->lock();
    // One below the largest 32-bit value, so exactly two ids are left: 4294967294 and 4294967295.
    f.shared->download_counter = 4'294'967'294;
    EXPECT_EQ(take_download_id(*f.shared), 4'294'967'294u);
    EXPECT_EQ(take_download_id(*f.shared), 4'294'967'295u);
    EXPECT_EQ(take_download_id(*f.shared), std::nullopt) << "an id of 0 or a repeated one would be worse";
    // A second refusal shows that the counter stays exhausted and does not start again from 0.
    EXPECT_EQ(take_download_id(*f.shared), std::nullopt);
}

} // namespace
} // namespace ombrix
