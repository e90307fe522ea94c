/*
 * Checks the two validators against tables of cases, each of which changes one good record and
 * states the result or the refusing sentence. Service cases go through a single parameterised
 * test, grouped by the part of the record they touch. Plain tests cover what a table row can't:
 * the notes written during a repair, and whether stored hosts outlive a pass of the load-time
 * repair. Expected sentences that are also constants in the header are taken from there, the
 * others are spelled out.
 */
#include "state/validators.h"

#include "state/app_state.h"
#include "state/repair.h"
#include "state/test_notes.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

namespace ombrix {
namespace {

// A record that passes as it stands, so that a refusal in a case comes from the field the case
// changed.
Service base_service()
{
    Service s;
    s.id = "s1";
    s.recipe_id = "custom";
    s.name = "Mail";
    s.url = "https://mail.example.com/";
    return s;
}

// One row of the tables: `set` spoils or adjusts the base service, and the other members say what
// must come of it.
struct ServiceCase {
    const char* what;
    std::function<void(Service&)> set;
    // Empty: the service passes and `check` looks at the result; otherwise the refusing sentence.
    std::string refusal;
    // Does nothing by default rather than being empty, because the test calls it for each passing
    // case and calling an empty std::function throws.
    std::function<void(const Service&)> check = [](const Service&) {};
};

// GoogleTest prints parameters through this operator, so a failure names the case instead of
// dumping the bytes of the struct. It has to sit in the namespace of ServiceCase to be found.
std::ostream& operator<<(std::ostream& os, const ServiceCase& c) { return os << c.what; }

// The instantiations below run under prefixed names such as Address/ValidateService, so the plain
// tests called ValidateService form a suite of their own.
class ValidateService : public testing::TestWithParam<ServiceCase> {};

// An empty `refusal` selects the passing branch. The ASSERT there stops the test before `check`
// could dereference a result that holds an error, and prints the unexpected sentence.
TEST_P(ValidateService, NormalisesOrRefuses)
{
    const auto& c = GetParam();
    Service s = base_service();
    c.set(s);
    auto result = validate_service(std::move(s));
    if (c.refusal.empty()) {
        ASSERT_TRUE(result) << result.error();
        c.check(*result);
    } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.refusal);
    }
}

// Starts with the closing quotation mark: an expected sentence is the opening mark, the echoed
// entry and this tail.
const std::string HOST_MESSAGE_TAIL = "\u201d isn\u2019t a host name. Use one like mail.example.com, with no https://, "
                                      "port, path or *";

// The names differ by their number, so removing repeats can't shrink the list and the host limit
// sees exactly n entries.
std::vector<std::string> hosts(int n)
{
    std::vector<std::string> list;
    for (int i = 0; i < n; ++i)
        list.push_back(fmt::format("h{}.example.com", i));
    return list;
}

// The first case has spaces around the address, upper case in the host and no path, and all three
// are put right. The long address is 20 + 8200 bytes.
INSTANTIATE_TEST_SUITE_P(Address, ValidateService, testing::Values(
    ServiceCase{"bare host gets its path", [](Service& s) { s.url = " https://Mail.Example.com "; }, "",
                [](const Service& s) { EXPECT_EQ(s.url, "https://mail.example.com/"); }},
    ServiceCase{"no scheme", [](Service& s) { s.url = "mail.example.com"; },
                "Enter a full URL, like https://mail.example.com"},
    ServiceCase{"ftp", [](Service& s) { s.url = "ftp://example.com"; }, "Only http(s) URLs are supported"},
    ServiceCase{"too long", [](Service& s) { s.url = "https://example.com/" + std::string(8200, 'a'); },
                "That URL is too long"}));

// Limits are tested on both sides: 512 bytes of user agent pass and 513 don't, 65,536 bytes of CSS
// pass and 65,537 don't. A too long name is treated differently, since it is cut from 100
// characters to 80 and accepted. The name of controls holds two control characters and a
// zero-width space, so nothing visible is left and it counts as empty.
INSTANTIATE_TEST_SUITE_P(Texts, ValidateService, testing::Values(
    ServiceCase{"user agent of 512 bytes", [](Service& s) { s.user_agent = std::string(512, 'a'); }, ""},
    ServiceCase{"user agent of 513 bytes", [](Service& s) { s.user_agent = std::string(513, 'a'); },
                std::string(USER_AGENT_REFUSED)},
    ServiceCase{"user agent with a tab", [](Service& s) { s.user_agent = "Mozilla\t5.0"; },
                std::string(USER_AGENT_REFUSED)},
    ServiceCase{"user agent with an umlaut", [](Service& s) { s.user_agent = "M\xC3\xBC"; },
                std::string(USER_AGENT_REFUSED)},
    ServiceCase{"unread selector trimmed", [](Service& s) { s.unread_selector = "  .badge  "; }, "",
                [](const Service& s) { EXPECT_EQ(s.unread_selector, ".badge"); }},
    ServiceCase{"blank unread selector", [](Service& s) { s.unread_selector = " \n "; }, "",
                [](const Service& s) { EXPECT_FALSE(s.unread_selector); }},
    ServiceCase{"unread selector with a comment", [](Service& s) { s.unread_selector = ".a /* b */"; },
                std::string(UNREAD_SELECTOR_REFUSED)},
    ServiceCase{"unread selector of two lines", [](Service& s) { s.unread_selector = ".a\n.b"; },
                std::string(UNREAD_SELECTOR_REFUSED)},
    ServiceCase{"unread selector of 201 bytes", [](Service& s) { s.unread_selector = std::string(201, 'a'); },
                std::string(UNREAD_SELECTOR_REFUSED)},
    ServiceCase{"css of 64 KB", [](Service& s) { s.css = std::string(65'536, 'a'); }, "",
                [](const Service& s) { EXPECT_EQ(s.css->size(), 65'536u); }},
    ServiceCase{"css of 64 KB and a byte", [](Service& s) { s.css = std::string(65'537, 'a'); },
                std::string(CSS_TOO_LONG)},
    ServiceCase{"css of spaces", [](Service& s) { s.css = std::string(70'000, ' '); }, "",
                [](const Service& s) { EXPECT_FALSE(s.css); }},
    ServiceCase{"script of 64 KB and a byte", [](Service& s) { s.script = std::string(65'537, 'a'); },
                std::string(SCRIPT_TOO_LONG)},
    ServiceCase{"no script turns its switches off",
                [](Service& s) {
                    // Two spaces rather than no script, so the case also shows that the switches
                    // are looked at after a blank script has been cleared.
                    s.script = "  ";
                    s.script_off = true;
                    s.script_own_site = true;
                },
                "",
                [](const Service& s) {
                    EXPECT_FALSE(s.script);
                    EXPECT_FALSE(s.script_off);
                    EXPECT_FALSE(s.script_own_site);
                }},
    ServiceCase{"a script keeps its switches",
                [](Service& s) {
                    // The counterpart of the case above: clearing must depend on the missing
                    // script and not happen every time.
                    s.script = "run()";
                    s.script_off = true;
                },
                "", [](const Service& s) { EXPECT_TRUE(s.script_off); }},
    ServiceCase{"name of spaces", [](Service& s) { s.name = "   "; }, std::string(NAME_EMPTY)},
    ServiceCase{"name of controls", [](Service& s) { s.name = "\x01\x02\xE2\x80\x8B"; }, std::string(NAME_EMPTY)},
    ServiceCase{"name of 100 characters", [](Service& s) { s.name = std::string(100, 'n'); }, "",
                [](const Service& s) { EXPECT_EQ(s.name, std::string(80, 'n')); }}));

// Values that are dropped or tidied without refusing the service. The bad icon is a web address
// where a data:image/ prefix is needed, and the bad brand colour #fff has four characters instead
// of seven. The language en-US uses a hyphen where the rule wants an underscore, so the whole tag
// is read as a language of five letters, and the list ends up empty and then absent.
INSTANTIATE_TEST_SUITE_P(QuietCorrections, ValidateService, testing::Values(
    ServiceCase{"bad icon", [](Service& s) { s.icon = "https://example.com/icon.png"; }, "",
                [](const Service& s) { EXPECT_FALSE(s.icon); }},
    ServiceCase{"good icon", [](Service& s) { s.icon = "data:image/png;base64,AA"; }, "",
                [](const Service& s) { EXPECT_TRUE(s.icon); }},
    ServiceCase{"bad brand becomes null", [](Service& s) { s.brand = std::optional<Brand>(Brand{"#fff", "M0 0"}); }, "",
                [](const Service& s) {
                    // Both levels are checked: the field is still given, but its value is null.
                    ASSERT_TRUE(s.brand.has_value());
                    EXPECT_FALSE(*s.brand);
                }},
    ServiceCase{"good brand", [](Service& s) { s.brand = std::optional<Brand>(Brand{"#FFFFFF", "M0 0h24v24H0z"}); },
                "", [](const Service& s) { EXPECT_TRUE(s.brand && *s.brand); }},
    ServiceCase{"tile label and colour",
                [](Service& s) {
                    // A zero-width space between two spaces: the label isn't an empty string, yet
                    // it shows nothing.
                    s.tile_label = " \xE2\x80\x8B ";
                    s.tile_color = "#12";
                },
                "",
                [](const Service& s) {
                    EXPECT_FALSE(s.tile_label);
                    EXPECT_FALSE(s.tile_color);
                }},
    ServiceCase{"spelling languages", [](Service& s) { s.spell_languages = std::vector<std::string>{"en-US"}; }, "",
                [](const Service& s) { EXPECT_FALSE(s.spell_languages); }},
    ServiceCase{"repeated workspaces and an empty key",
                [](Service& s) {
                    // The repeat is not next to its first occurrence, and the expected list shows
                    // that first occurrences keep their order.
                    s.workspace_ids = {"w1", "w2", "w1"};
                    s.key = "";
                },
                "",
                [](const Service& s) {
                    EXPECT_EQ(s.workspace_ids, (std::vector<std::string>{"w1", "w2"}));
                    EXPECT_FALSE(s.key);
                }}));

// Passing cases compare normal forms: "Docs.Example.COM." loses its capitals and final dot and
// then equals the third entry. Refused cases check the echo, which is the trimmed entry as typed,
// not its normal form. The entry of 70 letters is refused for its slash, but the message shows
// only the first 60 characters. U+2477 is a compatibility character for "(4)", whose parentheses
// don't belong in a host name. The last entry loses its direction override and escape character,
// leaving "ab/[2J".
INSTANTIATE_TEST_SUITE_P(OpenHosts, ValidateService, testing::Values(
    ServiceCase{"blank, upper case with a dot, and the same again",
                [](Service& s) { s.open_hosts = {"  ", "Docs.Example.COM.", "docs.example.com"}; }, "",
                [](const Service& s) { EXPECT_EQ(s.open_hosts, std::vector<std::string>{"docs.example.com"}); }},
    ServiceCase{"ten hosts", [](Service& s) { s.open_hosts = hosts(10); }, "",
                [](const Service& s) { EXPECT_EQ(s.open_hosts.size(), 10u); }},
    ServiceCase{"eleven hosts", [](Service& s) { s.open_hosts = hosts(11); }, "At most 10 hosts"},
    ServiceCase{"a port", [](Service& s) { s.open_hosts = {"example.com:8080"}; },
                "\u201c" "example.com:8080" + HOST_MESSAGE_TAIL},
    ServiceCase{"a path", [](Service& s) { s.open_hosts = {" example.com/a "}; },
                "\u201c" "example.com/a" + HOST_MESSAGE_TAIL},
    ServiceCase{"a scheme", [](Service& s) { s.open_hosts = {"https://example.com"}; },
                "\u201c" "https://example.com" + HOST_MESSAGE_TAIL},
    ServiceCase{"a star", [](Service& s) { s.open_hosts = {"*.example.com"}; },
                "\u201c*.example.com" + HOST_MESSAGE_TAIL},
    ServiceCase{"an address beside a named host", [](Service& s) { s.open_hosts = {"10.0.0.2"}; },
                "\u201c" "10.0.0.2" + HOST_MESSAGE_TAIL},
    ServiceCase{"an address beside an address",
                [](Service& s) {
                    s.url = "http://10.0.0.1:8080";
                    s.open_hosts = {"10.0.0.2"};
                },
                "", [](const Service& s) { EXPECT_EQ(s.open_hosts, std::vector<std::string>{"10.0.0.2"}); }},
    ServiceCase{"a long entry is cut in the message", [](Service& s) { s.open_hosts = {std::string(70, 'x') + "/"}; },
                "\u201c" + std::string(60, 'x') + HOST_MESSAGE_TAIL},
    ServiceCase{"an entry whose normal form the next load would drop",
                [](Service& s) { s.open_hosts = {"docs.example.com", " \u2477.four "}; },
                "\u201c\u2477.four" + HOST_MESSAGE_TAIL},
    ServiceCase{"an entry that grows past the length limit as punycode",
                [](Service& s) {
                    s.open_hosts = {std::string(55, 'a') + "\u00FC." + std::string(63, 'a') + "." + std::string(63, 'a')
                                    + "." + std::string(62, 'a')};
                },
                "\u201c" + std::string(55, 'a') + "\u00FC." + std::string(3, 'a') + HOST_MESSAGE_TAIL},
    ServiceCase{"a hostile entry is shown without its controls",
                [](Service& s) { s.open_hosts = {"a\xE2\x80\xAE" "b/\x1b[2J"}; },
                "\u201c" "ab/[2J" + HOST_MESSAGE_TAIL}));

// The open hosts a service is stored with come back from the next load unchanged and without a note.
TEST(ValidateService, StoredOpenHostsSurviveTheNextLoad)
{
    Service s = base_service();
    // Entries that normalising changes in different ways: case and final dot, non-ASCII letters,
    // compatibility characters, full-width letters. The last is one letter shorter than the
    // refused entry above, so its ASCII form has exactly 253 characters.
    s.open_hosts = {"Docs.Example.COM.", "\u00FCb--c.example", "\u1E9E.com", "\u2460.example", "\u2167.example",
                    "\uFF45\uFF58.example",
                    std::string(55, 'a') + "\u00FC." + std::string(63, 'a') + "." + std::string(63, 'a') + "."
                        + std::string(61, 'a')};
    auto stored = validate_service(s);
    ASSERT_TRUE(stored) << stored.error();
    // All seven must still be there; otherwise the comparison after the repair would cover fewer
    // spellings than listed.
    ASSERT_EQ(stored->open_hosts.size(), 7u);

    AppState state;
    state.services = {*stored};
    // The repair changes `state` in place while its notes are captured, so both the silence and
    // the hosts can be checked afterwards.
    const auto notes = testing_notes::notes_of([&] { repair_state(state, 1'760'000'000'000); });
    EXPECT_EQ(notes, std::vector<std::string>{});
    EXPECT_EQ(state.services.at(0).open_hosts, stored->open_hosts);
}

// A partly bad list is shortened and noted, but the service still passes.
TEST(ValidateService, SpellingRepairIsNoted)
{
    Service s = base_service();
    s.spell_languages = std::vector<std::string>{"en_US", "en_US", "de"};
    // Declared outside because the captured body returns nothing; the lambda hands the record out
    // through it.
    std::optional<Service> result;
    // Validation has to run inside the body, as only notes written during the call are captured.
    // Three tags go in and two are kept, and that difference in count triggers the note.
    const auto notes = testing_notes::notes_of([&] { result = validate_service(s).value(); });
    EXPECT_EQ(result->spell_languages, (std::vector<std::string>{"en_US", "de"}));
    EXPECT_EQ(notes, std::vector<std::string>{"dropped bad or repeated spelling languages"});
}

// Covers the cleaned name, the strict colour form and the optional label in one table, then the
// cut of a long name.
TEST(ValidateWorkspace, NameColourAndLabel)
{
    struct Case {
        const char* name;
        const char* color;
        std::optional<std::string> label;
        std::string want; // the cleaned name, or the refusal
        // Absent unless a case says otherwise, which is also what a label of one zero-width space
        // must become.
        std::optional<std::string> want_label = std::nullopt;
    };
    // The refused colours fail in different ways: one character too many, no leading #, and a g
    // that isn't a hex digit. The label of 40 letters is cut to 32.
    const Case cases[] = {
        {"Work", "#ABCDEF", std::nullopt, "Work"},
        {"  Work  ", "#abcdef", " W ", "Work", "W"},
        {"Work", "#abcdef", "\xE2\x80\x8B", "Work"},
        {"Work", "#abcdef", std::string(40, 'l'), "Work", std::string(32, 'l')},
        {"   ", "#abcdef", std::nullopt, std::string(NAME_EMPTY)},
        {"Work", "#abcdef0", std::nullopt, std::string(COLOUR_REFUSED)},
        {"Work", "abcdef", std::nullopt, std::string(COLOUR_REFUSED)},
        {"Work", "#abcdeg", std::nullopt, std::string(COLOUR_REFUSED)},
    };
    for (const auto& c : cases) {
        Workspace w;
        w.id = "w1";
        w.name = c.name;
        w.color = c.color;
        w.label = c.label;
        auto result = validate_workspace(w);
        // No flag says which outcome is due. A case that passes by mistake still fails here,
        // because its name is then compared with a refusal sentence, and a wrong refusal is
        // compared with a name.
        if (result) {
            EXPECT_EQ(result->name, c.want) << c.name << " " << c.color;
            EXPECT_EQ(result->label, c.want_label) << c.name << " " << c.color;
        } else {
            EXPECT_EQ(result.error(), c.want) << c.name << " " << c.color;
        }
    }
    // Workspace names are cut at 40 characters, half of what a service name may have.
    Workspace long_name;
    long_name.name = std::string(50, 'w');
    long_name.color = "#000000";
    EXPECT_EQ(validate_workspace(long_name)->name, std::string(40, 'w'));
}

} // namespace
} // namespace ombrix
