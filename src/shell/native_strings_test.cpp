/*
 * Checks the built-in string table and the code that reads it. The data tests compare the embedded
 * text with a fixed list of ids, exact wordings and permitted placeholders, so a change to the
 * strings has to be repeated here. The remaining tests feed small tables to the reader and to the
 * lookup to fix their rules for repeats, wrong forms and replacement, and end with concurrent
 * lookups of the shared table.
 */
#include "shell/native_strings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ombrix {

namespace embedded {
// The header does not declare this function, so the declaration is repeated here and must keep the
// signature used in native_strings.cpp.
std::string_view native_strings_json();
} // namespace embedded

namespace {

// The reader's own constant is local to its source file, so this copy must change together with
// it.
constexpr const char* BAD_ENTRY = "data did not match any variant of untagged enum Entry";

// The order counts: it must be the order of the ids in the embedded text, so a new id goes into
// the same place in both.
const std::vector<std::string> IDS = {
    "trayOpen", "traySettings", "trayDnd", "trayMute", "trayHibernate", "trayReload", "trayQuit", "trayLock",
    "trayPause", "trayResume", "pauseHour", "pauseHours3", "pauseMorning", "pauseTomorrow", "trayNew",
    "trayTipAttention", "trayTipUnread", "menuAbout", "menuUpdates", "menuSettings", "menuAddService", "menuFile",
    "menuEdit", "menuView", "menuWindow", "menuHelp", "menuGo", "menuBack", "menuForward", "menuFind",
    "menuFindNext", "menuFindPrev", "menuSpelling", "menuSpellShow", "menuSpellCheck", "menuSpellTyping",
    "menuSpellGrammar", "menuSpellAuto", "menuSubst", "menuSubstShow", "menuSubstCopy", "menuSubstQuotes",
    "menuSubstDashes", "menuSubstLinks", "menuSubstText", "menuBringAll", "menuSidebarCollapse", "touchReason",
    "menuSidebarExpand", "menuPalette", "menuReload", "menuActual", "menuZoomIn", "menuZoomOut", "menuZoom",
    "menuUndo", "menuRedo", "menuCut", "menuCopy", "menuPaste", "menuPasteMatch", "menuSelectAll", "menuHide",
    "menuHideOthers", "menuShowAll", "menuQuit", "menuClose", "menuMinimize", "menuFullScreen", "menuServices",
    "menuShortcuts", "menuReport", "pageTitle", "pageRetry", "pageOpenBrowser", "pageDetails", "pageCopy",
    "pageCopied", "pageAddress", "pageProblem", "pageIssuer", "pageUnknown", "pageTrustHelpWin",
    "pageTrustHelpLinux", "pageTrustHelpMac", "pageWhenOnline", "pageWhenIn", "pageWhenSoon", "pageWhyCert",
    "pageWhyTimeout", "pageWhyClosed", "pageWhyLost", "pageWhyNoHost", "pageWhyNoConnect", "pageWhyNotLoaded",
    "pageKindUnknownCa", "pageKindIdentity", "pageKindExpired", "pageKindNotYet", "pageKindRevoked",
    "pageKindInvalid", "pageKindUntrusted", "ctxOpenLink", "ctxSearch", "ctxTranslate", "notifCopyCode",
    "codeExpired", "codeCopyFailed", "pickDownloads", "pickSaveBackup", "pickRestore", "pickFerdium",
    "pickExtFolder", "pickExtCrx", "pickSaveAs", "pill.back", "pill.fwd", "pill.reload", "pill.home",
    "pill.zoomReset", "pill.zoom", "pill.downloads", "pill.browser", "pill.nav", "pill.note",
    "pill.kind.location", "pill.kind.clipboard", "pill.pick", "pill.kind.MIDI",
};

TEST(NativeStringsData, HoldsEveryIdInOrder) {
    // `ordered_json` keeps members in the order of the text, where plain `json` would sort them by
    // key and hide a changed order.
    const auto text = nlohmann::ordered_json::parse(embedded::native_strings_json());
    std::vector<std::string> ids;
    for (const auto& [id, value] : text.items()) ids.push_back(id);
    // The number is stated apart from the list, so adding or removing an id means changing both.
    EXPECT_EQ(ids.size(), 129u);
    EXPECT_EQ(ids, IDS);
    // The ids above come from a separate parse; this looks them up in the table the program itself
    // uses.
    for (const auto& id : IDS) EXPECT_NE(native_entry(id), nullptr) << id;
}

TEST(NativeStringsData, TheTextsOthersRelyOn) {
    // Wordings are compared character by character, including curly apostrophes and the single
    // ellipsis character. Placeholders appear unfilled, as native_entry() returns the stored text.
    // Ids without a row, such as "menuAbout", are covered by the tests before and after this one.
    const std::pair<const char*, const char*> rows[] = {
        {"trayOpen", "Open Ombrix"},
        {"traySettings", "Settings…"},
        {"trayDnd", "Do not disturb"},
        {"trayMute", "Mute all sound"},
        {"trayHibernate", "Sleep all but the current service"},
        {"trayReload", "Reload all services"},
        {"trayQuit", "Quit Ombrix"},
        {"trayLock", "Lock Ombrix"},
        {"trayPause", "Pause notifications"},
        {"trayResume", "Resume notifications"},
        {"pauseHour", "For 1 hour"},
        {"pauseHours3", "For 3 hours"},
        {"pauseMorning", "Until 8:00"},
        {"pauseTomorrow", "Until tomorrow"},
        {"trayNew", "new"},
        {"trayTipAttention", "Ombrix · new activity"},
        {"pageTitle", "Couldn’t load {host}"},
        {"pageRetry", "Try again now"},
        {"pageOpenBrowser", "Open in browser"},
        {"pageDetails", "Service details"},
        {"pageCopy", "Copy details"},
        {"pageCopied", "Copied"},
        {"pageAddress", "Address: {host}"},
        {"pageProblem", "Problem: certificate {kind}"},
        {"pageIssuer", "Issuer: {issuer}"},
        {"pageUnknown", "unknown"},
        {"pageTrustHelpWin", "On a company network, your IT team’s root certificate belongs in the Windows "
                             "certificate store (Trusted Root Certification Authorities). Ombrix then trusts it."},
        {"pageWhenOnline", "Ombrix tries again when you’re back online."},
        {"pageWhenIn", "Ombrix tries again in {s} s."},
        {"pageWhenSoon", "Ombrix tries again soon."},
        {"pageWhyCert", "Its security certificate isn’t valid, so someone could be listening in. Ombrix didn’t open it."},
        {"pageWhyTimeout", "The server took too long to answer."},
        {"pageWhyClosed", "The server closed the connection."},
        {"pageWhyLost", "The connection was lost."},
        {"pageWhyNoHost", "Ombrix couldn’t find that address."},
        {"pageWhyNoConnect", "Ombrix couldn’t connect to the server."},
        {"pageWhyNotLoaded", "The page didn’t load."},
        {"pageKindUnknownCa", "issued by an authority this computer doesn’t trust"},
        {"pageKindIdentity", "made for a different address"},
        {"pageKindExpired", "expired"},
        {"pageKindNotYet", "not valid yet"},
        {"pageKindRevoked", "revoked"},
        {"pageKindInvalid", "not valid"},
        {"pageKindUntrusted", "not trusted, or not valid"},
        {"ctxOpenLink", "Open link in browser"},
        {"ctxSearch", "Search the web for"},
        {"ctxTranslate", "Translate"},
        {"notifCopyCode", "Copy code"},
        {"codeExpired", "That code has expired"},
        {"codeCopyFailed", "Couldn’t copy the code"},
        {"pickDownloads", "Save downloads to"},
        {"pickSaveBackup", "Save a backup"},
        {"pickRestore", "Restore from a backup"},
        {"pickFerdium", "Import from Ferdium"},
        {"pickExtFolder", "Choose the extension’s folder"},
        {"pickExtCrx", "Choose the extension’s .crx file"},
        {"pickSaveAs", "Save as"},
        {"pill.back", "Back"},
        {"pill.fwd", "Forward"},
        {"pill.reload", "Reload"},
        {"pill.home", "Home"},
        {"pill.zoomReset", "Reset zoom"},
        {"pill.zoom", "Zoom {pct}%, reset"},
        {"pill.downloads", "Downloads"},
        {"pill.browser", "Open in browser"},
        {"pill.nav", "Page navigation"},
        {"pill.note", "Blocked: {what}"},
        {"pill.kind.location", "location"},
        {"pill.kind.clipboard", "clipboard"},
        {"pill.kind.MIDI", "MIDI"},
        {"pill.pick", "Click the unread count or badge · Esc cancels"},
    };
    for (const auto& [id, text] : rows) {
        const NativeEntry* entry = native_entry(id);
        // ASSERT ends the test here because the next line dereferences the pointer; EXPECT would
        // carry on into a null one.
        ASSERT_NE(entry, nullptr) << id;
        EXPECT_EQ(*entry, NativeEntry(std::string(text))) << id;
    }
    // The counted entry is compared as a whole, so `one` must be present even though its text
    // equals `other`.
    const NativeEntry* unread = native_entry("trayTipUnread");
    ASSERT_NE(unread, nullptr);
    EXPECT_EQ(*unread, NativeEntry(CountedText{"Ombrix · {n} unread", "Ombrix · {n} unread"}));
}

// Every text is typographic and names only the placeholders its callers fill in.
TEST(NativeStringsData, TextsAreTypographicAndUseKnownPlaceholders) {
    // Placeholders permitted in plain entries. Counted entries are checked against "n" alone, so
    // "{n}" in a plain entry fails, as does "{host}" in a counted one.
    const std::set<std::string> plain_names = {"host", "kind", "issuer", "s", "pct", "what"};
    auto check = [](const std::string& id, const std::string& text, const std::set<std::string>& names) {
        EXPECT_FALSE(text.empty()) << id;
        // A straight apostrophe or three separate dots fails; the texts use ’ and … instead.
        EXPECT_EQ(text.find('\''), std::string::npos) << id << ": " << text;
        EXPECT_EQ(text.find("..."), std::string::npos) << id << ": " << text;
        // Walks over each opening brace. In "Zoom {pct}%, reset" the braces are at 5 and 9, so the
        // name is the 9 - 5 - 1 = 3 characters from 6, "pct".
        for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
            const auto close = text.find('}', open);
            // Inside the lambda ASSERT returns from the lambda only: an unclosed brace ends the
            // check of this text, and the loop over the ids goes on.
            ASSERT_NE(close, std::string::npos) << id;
            EXPECT_TRUE(names.contains(text.substr(open + 1, close - open - 1))) << id << ": " << text;
        }
    };
    for (const auto& id : IDS) {
        const NativeEntry* entry = native_entry(id);
        ASSERT_NE(entry, nullptr) << id;
        if (const auto* text = std::get_if<std::string>(entry)) {
            check(id, *text, plain_names);
        } else {
            // The variant has just two alternatives, so an entry that is not a string must be a
            // CountedText and `std::get` does not throw.
            const auto& counted = std::get<CountedText>(*entry);
            check(id, counted.other, {"n"});
            if (counted.one) check(id, *counted.one, {"n"});
        }
    }
}

TEST(Tr, LooksUpPlainEntriesAndFillsOnePlaceholder) {
    EXPECT_EQ(tr("trayQuit"), "Quit Ombrix");
    EXPECT_EQ(tr("noSuchString"), "noSuchString");
    EXPECT_EQ(tr("trayTipUnread"), "trayTipUnread"); // counted entries are not served here
    // Giving a value makes no difference for a counted entry: the id comes back before any
    // replacement is tried.
    EXPECT_EQ(tr("trayTipUnread", NamedValue{"n", "3"}), "trayTipUnread");
    EXPECT_EQ(tr("pageAddress", NamedValue{"host", "mail.example.com"}), "Address: mail.example.com");
    // A name that the text does not contain is no error; the placeholder simply stays visible.
    EXPECT_EQ(tr("pageAddress", NamedValue{"kind", "expired"}), "Address: {host}");
    EXPECT_EQ(tr("pill.zoom", NamedValue{"pct", "110"}), "Zoom 110%, reset");
    EXPECT_EQ(tr("pageWhenIn", NamedValue{"s", "40"}), "Ombrix tries again in 40 s.");
    // NamedValue holds only a view. The string made by the inner tr() lives until the whole
    // expression ends, so the view is valid during the outer call; stored in a variable first, the
    // NamedValue would outlive its text.
    EXPECT_EQ(tr("pill.note", NamedValue{"what", tr("pill.kind.MIDI")}), "Blocked: MIDI");
}

TEST(Tr, ReplacesEveryOccurrenceAndNothingElse) {
    const auto table = read_native_strings(R"({"twice": "{x} and {x} but not {y} or {xx}", "plain": "no braces"})");
    ASSERT_TRUE(table.has_value()) << table.error();
    EXPECT_EQ(tr_in(*table, "twice", NamedValue{"x", "A"}), "A and A but not {y} or {xx}");
    // The inserted text contains the placeholder itself. It is not searched again, so the
    // replacement ends and the result equals the original.
    EXPECT_EQ(tr_in(*table, "twice", NamedValue{"x", "{x}"}), "{x} and {x} but not {y} or {xx}");
    EXPECT_EQ(tr_in(*table, "twice"), "{x} and {x} but not {y} or {xx}");
    EXPECT_EQ(tr_in(*table, "plain", NamedValue{"x", "A"}), "no braces");
}

TEST(ReadNativeStrings, TakesPlainAndCountedEntries) {
    // Five members give four entries: a repeated id is allowed and the later one wins, unlike a
    // repeated `one` or `other` within an entry. In "d" the `one` sits a level deeper, inside
    // `note`, so it neither sets the singular text nor makes the entry wrong.
    const auto table = read_native_strings(
        R"({"a": "A", "b": {"other": "{n} items", "one": "{n} item"}, "c": {"other": "x", "one": null},
            "d": {"other": "y", "zero": 0, "note": {"one": 1}}, "a": "later"})");
    ASSERT_TRUE(table.has_value()) << table.error();
    EXPECT_EQ(table->size(), 4u);
    EXPECT_EQ(table->at("a"), NativeEntry(std::string("later")));
    EXPECT_EQ(table->at("b"), NativeEntry(CountedText{"{n} items", "{n} item"}));
    EXPECT_EQ(table->at("c"), NativeEntry(CountedText{"x", std::nullopt}));
    EXPECT_EQ(table->at("d"), NativeEntry(CountedText{"y", std::nullopt})); // other members are ignored
}

TEST(ReadNativeStrings, OneBadEntryMakesTheTableUnreadable) {
    // Each text is valid JSON with a good entry "a" beside the bad "b", so the refusal shows that
    // no partial table is returned. The last two rows repeat a member. In the final one another
    // member stands between the two `one`s, so comparing with just the previous key would miss it.
    const char* bad_entries[] = {
        R"({"a": "A", "b": 1})",
        R"({"a": "A", "b": null})",
        R"({"a": "A", "b": ["x"]})",
        R"({"a": "A", "b": true})",
        R"({"a": "A", "b": {"one": "x"}})",
        R"({"a": "A", "b": {"other": 2}})",
        R"({"a": "A", "b": {"other": "x", "one": 1}})",
        R"({"a": "A", "b": {"other": "x", "other": "y"}})",
        R"({"a": "A", "b": {"one": "x", "other": "y", "one": "z"}})",
    };
    for (const char* text : bad_entries) {
        const auto table = read_native_strings(text);
        ASSERT_FALSE(table.has_value()) << text;
        EXPECT_EQ(table.error(), BAD_ENTRY) << text;
    }
    // These fail as whole texts: empty, a root that is not an object, a second value after the
    // first, a leading byte order mark, and a missing closing brace. Only the failure is checked,
    // since some of the messages are the JSON library's own.
    for (const char* text : {"", "[]", R"("text")", R"({"a": "A"} {})", "\xEF\xBB\xBF{}", R"({"a": "A")"})
        EXPECT_FALSE(read_native_strings(text).has_value()) << text;
}

TEST(NativeEntry, ConcurrentFirstLookupsShareOneTable) {
    // The vector has its full size before any thread starts, so its elements do not move. Each
    // thread writes to its own slot and needs no lock; `i` is captured by value because the loop
    // goes on changing it.
    std::vector<const NativeEntry*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = native_entry("trayQuit"); });
    // All threads must be joined before the slots are read; otherwise reads and writes would race.
    for (auto& t : threads) t.join();
    for (const auto* entry : seen) {
        ASSERT_NE(entry, nullptr);
        // Equal addresses, not just equal texts, show that the threads got their entry from a
        // single table.
        EXPECT_EQ(entry, seen.front());
    }
}

} // namespace
} // namespace ombrix
