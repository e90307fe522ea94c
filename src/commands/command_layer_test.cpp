/*
 * Sends calls through the whole layer by way of the fixture and compares complete answers, so the
 * error texts are pinned as well as the outcomes. Tables of cases cover the allow-list, the
 * argument reader and the lock, and two tests walk command_table() itself, so that a new command
 * is covered without being listed here. Most cases expect a failure that has to come from one
 * particular stage, which makes the order of the stages part of what is tested. The lock tests set
 * the shared flag directly instead of going through a lock command.
 */
#include "commands/command_layer.h"

#include "backup/locked_backup.h"
#include "commands/command_table.h"
#include "commands/commands_test_fixture.h"
#include "updater/feed_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace ombrix::commands {
namespace {

using testing::CommandsFixture;

// Puts the text on the error side of Answer, so a comparison checks both that the call failed and
// how it was worded. A bare string would make a successful answer instead.
Answer failed(std::string text)
{
    return std::unexpected(std::move(text));
}

// Service "a" with extension "e" installed and turned on for it.
AppState state_with_an_extension()
{
    AppState state;
    Service s;
    s.id = "a";
    s.name = "A";
    s.url = "https://a.example/";
    s.extensions = {"e"};
    state.services.push_back(s);
    Extension e;
    // The id ties this record to the service's own list, and the lock tests name the same pair "a"
    // and "e", so these values have to change together.
    e.id = "e";
    e.name = "Reader";
    e.folder = "f";
    state.settings.extensions.push_back(e);
    state.settings.extensions_on = true;
    return state;
}

TEST(Dispatch, UnknownNamesAreNotFoundWithTheNameAsSent)
{
    CommandsFixture f;
    // A known name has to succeed first, or the failures below could come from a fixture in which
    // nothing works.
    EXPECT_TRUE(f.call("get_state").has_value());
    // The lookup neither trims nor folds case: a trailing space or one capital letter already
    // makes another name, and the answer repeats it unchanged.
    for (std::string name : {"Get_state", "get_state ", "get_stat", "GET_STATE", "app|versions", "event|listen", ""})
        EXPECT_EQ(f.call(name), failed("Command " + name + " not found")) << name;
}

// Label and origin decide together, so the rows vary one while keeping the other: "chrome" may run
// get_sandbox from the program's own origin and is refused the same command from a foreign one.
struct AccessCase {
    const char* label;
    const char* origin;
    const char* command;
    const char* expected_error; // null: the command ran
};

const AccessCase ACCESS_CASES[] = {
    {"chrome", "ombrix://localhost", "get_sandbox", nullptr},
    {"chrome", "http://ombrix.localhost", "get_sandbox", nullptr},
    {"chrome", "ombrix://localhost", "service_bridge", "Command service_bridge not allowed by ACL"},
    // The chrome showing anything but the program's own content may call nothing.
    {"chrome", "https://evil.example", "get_sandbox", "Command get_sandbox not allowed by ACL"},
    {"chrome", "file://", "get_sandbox", "Command get_sandbox not allowed by ACL"},
    {"chrome", "https://evil.example", "no_such", "Command no_such not allowed by ACL"},
    // Service pages reach the bridge, and only from a web origin.
    {"svc-a1", "https://mail.example.com", "service_bridge", nullptr},
    {"svc-a1", "http://intranet:8080", "service_bridge", nullptr},
    {"svc-a1", "file://", "service_bridge", "Command service_bridge not allowed by ACL"},
    {"svc-a1", "ombrix://localhost", "service_bridge", "Command service_bridge not allowed by ACL"},
    {"svc-a1", "http://ombrix.localhost", "service_bridge", "Command service_bridge not allowed by ACL"},
    {"svc-a1", "https://user:pw@mail.example.com", "service_bridge", "Command service_bridge not allowed by ACL"},
    {"svc-a1", "", "service_bridge", "Command service_bridge not allowed by ACL"},
    {"svc-a1", "https://mail.example.com", "activate_service", "Command activate_service not allowed by ACL"},
    {"svc-a1", "https://mail.example.com", "get_state", "Command get_state not allowed by ACL"},
    {"svc-a1", "https://mail.example.com", "no_such", "Command no_such not allowed by ACL"},
    {"svc-", "https://mail.example.com", "service_bridge", nullptr},
    {"svcx-a1", "https://mail.example.com", "service_bridge", "Command service_bridge not allowed by ACL"},
    // Popups, extension popups and the window itself may call nothing.
    {"popup-a1-1", "https://mail.example.com", "service_bridge", "Command service_bridge not allowed by ACL"},
    {"popup-a1-1", "ombrix://localhost", "get_state", "Command get_state not allowed by ACL"},
    {"extpop-a1-0e7c2d6c-7f69-4c55-9d27-0d4b6a1f3e10", "https://mail.example.com", "service_bridge",
     "Command service_bridge not allowed by ACL"},
    {"main", "ombrix://localhost", "get_state", "Command get_state not allowed by ACL"},
};

// The case's call through the fixture's layer, answered as the case expects.
void expect_decided(CommandsFixture& f, const AccessCase& c)
{
    // One argument text serves every row: the bridge reads the message in it, get_sandbox declares
    // no arguments and ignores it, and a refused call never gets as far as reading it.
    auto reply = f.invoke(c.command, R"({"msg":{"kind":"caps"}})", c.label, c.origin);
    if (c.expected_error)
        EXPECT_EQ(reply.answer, failed(c.expected_error)) << c.label << " " << c.origin << " " << c.command;
    else
        EXPECT_TRUE(reply.answer.has_value()) << c.label << " " << c.origin << " " << c.command;
}

TEST(Dispatch, AllowListDecidesBeforeAnyCommandRuns)
{
    for (const auto& c : ACCESS_CASES) {
        // A new fixture for each row means that no origin is remembered from the row before, so
        // each decision rests on its own first parse.
        CommandsFixture f;
        expect_decided(f, c);
    }
}

// One layer keeps what it learnt of the last caller's origin: each call is still decided by its own, whatever
// came before it, in either order.
TEST(Dispatch, EachCallIsDecidedByItsOwnOriginWhateverCameBefore)
{
    CommandsFixture f;
    // Holds pointers into the static table, so the order can be reversed without copying or
    // disturbing the rows.
    std::vector<const AccessCase*> order;
    for (const auto& c : ACCESS_CASES)
        order.push_back(&c);
    for (int pass = 0; pass < 2; ++pass) {
        for (const AccessCase* c : order)
            expect_decided(f, *c);
        std::ranges::reverse(order);
    }
}

TEST(Dispatch, EveryCommandButTheBridgeIsRefusedToServicePages)
{
    CommandsFixture f;
    // Walking the table means that a command added later is checked too, and opening one to
    // service pages by mistake in the allow-list fails here.
    for (const auto& entry : command_table()) {
        if (entry.name == "service_bridge")
            continue;
        // The empty object lacks keys that many commands require, yet the refusal is expected
        // throughout: the allow-list has to answer before any argument is read.
        auto reply = f.invoke(std::string(entry.name), "{}", "svc-a1", "https://mail.example.com");
        EXPECT_EQ(reply.answer, failed("Command " + std::string(entry.name) + " not allowed by ACL"));
    }
}

struct ArgumentCase {
    const char* command;
    const char* args;
    const char* expected;
};

TEST(Dispatch, ArgumentErrorsAreTheFrameworksTextsByteForByte)
{
    // Several rows sit one past a limit: 4294967296 is the u32 maximum plus one, 2147483648 the
    // i32 maximum plus one, and 256 the u8 maximum plus one. An array in place of the object, and
    // text that is not JSON, both count as an object without the key, so they report a missing key
    // and not a parse error.
    const ArgumentCase cases[] = {
        {"window_fullscreen", "{}",
         "invalid args `toggle` for command `window_fullscreen`: command window_fullscreen missing required key toggle"},
        {"window_fullscreen", R"({"toggle":null})",
         "invalid args `toggle` for command `window_fullscreen`: invalid type: null, expected a boolean"},
        {"window_fullscreen", R"({"toggle":"yes"})",
         "invalid args `toggle` for command `window_fullscreen`: invalid type: string \"yes\", expected a boolean"},
        {"window_fullscreen", "[true]",
         "invalid args `toggle` for command `window_fullscreen`: command window_fullscreen missing required key toggle"},
        {"window_fullscreen", "not json",
         "invalid args `toggle` for command `window_fullscreen`: command window_fullscreen missing required key toggle"},
        {"remove_download", R"({"id":-1})",
         "invalid args `id` for command `remove_download`: invalid value: integer `-1`, expected u32"},
        {"remove_download", R"({"id":4294967296})",
         "invalid args `id` for command `remove_download`: invalid value: integer `4294967296`, expected u32"},
        {"remove_download", R"({"id":"7"})",
         "invalid args `id` for command `remove_download`: invalid type: string \"7\", expected u32"},
        {"remove_download", R"({"id":1.5})",
         "invalid args `id` for command `remove_download`: invalid type: floating point `1.5`, expected u32"},
        {"remove_download", R"({"id":null})",
         "invalid args `id` for command `remove_download`: invalid type: null, expected u32"},
        // The first bad argument in declared order is the one reported.
        {"hold_removal", R"({"on":"x","id":5})",
         "invalid args `id` for command `hold_removal`: invalid type: integer `5`, expected a string"},
        {"hold_removal", R"({"id":"a"})",
         "invalid args `on` for command `hold_removal`: command hold_removal missing required key on"},
        {"zoom_service", R"({"id":"a","dir":2147483648})",
         "invalid args `dir` for command `zoom_service`: invalid value: integer `2147483648`, expected i32"},
        {"recent_notification_click", R"({"seq":-3})",
         "invalid args `seq` for command `recent_notification_click`: invalid value: integer `-3`, expected u64"},
        {"import_backup", R"({"json":"{}","choice":"all"})",
         "invalid args `choice` for command `import_backup`: unknown variant `all`, expected one of `preview`, "
         "`without`, `everything`"},
        {"set_go_menu", R"({"services":[["a"]]})",
         "invalid args `services` for command `set_go_menu`: invalid length 1, expected a tuple of size 2"},
        {"set_backdrop", R"({"rgb":[1,2]})",
         "invalid args `rgb` for command `set_backdrop`: invalid length 2, expected an array of length 3"},
        {"set_notify_icon", R"({"id":"a","png":[1,256]})",
         "invalid args `png` for command `set_notify_icon`: invalid value: integer `256`, expected u8"},
        {"update_settings", R"({"settings":[]})",
         "invalid args `settings` for command `update_settings`: invalid type: sequence, expected struct Settings"},
        {"add_service", R"({"service":{"name":"Mail","url":"https://mail.example.com"}})",
         "invalid args `service` for command `add_service`: missing field `recipeId`"},
    };
    for (const auto& c : cases) {
        CommandsFixture f;
        // The commands are a mix of sync and async ones. The text is the same for both because
        // either way the arguments are read in prepare, whichever thread that runs on.
        EXPECT_EQ(f.call(c.command, c.args), failed(c.expected)) << c.command << " " << c.args;
    }
}

TEST(Dispatch, OptionalArgumentsReadNullAsAbsentAndExtraKeysAreIgnored)
{
    CommandsFixture f;
    // Absent `url`: the address check is the body's, not the reader's.
    EXPECT_EQ(f.call("navigate_service", R"({"id":"a","action":"url","url":null})"), failed("not loaded"));
    // "null" is a successful answer here, the JSON text for no value, and not an error.
    EXPECT_EQ(f.call("set_ui_lang", R"({"tag":"en","morning":null,"extra":[1,2,3]})"), Answer("null"));
    // A command without arguments takes any argument text.
    EXPECT_TRUE(f.call("get_sandbox", "[1,2]").has_value());
    // With no declared arguments prepare skips the parser, which is why text that is not JSON at
    // all still lets the command run.
    EXPECT_TRUE(f.call("get_sandbox", "not json").has_value());
}

TEST(Dispatch, AsyncCommandsAnswerFromATaskEvenWhenTheirArgumentsAreBad)
{
    CommandsFixture f;
    // The row is async without an on_main part, so invoke spawns a task, prepare fails inside it
    // and the error is replied from there. The body is not reached, so nothing restarts.
    auto bad = f.invoke("restart_app", R"({"careful":"no"})");
    EXPECT_EQ(bad.answer, failed("invalid args `careful` for command `restart_app`: invalid type: string \"no\", "
                                 "expected a boolean"));
    EXPECT_NE(bad.thread, std::this_thread::get_id());

    auto sync = f.invoke("get_sandbox");
    // A sync command replies inside invoke, hence on the very thread that made the call.
    EXPECT_EQ(sync.thread, std::this_thread::get_id());
}

TEST(Dispatch, LockedCommandsRefuseWhileLockedAfterTheirArgumentsAreRead)
{
    // These arguments have to be good ones, since a malformed one would be reported in place of
    // the lock. The two import texts each hold a service for the same reason: an import with
    // nothing in it is refused before the lock is looked at. Some of these commands refuse through
    // their table row and others in their bodies, and the caller must see no difference.
    const std::pair<const char*, const char*> locked_calls[] = {
        {"add_extension", R"({"file":true})"},
        {"remove_extension", R"({"id":"e"})"},
        {"set_extensions_on", R"({"on":true})"},
        {"set_service_extensions", R"({"id":"a","ids":[]})"},
        {"open_extension_popup", R"({"serviceId":"a","extId":"e"})"},
        {"export_backup", "{}"},
        {"import_backup", R"({"json":"{\"services\":[{\"id\":\"x\",\"recipeId\":\"custom\",\"name\":\"X\",\"url\":\"https://x.example/\"}]}"})"},
        {"import_ferdium_text", R"({"text":"{\"services\":[{\"name\":\"X\"}]}","choice":"preview"})"},
        {"set_lock", "{}"},
        {"set_lock_after", R"({"minutes":5})"},
        {"set_lock_session_off", "{}"},
    };
    CommandsFixture f(state_with_an_extension());
    // Answering while unlocked shows that the later refusal of the same call comes from the lock
    // alone.
    EXPECT_EQ(f.call("reload_all"), Answer(R"({"Ok":[0,0]})")) << "nothing is open";
    {
        // The scope ends before the first call because the layer and the bodies take this same
        // lock; a guard still held would leave their tasks waiting for it.
        auto guard = f.shared->lock();
        f.shared->locked = true;
    }
    for (const auto& [name, args] : locked_calls)
        EXPECT_EQ(f.call(name, args), failed("Unlock Ombrix first")) << name << " locked";
    EXPECT_EQ(f.call("reload_all"), failed("Unlock Ombrix first"));
    // The missing key is reported although the app is locked, because the arguments are read
    // before anything looks at the lock.
    EXPECT_EQ(f.call("set_lock_after", "{}"),
              failed("invalid args `minutes` for command `set_lock_after`: command set_lock_after missing required key "
                     "minutes"));
    // Commands that do not refuse go on working.
    EXPECT_EQ(f.call("is_locked"), Answer("true"));
}

// Refusals of the call itself come before the lock: an unknown service, an extension that is gone, a file that
// could never be imported.
TEST(Dispatch, WhileLockedTheAnswersThatComeFirstStillDo)
{
    // One byte over the limit. The braces replace the first and last blank, so the length stays
    // the same and the text is a well-formed empty object with only its size against it.
    std::string too_big(MAX_BACKUP_BYTES + 1, ' ');
    too_big.front() = '{';
    too_big.back() = '}';
    const std::string not_an_export = "That isn\u2019t a Ferdium or Ferdi export. In Ferdium, choose Help \u2192 "
                                      "Import/Export Configuration Data, then Export data.";
    // The arguments are std::string and not const char* because two rows are put together at run
    // time around the oversized text.
    struct Case {
        const char* name;
        std::string args;
        std::string answer;
    };
    // For each of the three commands the last row is faultless input that does get the lock text,
    // which proves that the rows before it were stopped earlier. None of the three sets the lock
    // flag in its table row; setting it would turn all of these answers into the lock refusal.
    const Case cases[] = {
        {"open_extension_popup", R"({"serviceId":"nobody","extId":"e"})", "unknown service"},
        {"open_extension_popup", R"({"serviceId":"a","extId":"gone"})", "That extension is already gone"},
        {"open_extension_popup", R"({"serviceId":"a","extId":"e"})", "Unlock Ombrix first"},
        {"import_backup", R"({"json":"[]"})", "That isn\u2019t a Ombrix backup"},
        {"import_backup", R"({"json":"{\"services\":[]}","choice":"preview"})",
         "That backup has no services or workspaces"},
        {"import_backup", R"({"json":"{\"ombrixBackup\":1,\"services\":[]}"})",
         "This backup was locked by an older Ombrix; it can\u2019t be opened"},
        {"import_backup", R"({"json":")" + too_big + R"("})", "That file is too big to be a Ombrix backup"},
        {"import_backup", R"({"json":"{\"services\":[{\"id\":\"x\",\"recipeId\":\"custom\",\"name\":\"X\",\"url\":\"https://x.example/\"}]}"})",
         "Unlock Ombrix first"},
        {"import_ferdium_text", R"({"text":"[]","choice":"preview"})", not_an_export},
        {"import_ferdium_text", R"({"text":"{\"services\":{}}"})", "That file has no services or workspaces"},
        {"import_ferdium_text", R"({"text":")" + too_big + R"("})", "That file is too big to be an export"},
        {"import_ferdium_text", R"({"text":"{\"services\":[{\"name\":\"X\"}]}","choice":"preview"})",
         "Unlock Ombrix first"},
    };
    CommandsFixture f(state_with_an_extension());
    {
        auto guard = f.shared->lock();
        f.shared->locked = true;
    }
    // Only the first 80 characters go into a failure message, which keeps the oversized arguments
    // out of the log.
    for (const auto& c : cases)
        EXPECT_EQ(f.call(c.name, c.args), failed(c.answer)) << c.name << " " << c.args.substr(0, 80);
    // Still just service "a": a refused import must not have added its service "x".
    EXPECT_EQ(f.state().services.size(), 1u);
}

TEST(Dispatch, EveryCommandAnswersExactlyOnce)
{
    // Valid arguments for each type, so that every body runs.
    CommandsFixture f;
    // The update check runs too, against a feed on this computer that is not there.
    auto feed = updater::feed_config();
    feed.endpoints = {"https://127.0.0.1:1/manifest.json"};
    feed.loopback_only = true;
    // The changed copy has to be in place before the loop starts, or the update commands would run
    // against the feed configured until then.
    updater::replace_feed_config(feed);
    for (const auto& entry : command_table()) {
        // The loop calls as the chrome, which the allow-list refuses for service_bridge, so
        // calling it here would not reach its body.
        if (entry.name == "quit_app" || entry.name == "restart_app" || entry.name == "service_bridge")
            continue;
        std::string args = "{";
        for (const auto& arg : entry.args) {
            // A length above 1 means that a key already follows the brace, so a comma is due. For
            // hold_removal the result is {"id":"x","on":false}.
            if (args.size() > 1)
                args += ',';
            args += "\"" + std::string(arg.key) + "\":";
            // The default sends null, which suits the optional types and the choice. A new
            // required type that lands there is rejected by the reader, and the "invalid args"
            // check below then names the command.
            switch (arg.type) {
            case ArgType::text: args += "\"x\""; break;
            case ArgType::flag: args += "false"; break;
            case ArgType::count:
            case ArgType::number:
            case ArgType::signed_number: args += "0"; break;
            case ArgType::text_list: args += "[]"; break;
            case ArgType::pair_list: args += "[]"; break;
            case ArgType::rgb: args += "[0,0,0]"; break;
            case ArgType::record:
                // Records are told apart by command name, since each needs its own required
                // fields: add_service fails without recipeId, whereas update_settings reads an
                // empty object. A new command that takes a record may need its own branch.
                args += entry.name == "add_service"
                            ? R"({"recipeId":"custom","name":"Mail","url":"https://mail.example.com"})"
                        : entry.name == "update_workspace" ? R"({"id":"w","name":"W","color":"#000000"})"
                        : entry.name == "update_service" ? R"({"id":"s","recipeId":"r","name":"n","url":"https://a.b"})"
                        : entry.name == "set_layout"     ? "[0,0,0,0,0]"
                                                        : "{}";
                break;
            default: args += "null"; break;
            }
        }
        args += "}";
        // A command that asks the user gets Cancel.
        if (entry.name == "add_extension")
            f.system.sim_dialogs().answer(std::nullopt);
        int answers = 0;
        std::promise<void> done;
        auto future = done.get_future();
        // The view label "chrome" with the program's own origin is the caller that the allow-list
        // lets through to these commands.
        platform::InvokeCall call{std::string(entry.name), args, "chrome", "main", "ombrix://localhost"};
        f.layer().invoke(std::move(call), [&](Answer answer) {
            if (!answer && answer.error().starts_with("invalid args"))
                ADD_FAILURE() << entry.name << ": " << answer.error();
            // Only the first answer fulfils the promise, as a second set_value would throw. Later
            // answers are merely counted, so that the check at the end can report them.
            if (++answers == 1)
                done.set_value();
        });
        // A body may be waiting for work on the main thread, which is this one, so the loop keeps
        // settling in short steps where a plain wait on the future could hang.
        while (future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
            f.settle();
            // A command that asks for a file gets Cancel.
            if (f.system.sim_dialogs().open_count() > 0)
                f.system.sim_dialogs().answer(std::nullopt);
        }
        // Settling once more before the count gives a late second answer the chance to show up as
        // 2, while the captured locals still exist.
        f.settle();
        EXPECT_EQ(answers, 1) << entry.name;
    }
}

} // namespace
} // namespace ombrix::commands
