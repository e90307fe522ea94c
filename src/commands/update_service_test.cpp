/*
 * Runs the update_service command on a fixture whose neighbouring areas are replaced by recorders,
 * then compares the answer, the stored records, the waiting saves and the order of the recorded
 * calls. Most tests are tables whose rows edit a Service through small functions, so a row shows
 * just the fields it is about. A test builds an AppState, hands it to UpdateFixture, loads a
 * simulated view if the case needs one, sends a record with update() and reads the results back.
 * The recorders write through Calls, which has its own lock because a rebuild can report from
 * another thread. needs_view_rebuild is also called directly, without the fixture.
 */
#include "commands/update_service.h"

#include "commands/commands_test_fixture.h"
#include "state/service.h"
#include "state/validators.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>

namespace ombrix::commands {
namespace {

using testing::CommandsFixture;
using testing::test_service;

// What the update asked of the other areas, in order; safe to read while a thread of the update writes.
class Calls {
public:
    // Notifies on each append, so a thread blocked in wait_for checks the new size at once.
    void add(std::string call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
        m_changed.notify_all();
    }
    // Returns a copy: a reference would outlive the lock, and a later add could move the vector's
    // storage while the test still reads it.
    std::vector<std::string> all() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Waits on a condition, not a time guess: the rebuild thread adds its calls when it runs.
    void wait_for(std::size_t count) const
    {
        // A unique_lock because the wait has to release the mutex while it sleeps; otherwise add
        // could never get in to append.
        std::unique_lock lock(m_mutex);
        // The predicate covers calls that arrived before the wait began as well as spurious
        // wake-ups. There is no time limit, so a call that never comes hangs the test instead of
        // failing it. More calls than asked for also end the wait, which is why the caller
        // compares the whole list afterwards.
        m_changed.wait(lock, [&] { return m_calls.size() >= count; });
    }

private:
    // Mutable, like the condition, because the const readers have to lock and wait too.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_calls;
};

// Zoom, extensions and the unknown key get recognisable values here because an update must keep
// them from the stored record; a value lost or overwritten then shows up in the comparison.
Service mail()
{
    Service s = test_service("mail");
    s.name = "Mail";
    s.zoom = 1.25;
    s.extensions = {"ext-a"};
    s.extra["fromNewerVersion"] = json::Value(7);
    s.key = "alt+m";
    return s;
}

// Holds alt+n, the key that the shortcut rows send for mail to provoke a collision.
Service chat()
{
    Service s = test_service("chat", {}, "https://chat.example.org/");
    s.name = "Chat";
    s.key = "alt+n";
    return s;
}

// The order matters: the tests reach mail as services[0] and chat as services[1].
AppState two_services()
{
    AppState state;
    state.services = {mail(), chat()};
    return state;
}

// The fixture with every other area the update calls recording its call.
struct UpdateFixture : CommandsFixture {
    // The recorders capture this fixture by pointer, so it must stay where it was built and must
    // not be copied or moved.
    explicit UpdateFixture(AppState state = two_services()) : CommandsFixture(std::move(state))
    {
        areas.restart_service = [this](App&, const std::string& id) -> std::expected<void, std::string> {
            calls.add("restart " + id);
            // Read at the time of the call, not when the recorder is installed, so a test can set
            // the failure after building the fixture.
            if (restart_failure)
                return std::unexpected(*restart_failure);
            return {};
        };
        areas.sleep_service = [this](App&, const std::string& id) {
            calls.add("sleep " + id);
            return true;
        };
        areas.clear_memory_holds = [this](App&, const std::string& id) { calls.add("holds " + id); };
        areas.reset_data_store = [this](App&, const std::string& id) -> std::expected<void, std::string> {
            calls.add("reset " + id);
            // Records the call before refusing, so a test can tell a refused reset from one that
            // was never asked for.
            if (reset_refused)
                return std::unexpected(std::string(OLD_SESSION_CLOSING));
            return {};
        };
        areas.delete_old_session = [this](App&, const std::string& id) { calls.add("delete old " + id); };
        areas.forget_service_notifications = [this](App&, const std::string& id) {
            calls.add("notifications " + id);
        };
        areas.forget_service_downloads = [this](App&, const std::string& id) { calls.add("downloads " + id); };
        areas.push_keys_to_pages = [this](App&) { calls.add("keys"); };
    }

    // Sends the record as JSON text through the command call, so argument parsing and validation
    // run as well as the storing step.
    Answer update(const Service& s) { return call("update_service", R"({"service":)" + service_to_json(s) + "}"); }

    // A loaded view of `id` on the sim platform, as the view creation leaves it.
    platform::sim::SimWebView& load_view(const std::string& id, bool devtools = false)
    {
        auto window = system.window("main");
        platform::WebViewOptions options;
        // The label has to match the one view_calls looks up in the engine's log, "svc-" followed
        // by the service id.
        options.label = "svc-" + id;
        options.url = "about:blank";
        options.devtools = devtools;
        auto view = system.create_webview(*window, std::move(options));
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this
        // function has to return a reference.
        EXPECT_TRUE(view.has_value());
        {
            // The inner block releases the state lock before returning; the test's next step is an
            // update that needs the same lock.
            auto guard = shared->lock();
            // The first id is the map key, the rest builds the record. When a record for the id
            // exists already, try_emplace keeps it and the lines below overwrite its fields.
            auto& record = shared->runtimes.try_emplace(id, id, system.clock().monotonic()).first->second;
            record.status = ViewState::ready;
            // Every loaded view gets this same mail address, chat's too, whatever its service's
            // own URL is. It just has to be non-empty, so that clearing it is visible.
            record.url = "https://mail.example.com/inbox";
            record.favicon = "data:image/png;base64,AAAA";
            // Kept equal to the option the view was built with, since withdrawing developer tools
            // depends on how the live view was built and not just on the stored record.
            record.devtools_allowed = devtools;
        }
        return static_cast<platform::sim::SimWebView&>(**view);
    }

    // Collects the arguments of one kind of call on one view, in the order the engine logged them;
    // an empty result means that call was not made.
    std::vector<std::string> view_calls(const std::string& id, std::string_view name)
    {
        std::vector<std::string> out;
        for (const auto& c : system.web_engine().calls_of("svc-" + id))
            if (c.call == name)
                out.push_back(c.argument);
        return out;
    }

    Calls calls;
    // While unset, restart_service succeeds; a text makes it fail with exactly that text.
    std::optional<std::string> restart_failure;
    bool reset_refused = false;
};

// Folds both outcomes into one string, so a mismatch prints what really came back and an error is
// never dereferenced as a value.
std::string answer_of(const Answer& a)
{
    return a ? *a : "error: " + a.error();
}

// --- refusals: nothing is stored, nothing is saved, nothing else is asked

struct RefusalCase {
    const char* name;
    // Raw JSON instead of a Service, because some rows need arguments that no Service could
    // produce, such as a missing field or a plain string.
    std::string args;
    std::string error;
};

// The rows follow the order of the checks: first the arguments fail to parse, then the validator
// objects, then the id is not found. Each row gets a new fixture, so nothing stored or recorded
// carries over.
TEST(UpdateService, RefusesWithTheExactTextAndChangesNothing)
{
    Service bad_name = mail();
    // A zero-width space between blanks: the text is not empty as a string, but nothing of it can
    // be seen.
    bad_name.name = " \u200b ";
    Service bad_agent = mail();
    bad_agent.user_agent = "two\nlines";
    Service bad_url = mail();
    bad_url.url = "ftp://mail.example.com/";
    Service unknown = mail();
    unknown.id = "nobody";
    // Two faults in one record show which check speaks first: the answer is the name error, not
    // the unknown service.
    Service unknown_and_bad = bad_name;
    unknown_and_bad.id = "nobody";
    auto wrapped = [](const Service& s) { return R"({"service":)" + service_to_json(s) + "}"; };

    const RefusalCase cases[] = {
        {"no recipeId", R"({"service":{"id":"mail","name":"Mail","url":"https://a.example"}})",
         "invalid args `service` for command `update_service`: missing field `recipeId`"},
        {"not an object", R"({"service":"mail"})",
         "invalid args `service` for command `update_service`: invalid type: string \"mail\", expected struct Service"},
        {"no argument", R"({})", "invalid args `service` for command `update_service`: command update_service missing required key service"},
        {"a name of nothing visible", wrapped(bad_name), "Name can\u2019t be empty"},
        {"a user agent of two lines", wrapped(bad_agent), "A user agent is one line of at most 512 plain (ASCII) characters"},
        {"an unknown id", wrapped(unknown), "unknown service"},
        {"the validator speaks before the id is looked up", wrapped(unknown_and_bad), "Name can\u2019t be empty"},
    };
    for (const auto& c : cases) {
        UpdateFixture f;
        const AppState before = f.state();
        auto answer = f.call("update_service", c.args);
        EXPECT_EQ(answer_of(answer), "error: " + c.error) << c.name;
        EXPECT_EQ(f.state().services, before.services) << c.name;
        // Checked apart from the records, because a save requested without any change would leave
        // them equal and go unnoticed.
        EXPECT_EQ(f.saves->waiting(), 0u) << c.name;
        EXPECT_TRUE(f.calls.all().empty()) << c.name;
    }
    // The address check's own text is passed on unchanged.
    UpdateFixture f;
    // Takes the expected text from the validator itself, so this test keeps working when the
    // wording changes. The assertion comes first because error() may not be read from a successful
    // result.
    auto expected = validate_service(bad_url);
    ASSERT_FALSE(expected.has_value());
    EXPECT_EQ(answer_of(f.update(bad_url)), "error: " + expected.error());
}

// The reset is asked for before anything is stored, so its refusal can still stop the whole
// update. The single recorded call shows that no rebuild followed.
TEST(UpdateService, LeavingPrivateWhileTheOldSessionIsInUseIsRefused)
{
    AppState state = two_services();
    state.services[0].is_private = true;
    UpdateFixture f(state);
    f.reset_refused = true;
    Service back = f.state().services[0];
    back.is_private = false;
    // A harmless second change: if the record were stored in part despite the refusal, the new
    // name would give it away.
    back.name = "Renamed";
    EXPECT_EQ(answer_of(f.update(back)), "error: The old session is still closing. Try again in a moment.");
    EXPECT_EQ(f.state().services, state.services);
    EXPECT_EQ(f.saves->waiting(), 0u);
    EXPECT_EQ(f.calls.all(), std::vector<std::string>{"reset mail"});
}

// --- what is stored: the argument, less what other commands own

struct StoreCase {
    const char* name;
    std::function<void(Service&)> stored; // the stored record before the update
    std::function<void(Service&)> sent;   // the argument, from the stored record
    std::function<void(Service&)> expect; // the stored record afterwards, from the argument
};

// The expected record starts as the argument and then gets the row's corrections. A row ending in
// `none` therefore says the argument is stored exactly as sent; otherwise the last function names
// each field the update settles differently.
TEST(UpdateService, StoresTheRecordAndKeepsWhatOtherCommandsOwn)
{
    auto none = [](Service&) {};
    const StoreCase cases[] = {
        {"a new name", none, [](Service& s) { s.name = "Post"; }, none},
        {"the name is cleaned by the validator", none, [](Service& s) { s.name = "  Post\u200b  "; },
         [](Service& s) { s.name = "Post"; }},
        {"zoom comes from the stored record", none, [](Service& s) { s.zoom = 2.0; },
         [](Service& s) { s.zoom = 1.25; }},
        {"extensions come from the stored record", none, [](Service& s) { s.extensions = {"ext-b", "ext-c"}; },
         [](Service& s) { s.extensions = {"ext-a"}; }},
        {"a private record has no extensions", none, [](Service& s) { s.is_private = true; },
         [](Service& s) { s.extensions.clear(); }},
        {"unknown keys are the stored record's", none,
         [](Service& s) { s.extra = {{"sentByChrome", json::Value(1)}}; },
         [](Service& s) { s.extra = {{"fromNewerVersion", json::Value(7)}}; }},
        {"another service's key keeps the old key", none, [](Service& s) { s.key = "alt+n"; },
         [](Service& s) { s.key = "alt+m"; }},
        {"another service's key, and no old key", [](Service& s) { s.key.reset(); },
         [](Service& s) { s.key = "alt+n"; }, [](Service& s) { s.key.reset(); }},
        {"an unusable key keeps the old key", none, [](Service& s) { s.key = "ctrl+k"; },
         [](Service& s) { s.key = "alt+m"; }},
        {"a free key is taken", none, [](Service& s) { s.key = "alt+o"; }, none},
        {"the key may be dropped", none, [](Service& s) { s.key.reset(); }, none},
        {"turning private drops devtools on", none,
         [](Service& s) {
             // The stored record is not private, so this is the moment of turning private; the
             // later row with an already private service sends devtools on and keeps it.
             s.is_private = true;
             s.devtools = true;
         },
         [](Service& s) {
             // Dropped means unset, not false. The next row shows that an explicit false survives
             // the same change.
             s.devtools.reset();
             s.extensions.clear();
         }},
        {"turning private keeps devtools off", none,
         [](Service& s) {
             s.is_private = true;
             s.devtools = false;
         },
         [](Service& s) { s.extensions.clear(); }},
        {"devtools on stays for a service that was private already",
         [](Service& s) {
             // Private before and after, so there is no change of privacy to drop the setting. The
             // extensions are cleared in the stored record because a private one keeps none, which
             // lets the row expect the argument unchanged.
             s.is_private = true;
             s.extensions.clear();
         },
         [](Service& s) { s.devtools = true; }, none},
        {"the other options are stored as sent", none,
         [](Service& s) {
             s.keep_awake = true;
             s.notifications = false;
             s.badge = false;
             s.open_hosts = {"docs.example.com"};
         },
         none},
    };
    for (const auto& c : cases) {
        AppState state = two_services();
        // Edits the state before the fixture takes its copy; the local one stays as the reference
        // for the untouched service below.
        c.stored(state.services[0]);
        UpdateFixture f(state);
        Service sent = state.services[0];
        c.sent(sent);
        Service expected = sent;
        c.expect(expected);

        auto answer = f.update(sent);
        ASSERT_TRUE(answer.has_value()) << c.name << ": " << answer.error();
        auto stored = f.state();
        EXPECT_EQ(stored.services[0], expected) << c.name;
        // The answer is the record as stored, not as sent: for the zoom row the chrome sends 2.0
        // and reads back 1.25.
        EXPECT_EQ(*answer, service_to_json(expected)) << c.name;
        EXPECT_EQ(stored.services[1], state.services[1]) << c.name << ": the other service is untouched";
        // One update leaves one save waiting, also when several fields were corrected on the way.
        EXPECT_EQ(f.saves->waiting(), 1u) << c.name;
    }
}

// Updates the middle one of three, so a removal followed by an append would put it last and fail
// the check.
TEST(UpdateService, KeepsTheRecordInItsPlace)
{
    AppState state = two_services();
    state.services.push_back(test_service("third"));
    UpdateFixture f(state);
    Service sent = state.services[1];
    sent.name = "Talk";
    ASSERT_TRUE(f.update(sent).has_value());
    auto stored = f.state().services;
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].id, "mail");
    EXPECT_EQ(stored[1].name, "Talk");
    EXPECT_EQ(stored[2].id, "third");
}

// --- what follows the stored change: the other areas and the running view

struct FollowCase {
    const char* name;
    std::function<void(Service&)> sent;
    std::vector<std::string> calls;
};

// No view is loaded in these rows, so the calls follow from the change of the record alone. Order
// counts: memory holds are cleared before the service is put to sleep, and on turning private the
// old session is deleted only after the restart.
TEST(UpdateService, AsksTheOtherAreasForWhatTheChangeNeeds)
{
    const FollowCase cases[] = {
        {"a new name only", [](Service& s) { s.name = "Post"; }, {}},
        {"a new address", [](Service& s) { s.url = "https://post.example.com/"; }, {"restart mail"}},
        {"a user agent", [](Service& s) { s.user_agent = "Agent/1"; }, {"restart mail"}},
        {"css", [](Service& s) { s.css = "body{}"; }, {"restart mail"}},
        {"a script", [](Service& s) { s.script = "1"; }, {"restart mail"}},
        {"darkPages", [](Service& s) { s.dark_pages = true; }, {"restart mail"}},
        {"an unread selector", [](Service& s) { s.unread_selector = ".unread"; }, {"restart mail"}},
        {"muted alone", [](Service& s) { s.muted = true; }, {}},
        {"keep awake alone", [](Service& s) { s.keep_awake = true; }, {}},
        {"hiding the notification text", [](Service& s) { s.hide_text = true; }, {"notifications mail"}},
        {"a new key", [](Service& s) { s.key = "alt+o"; }, {"keys"}},
        {"disabled", [](Service& s) { s.enabled = false; }, {"holds mail", "sleep mail"}},
        {"disabled with a new address", [](Service& s) {
             // Disabling wins over the rebuild: the new address alone would ask for a restart, but
             // together with this the service is only put to sleep.
             s.enabled = false;
             s.url = "https://post.example.com/";
         },
         {"holds mail", "sleep mail"}},
        {"made private",
         [](Service& s) { s.is_private = true; },
         {"notifications mail", "downloads mail", "restart mail", "delete old mail"}},
    };
    for (const auto& c : cases) {
        UpdateFixture f;
        Service sent = f.state().services[0];
        c.sent(sent);
        ASSERT_TRUE(f.update(sent).has_value()) << c.name;
        // Compares the whole list, so an extra call fails as surely as a missing one. It is read
        // without waiting, which requires these calls to be made before the update answers.
        EXPECT_EQ(f.calls.all(), c.calls) << c.name;
    }
}

struct RebuildCase {
    const char* name;
    std::function<void(Service&)> change;
    bool rebuild;
};

// Changes one field at a time and asks only for the verdict. Developer tools count as no rebuild
// here; the rebuild for withdrawn tools has its own test further down.
TEST(UpdateService, RebuildsForTheFieldsAViewIsBuiltWith)
{
    const RebuildCase cases[] = {
        {"url", [](Service& s) { s.url = "https://b.example/"; }, true},
        {"userAgent unset", [](Service& s) { s.user_agent.reset(); }, true},
        {"userAgent changed", [](Service& s) { s.user_agent = "Agent/2"; }, true},
        {"css unset", [](Service& s) { s.css.reset(); }, true},
        {"script changed", [](Service& s) { s.script = "2"; }, true},
        {"scriptOff", [](Service& s) { s.script_off = !s.script_off; }, true},
        {"scriptOwnSite", [](Service& s) { s.script_own_site = !s.script_own_site; }, true},
        {"darkPages", [](Service& s) { s.dark_pages = !s.dark_pages; }, true},
        {"private", [](Service& s) { s.is_private = !s.is_private; }, true},
        {"unreadSelector", [](Service& s) { s.unread_selector = ".b"; }, true},
        {"name", [](Service& s) { s.name = "B"; }, false},
        {"muted", [](Service& s) { s.muted = !s.muted; }, false},
        {"zoom", [](Service& s) { s.zoom = 2.0; }, false},
        {"devtools", [](Service& s) { s.devtools = true; }, false},
        {"keep awake", [](Service& s) { s.keep_awake = !s.keep_awake; }, false},
        {"open hosts", [](Service& s) { s.open_hosts = {"b.example"}; }, false},
        {"media", [](Service& s) { s.media = Permission::allow; }, false},
    };
    Service before = mail();
    // These optional fields are filled in first so that the rows that unset them make a real
    // difference; resetting an already empty css would compare equal.
    before.css = "body{}";
    before.script = "1";
    before.unread_selector = ".a";
    before.user_agent = "Agent/1";
    for (const auto& c : cases) {
        Service after = before;
        c.change(after);
        EXPECT_EQ(needs_view_rebuild(before, after), c.rebuild) << c.name;
    }
}

// An exception thrown inside the blocking job must end as an ordinary error answer with a fixed
// text; the exception's own message is not passed on.
TEST(UpdateService, AJobThatStopsOnAFaultAnswersTheFailureText)
{
    UpdateFixture f;
    f.areas.push_keys_to_pages = [](App&) { throw std::runtime_error("broken area"); };
    Service sent = f.state().services[0];
    // A changed key is what makes the update push the keys, and so reach the area that throws.
    sent.key = "alt+o";
    EXPECT_EQ(answer_of(f.update(sent)), "error: The change could not be finished. Try again.");
}

// Going back from private needs the data store reset before the view is rebuilt, the opposite
// direction to turning private, where the cleanup comes after the restart.
TEST(UpdateService, LeavingPrivateResetsTheStoreFirst)
{
    AppState state = two_services();
    state.services[0].is_private = true;
    // Keeps the stored record in line with the rule that a private service has no extensions.
    state.services[0].extensions.clear();
    UpdateFixture f(state);
    Service back = state.services[0];
    back.is_private = false;
    ASSERT_TRUE(f.update(back).has_value());
    EXPECT_EQ(f.calls.all(), (std::vector<std::string>{"reset mail", "restart mail"}));
    EXPECT_FALSE(f.state().services[0].is_private);
}

// The record is already stored when the rebuild fails, so the command answers with success and the
// failure reaches the user as an event.
TEST(UpdateService, AFailedRebuildIsANoticeNotAnError)
{
    UpdateFixture f;
    f.restart_failure = "the page did not load";
    Service sent = f.state().services[0];
    // Renamed in the same update to show that the notice uses the new name, Post, and not Mail.
    sent.name = "Post";
    sent.url = "https://post.example.com/";
    auto answer = f.update(sent);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(f.state().services[0].url, "https://post.example.com/");
    (void)f.call("get_state"); // the chrome listens from its first state request on
    // Pending work has to run before the events are read, or the notice might not have been
    // delivered yet.
    f.settle();
    auto notices = f.events("notice");
    ASSERT_EQ(notices.size(), 1u);
    // The payload is a JSON string, so the inner quotes belong to the expected text.
    EXPECT_EQ(notices[0].payload, R"("Saved, but Post could not be reopened: the page did not load")");
}

struct MuteCase {
    const char* name;
    bool mute_all;
    bool stored_muted;
    bool sent_muted;
    std::vector<std::string> view_calls; // set_muted calls on the loaded view
    bool muted_by_all;
};

// The view is silent when either switch is on, and muted_by_all is true only when the app-wide one
// alone is the cause. With mute_all on, unmuting the service still sends true and sets the flag;
// muting it sends true and leaves the flag off. An unchanged switch sends nothing.
TEST(UpdateService, AppliesTheSoundSwitchToALoadedViewAtOnce)
{
    const MuteCase cases[] = {
        {"muted on", false, false, true, {"true"}, false},
        {"muted off", false, true, false, {"false"}, false},
        {"muted off while everything is muted", true, true, false, {"true"}, true},
        {"muted on while everything is muted", true, false, true, {"true"}, false},
        {"unchanged", false, false, false, {}, false},
    };
    for (const auto& c : cases) {
        AppState state = two_services();
        state.settings.mute_all = c.mute_all;
        state.services[0].muted = c.stored_muted;
        UpdateFixture f(state);
        // The view has to exist before the update, since the sound is applied to a loaded view.
        auto& view = f.load_view("mail");
        Service sent = state.services[0];
        sent.muted = c.sent_muted;
        ASSERT_TRUE(f.update(sent).has_value()) << c.name;
        EXPECT_EQ(f.view_calls("mail", "set_muted"), c.view_calls) << c.name;
        // The unchanged row expects no calls, and back() on an empty vector is undefined.
        if (!c.view_calls.empty()) {
            EXPECT_EQ(view.muted(), c.view_calls.back() == "true") << c.name;
        }
        // Taken only after the update has answered, because the update needs this lock itself.
        auto guard = f.shared->lock();
        EXPECT_EQ(f.shared->runtimes.at("mail").muted_by_all, c.muted_by_all) << c.name;
        EXPECT_TRUE(f.calls.all().empty()) << c.name << ": no rebuild for the sound";
    }
}

TEST(UpdateService, LeavesTheZoomOfALoadedViewAlone)
{
    UpdateFixture f;
    auto& view = f.load_view("mail");
    Service sent = f.state().services[0];
    sent.zoom = 2.0;
    sent.name = "Post";
    ASSERT_TRUE(f.update(sent).has_value());
    EXPECT_TRUE(f.view_calls("mail", "set_zoom").empty());
    // Still the view's initial 1.0: neither the 2.0 that was sent nor the stored 1.25 was pushed
    // to it.
    EXPECT_EQ(view.zoom(), 1.0);
    EXPECT_EQ(f.state().services[0].zoom, 1.25);
}

// The remembered page address and icon belong to the old address, so both are cleared and the
// title is refreshed. Chat is loaded as well to show that only the changed service's record is
// touched.
TEST(UpdateService, ANewAddressForgetsThePageAddressOfTheLiveRecord)
{
    UpdateFixture f;
    f.load_view("mail");
    f.load_view("chat");
    Service sent = f.state().services[0];
    sent.url = "https://post.example.com/";
    int refreshes = f.title_refreshes;
    ASSERT_TRUE(f.update(sent).has_value());
    auto guard = f.shared->lock();
    EXPECT_EQ(f.shared->runtimes.at("mail").url, "");
    EXPECT_EQ(f.shared->runtimes.at("mail").favicon, std::nullopt);
    EXPECT_EQ(f.shared->runtimes.at("chat").url, "https://mail.example.com/inbox");
    // Compared with the count before the update, because loading and setup may have refreshed the
    // title already.
    EXPECT_GT(f.title_refreshes, refreshes);
}

TEST(UpdateService, WithdrawnDeveloperToolsCloseAndRebuildTheView)
{
    AppState state = two_services();
    state.services[0].devtools = true;
    // Both services allow the tools and both views are built with them, so only the withdrawal for
    // mail may cause a close.
    state.services[1].devtools = true;
    UpdateFixture f(state);
    auto& mail_view = f.load_view("mail", true);
    f.load_view("chat", true);
    // Opened for real, otherwise the check that they are closed would pass without the update
    // doing anything.
    ASSERT_TRUE(mail_view.open_devtools().has_value());
    Service sent = state.services[0];
    sent.devtools = false;
    ASSERT_TRUE(f.update(sent).has_value());
    EXPECT_FALSE(mail_view.devtools_open());
    EXPECT_EQ(f.view_calls("chat", "close_devtools"), std::vector<std::string>{});
    // This rebuild is reported from another thread and may come after the answer, so the list is
    // read only once the first call is in.
    f.calls.wait_for(1);
    EXPECT_EQ(f.calls.all(), std::vector<std::string>{"restart mail"});
}

// The reverse of withdrawal causes no work: the view was built without the tools, and the update
// neither rebuilds it nor closes anything.
TEST(UpdateService, GrantedDeveloperToolsWaitForTheUserToAsk)
{
    UpdateFixture f;
    f.load_view("mail", false);
    Service sent = f.state().services[0];
    sent.devtools = true;
    ASSERT_TRUE(f.update(sent).has_value());
    EXPECT_TRUE(f.view_calls("mail", "close_devtools").empty());
    EXPECT_TRUE(f.calls.all().empty());
}

} // namespace
} // namespace ombrix::commands
