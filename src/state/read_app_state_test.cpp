/*
 * Checks the two readers of stored state, one fed the text of state.json and one fed an already
 * parsed value, by reading small JSON inputs and comparing the resulting record. Where notes
 * matter, the read runs inside notes_of, so that the logged lines can be compared as well. The
 * repair mark and the left-out counts belong to the thread and outlive a read, so a test that
 * checks them clears them first, and clears them again at the end to keep its leftovers out of
 * later tests.
 */
#include "state/read_app_state.h"

#include "state/test_notes.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using testing_notes::notes_of;

// Holds forms that the writer does not produce: keys out of order, an unfinished download given as
// a list of five values, and numbers such as 1.10 and 1e3. Unknown keys sit at the top level
// (zeta, alpha), in a service (later), a workspace (mood), the settings (newer) and an extension
// (vendor), and these must survive. The junk key inside a download must not.
constexpr std::string_view FULL_STATE = R"j({
  "zeta": {"b": 1, "a": 2.50},
  "schema": 1,
  "services": [
    {"url": "https://mail.example/", "name": "Mail", "recipeId": "mail", "id": "s1", "brand": null,
     "zoom": 1.10, "workspaceIds": ["w1"], "later": {"y": [1, {"d": 0, "c": 1e3}], "x": "t"}}
  ],
  "workspaces": [{"id": "w1", "name": "Work", "color": "#123456", "order": ["s1"], "mood": "calm"}],
  "settings": {"theme": "dark", "quietHours": {"from": 1320, "to": 420}, "defaultsRev": 3,
               "extensions": [{"id": "e1", "folder": "e1", "added": 7, "vendor": {"b": 2, "a": 1}}],
               "keyMap": {"find": "mod+f"}, "newer": [true]},
  "activeWorkspace": "w1",
  "downloads": [{"name": "a.pdf", "path": "/home/u/a.pdf", "size": 5, "finished": 6, "service": "s1", "junk": 1}],
  "unfinished": [["b.iso", "/home/u/b.iso", 9, 10, "s1"]],
  "unlockFails": 2, "unlockAfter": 1700000000, "updateFailed": 42,
  "appimageTold": true, "closeTold": true,
  "alpha": null
})j";

// The exact text expected for FULL_STATE, compared character by character, so a change in key
// order, defaults or number format fails the test. Known fields come first with their defaults
// filled in, followed by the unknown keys of that record sorted by name. The list form of the
// unfinished download has become an object, 1e3 is written as 1000.0 and 2.50 as 2.5. At the top
// level closeTold stands last, after the extra keys, and updateOk is absent because it was not
// set.
constexpr std::string_view FULL_STATE_WRITTEN =
    R"j({"services":[{"id":"s1","recipeId":"mail","name":"Mail","url":"https://mail.example/","icon":null,)j"
    R"j("brand":null,"workspaceIds":["w1"],"enabled":true,"notifications":true,"badge":true,"keepAwake":false,)j"
    R"j("private":false,"userAgent":null,"zoom":1.1,"muted":false,"hideText":false,"scriptOff":false,)j"
    R"j("scriptOwnSite":false,"darkPages":false,"media":"ask","screen":"ask","location":"ask","extensions":[],)j"
    R"j("later":{"x":"t","y":[1,{"c":1000.0,"d":0}]}}],)j"
    R"j("workspaces":[{"id":"w1","name":"Work","color":"#123456","order":["s1"],"mood":"calm"}],)j"
    R"j("settings":{"theme":"dark","accent":"#7c5cff","sidebar":"expanded","sidebarWidth":232,"iconSize":"normal",)j"
    R"j("hibernateAfterMinutes":30,"maxBackground":5,"checkAsleepMinutes":0,"hardwareAcceleration":true,)j"
    R"j("notifications":true,"dnd":false,"darkPagesForNew":false,"uiZoom":1.0,"muteAll":false,)j"
    R"j("notificationPreviews":true,"notificationSound":true,"dockBadge":true,"flashTaskbar":true,)j"
    R"j("closeToTray":true,"startMinimized":false,"launchAtLogin":false,"navBar":true,"showDisabled":true,)j"
    R"j("quietHours":{"from":1320,"to":420,"days":127},"dndUntil":null,"downloadDir":null,"askWhereToSave":false,)j"
    R"j("openLinksInServices":true,"lock":null,"lockAfterMinutes":0,"lockOnSessionLock":false,"lockHello":false,)j"
    R"j("defaultsRev":3,"systemAccent":false,"spellLanguages":[],"autoUpdate":true,"extensionsOn":false,)j"
    R"j("extensions":[{"id":"e1","name":"","version":"","folder":"e1","wvId":null,"added":7,"vendor":{"a":1,"b":2}}],)j"
    R"j("disabledKeys":[],"keyMap":{"find":"mod+f"},"newer":[true]},"activeWorkspace":"w1","activeService":null,)j"
    R"j("pendingDeletes":[],"downloads":[{"name":"a.pdf","path":"/home/u/a.pdf","size":5,"finished":6,"service":"s1"}],)j"
    R"j("unfinished":[{"name":"b.iso","path":"/home/u/b.iso","size":9,"finished":10,"service":"s1"}],)j"
    R"j("unlockFails":2,"unlockAfter":1700000000,"restoredFrom":null,"updateFailed":42,"platform":"",)j"
    R"j("codesigned":false,"safeMode":false,"ownAttention":false,"appimageNote":false,"appimageTold":true,)j"
    R"j("appmenuOffer":false,"schema":1,"alpha":null,"zeta":{"a":2.5,"b":1},"closeTold":true})j";

// Reads, writes, reads again and writes again. The first write may differ from its input, but from
// then on the text has to stay the same.
TEST(ReadAppState, FullRecordRoundTrip)
{
    std::expected<AppState, JsonError> first;
    // A complete and valid state must be read without a single note, even with unknown keys and a
    // download in list form.
    auto notes = notes_of([&] { first = read_app_state(FULL_STATE); });
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_TRUE(notes.empty());
    const auto written = state_json_compact(*first);
    EXPECT_EQ(written, FULL_STATE_WRITTEN);
    auto second = read_app_state(written);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->extra.count("platform"), 1u) << "the chrome-only keys come back as unknown keys";
    // The first record came from a text without the chrome-only keys, so the two records could not
    // be equal while the second still holds them as extra keys.
    remove_unkept_top_level_keys(second->extra);
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(state_json_compact(*second), written);
}

// White space around the object is accepted, and an empty object gives the same record as a
// default-constructed AppState.
TEST(ReadAppState, MissingKeysTakeDefaults)
{
    auto st = read_app_state(" \n{}\t");
    ASSERT_TRUE(st);
    EXPECT_EQ(*st, AppState{});
    // An absent settings key is not the same as a settings object without defaultsRev: the first
    // gives revision 3 here, the second gives 0, as the dnd case further down shows.
    EXPECT_EQ(st->settings.defaults_rev, 3u) << "a state without settings gets the default record";
    EXPECT_EQ(st->schema, 0u);
}

// Each case reads one state text; `check` looks at the record.
struct LenientCase {
    // Has to be readable as a whole, since the loop stops the test on a text that is refused.
    std::string_view text;
    // The complete list of expected log lines in order; an empty list also demands that the repair
    // mark stays unset.
    std::vector<std::string> notes;
    std::uint64_t services_left_out = 0;
    std::uint64_t workspaces_left_out = 0;
    // Left null when the notes and counts say enough. The loop tests it first, because calling an
    // empty std::function throws.
    std::function<void(const AppState&)> check = nullptr;
};

// A bad value costs that value alone and a bad entry costs that entry alone, while the rest of the
// state is still read. Numbers are strict about their form: 3 is accepted for unlockFails, 3.0 is
// reset as a floating point value, and 4294967296 is reset because it is one more than 32 bits can
// hold.
TEST(ReadAppState, ValuesAndEntriesAreJudgedOneByOne)
{
    // These prefixes must match the wording in note_reset_value and note_skipped_entry. What
    // follows is the cleaned reason, so the text "<script>" from the second case never appears in
    // the expected note.
    const std::string reset = "reset a bad value in state: ";
    const std::string skipped = "skipped a bad entry in state: ";
    const std::vector<LenientCase> cases = {
        {R"({"services":null})", {}, 0, 0, [](const AppState& s) { EXPECT_TRUE(s.services.empty()); }},
        {R"({"closeTold":"<script>"})", {reset + "invalid type: string"}, 0, 0,
         [](const AppState& s) {
             EXPECT_FALSE(s.close_told);
             // A false close_told is left out of the written text altogether, so the bad value
             // leaves no trace there.
             EXPECT_EQ(state_json_compact(s).find("closeTold"), std::string::npos);
         }},
        {R"({"closeTold":null})", {reset + "invalid type: null, expected a boolean"}},
        {R"({"unlockFails":3.0})", {reset + "invalid type: floating point"}, 0, 0,
         [](const AppState& s) { EXPECT_EQ(s.unlock_fails, 0u); }},
        {R"({"unlockFails":3})", {}, 0, 0, [](const AppState& s) { EXPECT_EQ(s.unlock_fails, 3u); }},
        {R"({"unlockFails":4294967296})", {reset + "invalid value: integer"}},
        {R"({"unlockAfter":-5})", {reset + "invalid value: integer"}, 0, 0,
         [](const AppState& s) { EXPECT_FALSE(s.unlock_after); }},
        {R"({"unlockAfter":null,"updateOk":18446744073709551615})", {}, 0, 0,
         [](const AppState& s) { EXPECT_EQ(s.update_ok, std::uint64_t{18446744073709551615u}); }},
        {R"({"activeService":42})", {reset + "invalid type: integer"}, 0, 0,
         [](const AppState& s) { EXPECT_FALSE(s.active_service); }},
        {R"({"pendingDeletes":["a",5,"b"]})", {skipped + "invalid type: integer"}, 0, 0,
         [](const AppState& s) { EXPECT_EQ(s.pending_deletes, (std::vector<std::string>{"a", "b"})); }},
        {R"({"services":[{"id":"a","recipeId":"r","name":"n","url":"u"},"svc",{"id":"b","recipeId":"r","name":"n","url":"u"}]})",
         {skipped + "invalid type: string"}, 1, 0, [](const AppState& s) { EXPECT_EQ(s.services.size(), 2u); }},
        {R"({"services":[{"id":"a","recipeId":"r","url":"u"}]})", {skipped + "missing field"}, 1, 0},
        {R"({"workspaces":[{"id":"w","name":"n","color":"#000000","label":5},{"id":"v","name":"n","color":"#000000","order":["s",1]}]})",
         {skipped + "invalid type: integer", skipped + "invalid type: integer"}, 0, 1,
         [](const AppState& s) {
             // Workspace w is lost because its label is a number, whereas v loses just the number
             // in its order. Both produce the same note, but only the lost workspace is counted,
             // hence two notes and a count of 1.
             ASSERT_EQ(s.workspaces.size(), 1u);
             EXPECT_EQ(s.workspaces[0].order, std::vector<std::string>{"s"});
         }},
        {R"({"downloads":[{"size":null},{"name":"ok"}],"unfinished":[7]})",
         {skipped + "invalid type: null, expected u64", skipped + "invalid type: integer"}, 0, 0,
         [](const AppState& s) { EXPECT_EQ(s.downloads.size(), 1u); }},
        {R"({"settings":[]})", {"reset settings that weren't an object"}, 0, 0,
         [](const AppState& s) { EXPECT_EQ(s.settings, settings_empty_object()); }},
        {R"({"settings":{"dnd":true}})", {}, 0, 0,
         [](const AppState& s) {
             EXPECT_TRUE(s.settings.dnd);
             // Revision 0 marks a stored settings object that named no revision, which keeps it
             // distinct from a state with no settings at all.
             EXPECT_EQ(s.settings.defaults_rev, 0u);
         }},
        {R"({"settings":{"sidebarWidth":"x","hibernateAfterMinutes":15}})",
         {"reset a bad setting sidebarWidth: invalid type: string"}, 0, 0,
         [](const AppState& s) { EXPECT_EQ(s.settings.hibernate_after_minutes, 15u); }},
        {R"({"x":1,"x":2})", {}, 0, 0, [](const AppState& s) { EXPECT_EQ(s.extra.at("x"), 2); }},
        {R"({"platform":"windows","safeMode":true})", {}, 0, 0,
         [](const AppState& s) {
             EXPECT_EQ(s.platform, "") << "chrome-only keys are not read back";
             // The value is not lost: it moves to the extra keys while the field of the same name
             // stays empty.
             EXPECT_EQ(s.extra.at("platform"), "windows");
         }},
        {R"({"Schema":5})", {}, 0, 0, [](const AppState& s) { EXPECT_EQ(s.schema, 0u); }},
        {R"({"zeta":0,"schema":7,"alpha":1})", {}, 0, 0,
         [](const AppState& s) {
             EXPECT_EQ(s.schema, 7u) << "kept so that the loader can tell a newer format";
             // The schema is written as 1 although 7 was read, and the extra keys follow it by
             // name, alpha before zeta, whatever their order in the input.
             EXPECT_TRUE(state_json_compact(s).ends_with(R"("appmenuOffer":false,"schema":1,"alpha":1,"zeta":0})"));
         }},
    };
    for (const auto& c : cases) {
        // Counts add up and the mark stays set on this thread, so without clearing them each case
        // would also see the results of the cases before it.
        clear_left_out_counts();
        clear_repair_mark();
        std::expected<AppState, JsonError> st;
        auto notes = notes_of([&] { st = read_app_state(c.text); });
        ASSERT_TRUE(st) << c.text << ": " << st.error().message();
        EXPECT_EQ(notes, c.notes) << c.text;
        // note_repair logs the line and sets the mark together, so the mark must be set exactly
        // when the case expects a note.
        EXPECT_EQ(repair_mark(), !c.notes.empty()) << c.text;
        EXPECT_EQ(left_out_counts().services, c.services_left_out) << c.text;
        EXPECT_EQ(left_out_counts().workspaces, c.workspaces_left_out) << c.text;
        if (c.check) {
            c.check(*st);
        }
    }
    clear_left_out_counts();
    clear_repair_mark();
}

// These inputs are refused as a whole rather than repaired. Among them are blank text, a leading
// UTF-8 byte order mark and anything but white space after the closing brace.
TEST(ReadAppState, UnreadableTexts)
{
    struct Case {
        std::string_view text;
        std::string_view cleaned; // empty: only check that it is refused
    };
    // A wrong type is reported where the value starts and a repeated key where its second copy
    // starts. In {"workspaces":5} the 5 is the 15th character, so column 15; in
    // {"settings":{},"settings":{}} the second key opens at column 16. Lines count from 1 and the
    // column starts again on each line.
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"\xEF\xBB\xBF{}", ""},
        {"{", ""},
        {"{} {}", ""},
        {"{}x", ""},
        {R"({"closeTold":tru})", ""},
        {R"("state")", "invalid type: string at line 1 column 1"},
        {"[1]", "invalid type: sequence, expected a map at line 1 column 1"},
        {"{\"services\":{}}", "invalid type: map, expected a sequence at line 1 column 13"},
        {"{\n  \"downloads\": \"all\"\n}", "invalid type: string at line 2 column 16"},
        {"{\"workspaces\":5}", "invalid type: integer at line 1 column 15"},
        {"{\n \"schema\": 1,\n \"schema\": 2\n}", "duplicate field at line 3 column 2"},
        {R"({"settings":{},"settings":{}})", "duplicate field at line 1 column 16"},
    };
    for (const auto& c : cases) {
        auto st = read_app_state(c.text);
        ASSERT_FALSE(st) << c.text;
        if (!c.cleaned.empty()) {
            EXPECT_EQ(clean_json_error(st.error()), c.cleaned) << c.text;
        }
        EXPECT_GT(st.error().line, 0u) << c.text << ": " << st.error().message();
    }
}

// The text reader meets both schema keys and refuses. json::parse accepts the repetition and keeps
// 2, so app_state_from_value has no way to notice it. In a text the refusal concerns readable
// keys: the unknown key x given twice in the cases above simply keeps its later value.
TEST(ReadAppState, DuplicateSchemaIsUnreadableInStateButLaterWinsInABackup)
{
    constexpr std::string_view TEXT = R"({"schema":1,"services":[],"schema":2})";
    EXPECT_FALSE(read_app_state(TEXT));
    auto value = json::parse(TEXT);
    ASSERT_TRUE(value);
    auto backup = app_state_from_value(*value);
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->schema, 2u);
}

TEST(ReadAppState, BackupValueReaderFollowsTheSameRules)
{
    auto value = json::parse(R"({"services":[1],"closeTold":"x","settings":{"dnd":true},"extra":{"b":0,"a":1}})");
    ASSERT_TRUE(value);
    clear_left_out_counts();
    ReadResult<AppState> st;
    auto notes = notes_of([&] { st = app_state_from_value(*value); });
    ASSERT_TRUE(st);
    // One note is for the number among the services, which is skipped, and one for the string in
    // closeTold, which is reset.
    EXPECT_EQ(notes.size(), 2u);
    EXPECT_TRUE(st->services.empty());
    EXPECT_EQ(left_out_counts().services, 1u);
    EXPECT_TRUE(st->settings.dnd);
    // Objects under unknown keys come out with their keys sorted, so b before a in the input
    // becomes a before b.
    EXPECT_EQ(st->extra.at("extra").dump(), R"({"a":1,"b":0})");
    clear_left_out_counts();
    clear_repair_mark();

    // Unlike the bad closeTold above, which costs one value, a string in place of a list fails the
    // whole read.
    auto list_not_list = json::parse(R"({"pendingDeletes":"x"})");
    ASSERT_TRUE(list_not_list);
    EXPECT_FALSE(app_state_from_value(*list_not_list));
    EXPECT_FALSE(app_state_from_value(json::Value::array()));
}

// A zoom that was once written as null (not finite) or that is merely out of range must not cost the
// service: the reader keeps it and the repair after loading brings the zoom back into range.
TEST(ReadAppState, ServiceWithNullOrHugeZoomSurvives)
{
    auto st = read_app_state(
        R"({"services":[{"id":"a","recipeId":"r","name":"n","url":"u","zoom":null},)"
        R"({"id":"b","recipeId":"r","name":"n","url":"u","zoom":1e308},)"
        R"({"id":"c","recipeId":"r","name":"n","url":"u","zoom":-18446744073709551615}]})");
    ASSERT_TRUE(st) << st.error().message();
    ASSERT_EQ(st->services.size(), 3u);
    // A null zoom reads as 1.0 instead of making the service a bad entry.
    EXPECT_EQ(st->services[0].zoom, 1.0);
    EXPECT_EQ(st->services[1].zoom, 1e308);
    // This number lies below the range of a signed 64-bit integer, so it has to be read as a
    // floating point value. The test asks only that the result is finite, not for its exact
    // digits.
    EXPECT_TRUE(std::isfinite(st->services[2].zoom));
    // The huge zoom is written back unchanged, which shows that neither reading nor writing clamps
    // it.
    EXPECT_NE(state_json_compact(*st).find(R"("zoom":1e308)"), std::string::npos);
}

// Keys match by exact spelling and case, so "Services" has no id, just as "Schema" left the schema
// at 0 in the cases above.
TEST(ReadAppState, FieldIds)
{
    EXPECT_EQ(app_state_field_id("closeTold"), AppStateField::close_told);
    EXPECT_EQ(app_state_field_id("schema"), AppStateField::schema);
    EXPECT_FALSE(app_state_field_id("platform"));
    EXPECT_FALSE(app_state_field_id("Services"));
}

} // namespace
} // namespace ombrix
