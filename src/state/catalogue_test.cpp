/*
 * Checks the recipe catalogue built into the program together with the readers and lookups over
 * it. The data tests parse the built-in text once with the JSON library and hold its ids, shapes
 * and counts against values written out here, so an edit to the catalogue often needs a matching
 * edit in these tests. The lookup tests compare the shared lookups with expected values and with
 * that same separate parse, while the reader tests feed in small replacement texts. A small reader
 * of SVG path syntax, which has a test of its own, decides whether a recipe's icon counts as path
 * data. The tests share only read-only data, so their order does not matter.
 */
#include "state/catalogue.h"

#include "base/url.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace ombrix {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Parsed on the first call and kept until the program ends. The pointers and references that
// with_key and recipe hand out point into this one value, so it must stay static and unmodified.
const json& catalogue() {
    static const json parsed = json::parse(catalogue_text());
    return parsed;
}

// Collects in catalogue order. A key that is present with the value null counts as present, so
// callers still have to check the type of what they get.
std::vector<const json*> with_key(const char* key) {
    std::vector<const json*> out;
    // The loop variable has to be a reference: the addresses stored below must be those of the
    // records in the static catalogue, not of a copy that ends with each pass.
    for (const auto& r : catalogue())
        if (r.contains(key)) out.push_back(&r);
    return out;
}

// Returns a set, so callers compare ids without regard to catalogue order. Each record must have
// an `id`, because operator[] on a const object requires the key to exist.
std::set<std::string> ids_of(const std::vector<const json*>& records) {
    std::set<std::string> out;
    for (const auto* r : records) out.insert((*r)["id"].get<std::string>());
    return out;
}

// Scans from the front and returns the first match. An unknown id throws, which makes the calling
// test fail instead of going on with an empty record.
const json& recipe(std::string_view id) {
    for (const auto& r : catalogue())
        if (r["id"] == id) return r;
    throw std::out_of_range(std::string(id));
}

// Splits at spaces and drops empty pieces, so doubled or trailing spaces do no harm: "a  b " gives
// "a" and "b".
std::vector<std::string> split_ids(std::string_view list) {
    std::vector<std::string> out;
    std::string current;
    for (char c : list) {
        if (c == ' ') {
            if (!current.empty()) out.push_back(std::move(current));
            // Needed even after the move above, since a moved-from string has no guaranteed
            // content.
            current.clear();
        } else {
            current += c;
        }
    }
    // The last id has no space after it, so the loop has not stored it yet.
    if (!current.empty()) out.push_back(current);
    return out;
}

// Counts the bytes that do not continue a UTF-8 sequence, which are those not of the form
// 10xxxxxx. For "é", bytes C3 A9, C3 & C0 is C0 and counts, while A9 & C0 is 80 and does not,
// giving 1. The text must be valid UTF-8 for the result to mean characters.
std::size_t code_points(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// ---- SVG path data (the grammar of the SVG path "d" attribute) ----

class PathDataReader {
public:
    // Keeps only a view, so the text must outlive the reader.
    explicit PathDataReader(std::string_view text) : m_text(text) {}

    // Walks the text once from the front, one command letter at a time, each followed by its
    // parameters. It moves m_pos and does not reset it, so a reader answers for one call only:
    // after a success, a second call would start at the end and return false.
    bool valid() {
        skip_space();
        // Blank text stops here, which also makes the peek() below legal.
        if (at_end()) return false;
        if (peek() != 'M' && peek() != 'm') return false;
        while (!at_end()) {
            char command = m_text[m_pos++];
            int params = parameter_count(command);
            // This also catches a number where a command is due: in "M0 0Z5" the 5 is taken as a
            // command letter and has no parameter count.
            if (params < 0) return false;
            skip_space();
            // A closing command takes nothing, so whatever follows must be another command or the
            // end.
            if (params == 0) continue;
            // A command takes one or more parameter groups; a new letter ends them.
            do {
                // The body runs before the loop condition is tested, so a command with no
                // parameters, as in "M0 0 L", fails in read_number. For "M0 0 1 1" the same M
                // takes two groups of two. A group cut short, such as "M0", fails at its missing
                // number.
                for (int i = 0; i < params; ++i) {
                    // In an arc the fourth and fifth parameters are flags of exactly one
                    // character. In "A10 10 0 0120 0" the piece "0120" therefore reads as flag 0,
                    // flag 1 and the number 20; read as a plain number it would swallow both flags
                    // and leave the group short.
                    bool flag = (command == 'A' || command == 'a') && (i == 3 || i == 4);
                    if (!(flag ? read_flag() : read_number())) return false;
                    // The separator is optional because numbers can end by themselves:
                    // "1.5-.5.5.5" reads as 1.5, -.5, .5 and .5.
                    skip_comma_space();
                }
            } while (!at_end() && !std::isalpha(static_cast<unsigned char>(peek())));
        }
        return true;
    }

private:
    // Gives the size of one parameter group. Zero is a valid answer for the closing command, so an
    // unknown letter needs the separate value -1.
    static int parameter_count(char command) {
        switch (command) {
        case 'Z': case 'z': return 0;
        case 'H': case 'h': case 'V': case 'v': return 1;
        case 'M': case 'm': case 'L': case 'l': case 'T': case 't': return 2;
        case 'S': case 's': case 'Q': case 'q': return 4;
        case 'C': case 'c': return 6;
        case 'A': case 'a': return 7;
        default: return -1;
        }
    }
    bool at_end() const { return m_pos >= m_text.size(); }
    // Must not be called at the end of the text; the callers test at_end() first.
    char peek() const { return m_text[m_pos]; }
    // Answers false at the end of the text, so digit loops need no check of their own. The cast
    // matters because std::isdigit is undefined for negative char values.
    bool digit() const { return !at_end() && std::isdigit(static_cast<unsigned char>(peek())); }
    void skip_space() {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r' || peek() == '\f'))
            ++m_pos;
    }
    // Takes at most one comma. In "1,,2" the second comma is left for read_number, which refuses
    // it.
    void skip_comma_space() {
        skip_space();
        if (!at_end() && peek() == ',') {
            ++m_pos;
            skip_space();
        }
    }
    bool read_flag() {
        if (at_end() || (peek() != '0' && peek() != '1')) return false;
        ++m_pos;
        return true;
    }
    // Reads an optional sign, digits, an optional fraction and an optional exponent, taking as
    // much as fits. Digits on one side of the point are enough, so ".5" passes, while "." and "-"
    // fail. A failure leaves m_pos where it stopped, which is fine because valid() gives up at
    // once.
    bool read_number() {
        if (!at_end() && (peek() == '+' || peek() == '-')) ++m_pos;
        bool whole = digit();
        while (digit()) ++m_pos;
        bool fraction = false;
        // A number takes one point only. In ".5.5" the second point ends the first number and
        // begins the next.
        if (!at_end() && peek() == '.') {
            ++m_pos;
            fraction = digit();
            while (digit()) ++m_pos;
        }
        if (!whole && !fraction) return false;
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            // Remembers the place of the letter. If no digit follows, the position goes back to
            // it, so valid() sees the letter as the next command and refuses it as unknown.
            std::size_t mark = m_pos++;
            if (!at_end() && (peek() == '+' || peek() == '-')) ++m_pos;
            if (!digit()) {
                m_pos = mark; // not an exponent after all
                return true;
            }
            while (digit()) ++m_pos;
        }
        return true;
    }

    std::string_view m_text;
    // Index of the next unread character. It only moves forward, apart from the step back in
    // read_number.
    std::size_t m_pos = 0;
};

// Makes a new reader for each text, as valid() can be used only once per reader.
bool is_path_data(std::string_view text) { return PathDataReader(text).valid(); }

// The valid rows cover the compact spellings: repeated groups, numbers without separators, joined
// arc flags and exponents. The others each break one rule, so a failing row, printed with its
// text, points at the rule.
TEST(SvgPathDataReader, TellsPathDataFromOtherText) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"M0 0L24 24Z", true},
        {"m1.5-.5.5.5h2v-3z", true},
        {"M0,0 C1,1 2,2 3,3 4,4 5,5 6,6", true},
        {"M2 2a10 10 0 1 0 20 0A10 10 0 0120 0z", true}, // flags written without separators
        {"M1e2 1E-2l.5.5", true},
        {"", false},
        {"L0 0", false},          // must begin with a move
        {"M0", false},            // missing coordinate
        {"M0 0 L1", false},
        {"M0 0 X1 1", false},     // unknown command
        {"M0 0 C1 1 2 2 3", false},
        {"M0 0 a1 1 0 2 0 3 3", false}, // an arc flag is 0 or 1
        {"M0 0 L1 1 .", false},
        {"M0 0 L1 -", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_path_data(c.text), c.valid) << c.text;
}

// ---- The built-in data ----

TEST(CatalogueData, HoldsTheRecipesOfEachCategoryInOrder) {
    // Both the order of the categories and the order of the ids within them are part of the
    // expectation. A recipe added to the catalogue has to be added here at the same position.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"productivity",
         "notion googlecalendar googledrive linear trello todoist asana figma googledocs googlesheets googlekeep "
         "microsoft365 onedrive dropbox clickup monday airtable miro canva googlemeet evernote basecamp bitwarden "
         "1password deepl grammarly protoncalendar notioncalendar onenote googlemaps googlecontacts jitsi ticktick "
         "msplanner feedly inoreader simplenote standardnotes excalidraw drawio box protondrive protonpass lastpass "
         "googleclassroom googletranslate dialpad ringcentral microsofttodo zendesk freshdesk front hubspot "
         "googlegroups toggl wrike smartsheet harvest nextcloud homeassistant googleslides clockify workflowy "
         "superlist whimsical penpot helpscout teamleader pushbullet moodle miniflux freshrss odoo microsoftloop "
         "habitica pushover affine anydo monarchmoney memos paperlessngx podio hackmd trilium taiga slite ntfy "
         "gotify keepervault infomaniakkdrive infomaniakcalendar zammad feedbin newsblur upwork fiverr "
         "icloudreminders superproductivity reclaim bring pomodorotracker noisli wallabag udemy paymo productive "
         "zohoprojects folo canvas teamwork awork nextclouddeck nextcloudcalendar nextcloudtasks nextcloudnews "
         "navidrome monicahq traccar ttrss"},
        {"chat",
         "whatsapp slack discord telegram messenger teams teamspersonal pumble googlechat element mattermost zulip "
         "lark rocketchat googlemessages zoom snapchat intercom webex threema wire chatwoot cliq dingtalk chatwork "
         "zalo groupme nextcloudtalk wechat googlevoice twist irccloud tawk whereby cinny fluffychat stoat "
         "thelounge kiwiirc synologychat bigbluebutton gather steamchat stackoverflowchat voxer airdroid "
         "bluebubbles tchap lineworks goto bip bale eitaa rubika fluxer"},
        {"social",
         "x linkedin bluesky mastodon instagram reddit facebook threads youtube twitch pinterest tiktok youtubemusic "
         "medium spotify googlenews buffer hackernews producthunt pocketcasts strava discourse vk tinder patreon "
         "tidal deezer soundcloud applemusic vivaengage lemmy phanpy pixelfed misskey goodreads meetup odysee "
         "deckblue primal trakt quora mewe flipboard nextdoor xing kofi cara metabusinesssuite"},
        {"dev",
         "github jira confluence gitlab bitbucket stackoverflow replit postman netlify dockerhub gitea aws "
         "azuredevops devdocs regex101 ittools devto dailydev stackexchange portainer wakatime zeplin youtrack "
         "azureportal jsoncrack pastebin crowdin localazy bugzilla sonarqube"},
        {"mail",
         "gmail outlook protonmail icloudmail yahoomail fastmail tuta hey zohomail notionmail yandexmail mailboxorg "
         "simplelogin thundermail spikenow mailfence posteo roundcube sogo zimbra missive superhuman infomaniakmail "
         "purelymail riseup amazonworkmail addy"},
        {"ai", "chatgpt claude gemini perplexity copilot deepseek mistral grok huggingchat poe openwebui lobechat duckai "
               "chatllm deepai"},
    };
    // Flattens the table into two parallel lists, so that entry i of each describes the recipe at
    // position i of the catalogue.
    std::vector<std::string> expected_ids;
    std::vector<std::string> expected_categories;
    for (const auto& [category, ids] : expected) {
        for (auto& id : split_ids(ids)) {
            expected_ids.push_back(id);
            expected_categories.push_back(category);
        }
    }
    // Checks the table above before it is used. Adjacent string literals are joined as they stand,
    // so a missing space at the end of a line would fuse two ids into one and lower this count.
    ASSERT_EQ(expected_ids.size(), 294u);

    std::vector<std::string> ids;
    std::vector<std::string> categories;
    for (const auto& r : catalogue()) {
        ids.push_back(r.at("id").get<std::string>());
        categories.push_back(r.at("category").get<std::string>());
    }
    // Comparing lists rather than sets makes a moved recipe fail as well as a missing one.
    EXPECT_EQ(ids, expected_ids);
    EXPECT_EQ(categories, expected_categories);
    // The set collapses repeated ids, so a size of 294 shows that each id occurs once.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 294u);
}

// The trace names the recipe in every failure. An ASSERT leaves the whole test, so the recipes
// after the failing one are not examined in that run.
TEST(CatalogueData, EveryRecipeIsWellFormed) {
    for (const auto& r : catalogue()) {
        const std::string id = r.at("id").get<std::string>();
        SCOPED_TRACE(id);
        // Needed beside the character check, because std::all_of is true for an empty string.
        EXPECT_FALSE(id.empty());
        EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        }));

        const std::string name = r.at("name").get<std::string>();
        EXPECT_FALSE(name.empty());
        // Limits the characters of the name, not its bytes, so accented or non-Latin names are not
        // cut shorter than others.
        EXPECT_LE(code_points(name), 22u);

        auto url = parse_url(r.at("url").get<std::string>());
        // Has to be fatal, since the lines below read through the optional.
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->scheme, "https");
        EXPECT_TRUE(url->has_host() && url->host_text().find('.') != std::string::npos);
        EXPECT_FALSE(url->has_credentials());
        EXPECT_FALSE(url->port.has_value());

        const std::string color = r.at("color").get<std::string>();
        // Also fatal: it guarantees that color[0] and begin() + 1 exist. The accepted form is like
        // "#1A2B3C"; lower-case digits are refused.
        ASSERT_EQ(color.size(), 7u);
        EXPECT_EQ(color[0], '#');
        EXPECT_TRUE(std::all_of(color.begin() + 1, color.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        })) << color;

        // Either a brand mark or a logo of our own, never both and never neither.
        const json& icon = r.at("icon");
        if (r.contains("logo")) {
            // The key `icon` is required even when there is a logo, as at() throws for a missing
            // key. It must then be present and null.
            EXPECT_TRUE(icon.is_null());
        } else {
            ASSERT_TRUE(icon.is_string());
            EXPECT_TRUE(is_path_data(icon.get<std::string>()));
        }
    }
}

TEST(CatalogueData, LogosAreAmongTheResources) {
    // The directory comes from a macro set at build time, so this test reads the resource files on
    // disk and not data built into the program.
    const std::filesystem::path logos = std::filesystem::path(OMBRIX_RESOURCES_DIR) / "logos";
    int svg = 0;
    int png = 0;
    for (const auto* r : with_key("logo")) {
        const std::string id = (*r)["id"].get<std::string>();
        const std::string file = (*r)["logo"].get<std::string>();
        SCOPED_TRACE(id);
        // A logo file must carry the recipe's own id, with one of two endings. Any other name is
        // reported and adds to neither count.
        if (file == id + ".svg") ++svg;
        else if (file == id + ".png") ++png;
        else ADD_FAILURE() << "logo " << file;
        EXPECT_TRUE(std::filesystem::is_regular_file(logos / file)) << file;
    }
    // The two counts together mean 129 recipes with a logo, which leaves 294 - 129 = 165 with an
    // icon path. Adding or converting a logo changes these numbers.
    EXPECT_EQ(svg, 68);
    EXPECT_EQ(png, 61);

    const auto filling = with_key("logoFill");
    EXPECT_EQ(filling.size(), 67u);
    for (const auto* r : filling) {
        SCOPED_TRACE((*r)["id"].get<std::string>());
        EXPECT_TRUE(r->contains("logo"));
        const json& fill = (*r)["logoFill"];
        // The value is either true or a number from 1.02 to 1.4. A false fails, so a recipe
        // without the setting has to leave the key out.
        if (fill.is_boolean()) {
            EXPECT_TRUE(fill.get<bool>());
        } else {
            ASSERT_TRUE(fill.is_number());
            EXPECT_GE(fill.get<double>(), 1.02);
            EXPECT_LE(fill.get<double>(), 1.4);
        }
    }
}

TEST(CatalogueData, AddressTemplatesHaveOnePlaceholderForTheOrganisation) {
    const auto templated = with_key("urlTemplate");
    // Fourteen recipes. The number of template hosts expected further down, 12, follows from this
    // list.
    EXPECT_EQ(ids_of(templated),
              (std::set<std::string>{"lark", "jira", "confluence", "zendesk", "freshdesk", "harvest", "odoo",
                                     "azuredevops", "amazonworkmail", "slite", "youtrack", "canvas", "teamwork",
                                     "awork"}));
    for (const auto* r : templated) {
        const std::string id = (*r)["id"].get<std::string>();
        const std::string tmpl = (*r)["urlTemplate"].get<std::string>();
        SCOPED_TRACE(id);
        ASSERT_TRUE(tmpl.starts_with("https://"));
        const auto at = tmpl.find("{}");
        ASSERT_NE(at, std::string::npos);
        // The search resumes just past the first placeholder, so a second one anywhere later is
        // found.
        EXPECT_EQ(tmpl.find("{}", at + 2), std::string::npos);
        if (id == "azuredevops") {
            EXPECT_EQ(tmpl.substr(0, at), "https://dev.azure.com/"); // a path segment
        } else {
            // Everywhere else the placeholder must be the entire first label: it stands directly
            // after the scheme and a dot follows it. This is the form from which the template host
            // lookup takes its hosts.
            EXPECT_EQ(at, std::string("https://").size());
            EXPECT_EQ(tmpl[at + 2], '.');
        }
        ASSERT_TRUE(r->contains("urlHint") && r->contains("urlExample"));
        // The example is the template filled in with some organisation's name.
        const std::string example = (*r)["urlExample"].get<std::string>();
        const std::string after = tmpl.substr(at + 2);
        ASSERT_TRUE(example.starts_with(tmpl.substr(0, at)) && example.ends_with(after)) << example;
        // Subtracting the two characters of "{}" gives the length of the fixed text. An example
        // must be longer than that, otherwise the organisation's name would be empty or the
        // beginning and end would overlap.
        EXPECT_GT(example.size(), tmpl.size() - 2);
    }
}

TEST(CatalogueData, HintsAndExamples) {
    const auto hinted = with_key("urlHint");
    EXPECT_EQ(hinted.size(), 51u);
    int ending_with_address = 0;
    for (const auto* r : hinted) {
        const std::string hint = (*r)["urlHint"].get<std::string>();
        EXPECT_TRUE(hint.starts_with("Your")) << hint;
        // Only the last word of a hint is tried as an address. Hints without a space, or whose
        // last word does not parse, are allowed and simply not counted.
        const auto last_space = hint.rfind(' ');
        if (last_space != std::string::npos && parse_url(hint.substr(last_space + 1)).has_value()) ++ending_with_address;
    }
    EXPECT_EQ(ending_with_address, 25);

    const auto examples = with_key("urlExample");
    EXPECT_EQ(examples.size(), 25u);
    for (const auto* r : examples) {
        SCOPED_TRACE((*r)["id"].get<std::string>());
        ASSERT_TRUE(r->contains("urlHint"));
        const std::string example = (*r)["urlExample"].get<std::string>();
        auto url = parse_url(example);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->scheme, "https");
        // The hint must end with the very same text as the example, so the two have to be edited
        // together.
        EXPECT_TRUE((*r)["urlHint"].get<std::string>().ends_with(example));
    }
}

TEST(CatalogueData, UnreadSelectorsAreTheKnownOnes) {
    const std::map<std::string, std::string> expected = {
        {"slack", ".p-channel_sidebar__channel--unread:not(.p-channel_sidebar__channel--muted) .p-channel_sidebar__badge"},
        {"discord", R"([class*="lowerBadge_"] [class*="numberBadge_"])"},
        {"telegram", ".chat-list .ListItem .ChatBadge.unread:not(.muted)"},
        {"teams", ".fui-Badge:not(:empty), .activity-badge.dot-activity-badge .activity-badge"},
        {"googlechat", R"([data-shortcut-type="1"][aria-label*="unread"])"},
        {"outlook", "span[title*='Inbox'] + div > span:not(:empty)"},
        {"linkedin", R"(.nav-item--messaging .nav-item__badge-count, a[href*="/messaging/"] .notification-badge__count)"},
    };
    std::map<std::string, std::string> found;
    for (const auto* r : with_key("unread")) found[(*r)["id"].get<std::string>()] = (*r)["unread"].get<std::string>();
    // Comparing whole maps catches an added or dropped selector as well as a changed one.
    EXPECT_EQ(found, expected);
}

TEST(CatalogueData, LinkHostsHaveTheirShapes) {
    // Reduces a host list to a string of one sign per entry. Each entry must form a valid address
    // once a leading "*." is removed, and may hold no further star.
    auto shape = [](const json& hosts) {
        std::string out; // "*" for a wildcard entry, "h" for a plain host, in list order
        for (const auto& h : hosts) {
            const std::string text = h.get<std::string>();
            const bool wild = text.starts_with("*.");
            const std::string domain = wild ? text.substr(2) : text;
            EXPECT_TRUE(parse_url("https://" + domain + "/").has_value()) << text;
            EXPECT_EQ(domain.find('*'), std::string::npos) << text;
            out += wild ? '*' : 'h';
        }
        // Sorting makes the result independent of the order of the list. The star sorts before the
        // letter, so one wildcard and one plain host give "*h" either way round.
        std::sort(out.begin(), out.end());
        return out;
    };
    std::map<std::string, std::string> shapes;
    for (const auto* r : with_key("linkHosts")) shapes[(*r)["id"].get<std::string>()] = shape((*r)["linkHosts"]);
    EXPECT_EQ(shapes, (std::map<std::string, std::string>{
                          {"slack", "*"}, {"discord", "hhhh"}, {"teamspersonal", "h"}, {"notion", "hh"}, {"zoom", "*h"}}));
}

TEST(CatalogueData, CallsAndParents) {
    const auto calls = with_key("calls");
    EXPECT_EQ(calls.size(), 18u);
    // The key may only be present with the value true; a recipe without calls leaves it out.
    for (const auto* r : calls) EXPECT_EQ((*r)["calls"], json(true)) << (*r)["id"];

    EXPECT_EQ(ids_of(with_key("parent")), (std::set<std::string>{"notioncalendar", "notionmail"}));
    EXPECT_EQ(recipe("notioncalendar")["parent"], "notion");
    EXPECT_EQ(recipe("notionmail")["parent"], "notion");
}

// ---- Lookups over the built-in catalogue ----

TEST(CatalogueLookups, LinkHostsByRecipe) {
    const auto* discord = catalogue_link_hosts("discord");
    ASSERT_NE(discord, nullptr);
    // Four entries, matching the shape "hhhh" expected for the same recipe above.
    EXPECT_EQ(discord->size(), 4u);
    const auto* slack = catalogue_link_hosts("slack");
    ASSERT_NE(slack, nullptr);
    EXPECT_THAT(*slack, ElementsAre("*.slack.com"));
    // A known recipe without link hosts and an unknown id give the same null result, so callers
    // cannot tell them apart by it.
    EXPECT_EQ(catalogue_link_hosts("gmail"), nullptr);
    EXPECT_EQ(catalogue_link_hosts("no-such-recipe"), nullptr);
}

TEST(CatalogueLookups, UnreadSelectorsByRecipe) {
    EXPECT_EQ(catalogue_unread_selectors("telegram"),
              std::optional<std::string_view>(".chat-list .ListItem .ChatBadge.unread:not(.muted)"));
    EXPECT_EQ(catalogue_unread_selectors("gmail"), std::nullopt);
    EXPECT_EQ(catalogue_unread_selectors("Telegram"), std::nullopt); // ids are case-sensitive
}

TEST(CatalogueLookups, RecipesByRecipe) {
    const Recipe* zendesk = catalogue_recipes("zendesk");
    ASSERT_NE(zendesk, nullptr);
    // The expected texts come from the separate JSON parse, so the check holds when a name or
    // address in the catalogue is edited.
    const json& z = recipe("zendesk");
    EXPECT_EQ(zendesk->id, "zendesk");
    EXPECT_EQ(zendesk->name, z["name"].get<std::string>());
    EXPECT_EQ(zendesk->url, z["url"].get<std::string>());
    EXPECT_EQ(zendesk->category, "productivity");
    // Comparing the optional directly with a string also fails when it is empty.
    EXPECT_EQ(zendesk->url_hint, z["urlHint"].get<std::string>());

    const Recipe* gmail = catalogue_recipes("gmail");
    ASSERT_NE(gmail, nullptr);
    EXPECT_EQ(gmail->category, "mail");
    EXPECT_EQ(gmail->url_hint, std::nullopt);
    EXPECT_EQ(catalogue_recipes("custom"), nullptr);
    // The map is keyed by id, so the full count shows that no record was dropped or replaced by
    // another.
    EXPECT_EQ(read_recipes(catalogue_text()).size(), 294u);
}

TEST(CatalogueLookups, TemplateHostsAreSortedAndEachOnce) {
    const auto& hosts = catalogue_template_hosts();
    // Of the 14 templates, one has its placeholder in the path and gives no host, and two share a
    // host: 14 - 1 - 1 = 12.
    EXPECT_EQ(hosts.size(), 12u);
    EXPECT_TRUE(std::is_sorted(hosts.begin(), hosts.end()));
    // Looking at neighbours is enough to find every repeat, because the list has just been checked
    // to be sorted.
    EXPECT_EQ(std::adjacent_find(hosts.begin(), hosts.end()), hosts.end());

    // The same hosts read off the templates by hand: what follows "https://{}." up to the path.
    std::set<std::string> expected;
    for (const auto* r : with_key("urlTemplate")) {
        const std::string tmpl = (*r)["urlTemplate"].get<std::string>();
        // Passes over the template whose placeholder is a path segment.
        if (!tmpl.starts_with("https://{}.")) continue;
        const std::string rest = tmpl.substr(std::string("https://{}.").size());
        expected.insert(rest.substr(0, rest.find('/')));
    }
    EXPECT_EQ(std::set<std::string>(hosts.begin(), hosts.end()), expected);
    EXPECT_EQ(std::count(hosts.begin(), hosts.end(), "atlassian.net"), 1); // jira and confluence share it
    for (const auto& h : hosts) EXPECT_EQ(h.find("azure"), std::string::npos) << h;
}

// ---- Readers on replacement texts ----

TEST(CatalogueReaders, ARecordWithoutIdEmptiesTheMapLookupsOnly) {
    const std::string text = R"([
        {"id": "a", "name": "A", "url": "https://a.example/", "category": "chat", "unread": ".u",
         "linkHosts": ["a.example"], "urlTemplate": "https://{}.a.example/"},
        {"name": "B", "url": "https://b.example/", "category": "chat", "unread": ".v",
         "linkHosts": ["b.example"], "urlTemplate": "https://{}.b.example/"}
    ])";
    // One bad record costs the whole text: the complete record "a" is lost too, since these three
    // readers require an id in every record.
    EXPECT_TRUE(read_link_hosts(text).empty());
    EXPECT_TRUE(read_unread_selectors(text).empty());
    EXPECT_TRUE(read_recipes(text).empty());
    // This reader does not use the id, so both records still count.
    EXPECT_THAT(read_template_hosts(text), ElementsAre("a.example", "b.example"));
}

// Most rows are the first row with one thing changed, and the four flags say which readers still
// give a result. A wrong value hurts only the reader that takes that key, while a text that is not
// one clean array of objects is refused by all. A repeated id leaves the template reader
// unaffected, and a repeated key that none of them reads affects nobody.
TEST(CatalogueReaders, EachReaderRefusesOnlyWhatItReads) {
    struct Case {
        const char* what;
        const char* text;
        bool link_hosts;
        bool unread;
        bool recipes;
        bool templates;
    };
    // true: the reader gives something; false: the whole text is refused (or holds nothing for it).
    const Case cases[] = {
        {"all fine", R"([{"id":"a","name":"A","url":"https://a.example/","category":"ai","unread":".u","linkHosts":["h"],"urlTemplate":"https://{}.t.example/"}])",
         true, true, true, true},
        {"null link hosts", R"([{"id":"a","name":"A","url":"https://a.example/","category":"ai","unread":".u","linkHosts":null,"urlTemplate":"https://{}.t.example/"}])",
         false, true, true, true},
        {"a link host that is no text", R"([{"id":"a","name":"A","url":"https://a.example/","category":"ai","unread":".u","linkHosts":[1],"urlTemplate":"https://{}.t.example/"}])",
         false, true, true, true},
        {"a number for the selector", R"([{"id":"a","name":"A","url":"https://a.example/","category":"ai","unread":3,"linkHosts":["h"],"urlTemplate":"https://{}.t.example/"}])",
         true, false, true, true},
        {"a name that is no text", R"([{"id":"a","name":7,"url":"https://a.example/","category":"ai","unread":".u","linkHosts":["h"],"urlTemplate":"https://{}.t.example/"}])",
         true, true, false, true},
        {"a template that is no text", R"([{"id":"a","name":"A","url":"https://a.example/","category":"ai","unread":".u","linkHosts":["h"],"urlTemplate":false}])",
         true, true, true, false},
        {"id given twice", R"([{"id":"a","name":"A","url":"https://a.example/","category":"ai","unread":".u","linkHosts":["h"],"urlTemplate":"https://{}.t.example/","id":"b"}])",
         false, false, false, true},
        {"an unknown key given twice", R"([{"id":"a","name":"A","url":"https://a.example/","category":"ai","unread":".u","linkHosts":["h"],"urlTemplate":"https://{}.t.example/","logo":1,"logo":{"x":[]}}])",
         true, true, true, true},
        {"text after the array", R"([{"id":"a","name":"A","url":"https://a.example/","category":"ai","unread":".u","linkHosts":["h"],"urlTemplate":"https://{}.t.example/"}] x)",
         false, false, false, false},
        {"a record that is no object", R"([{"id":"a","name":"A","url":"https://a.example/","category":"ai","unread":".u","linkHosts":["h"],"urlTemplate":"https://{}.t.example/"}, 5])",
         false, false, false, false},
        {"an object instead of the array", R"({"id":"a"})", false, false, false, false},
        {"a byte-order mark", "\xEF\xBB\xBF[{\"id\":\"a\",\"name\":\"A\",\"url\":\"https://a.example/\",\"category\":\"ai\",\"unread\":\".u\",\"linkHosts\":[\"h\"],\"urlTemplate\":\"https://{}.t.example/\"}]",
         false, false, false, false},
        {"no JSON", "recipes", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(!read_link_hosts(c.text).empty(), c.link_hosts);
        EXPECT_EQ(!read_unread_selectors(c.text).empty(), c.unread);
        EXPECT_EQ(!read_recipes(c.text).empty(), c.recipes);
        EXPECT_EQ(!read_template_hosts(c.text).empty(), c.templates);
    }
}

// A missing key, a null selector, hint or template, and an empty host list all mean that the
// recipe has none, and the other records are kept. Null is not accepted for the host list, as the
// table in the test above shows.
TEST(CatalogueReaders, MissingOrNullOptionalKeysMeanNone) {
    const std::string text = R"([
        {"id": "a", "name": "A", "url": "https://a.example/", "category": "chat"},
        {"id": "b", "name": "B", "url": "https://b.example/", "category": "chat", "unread": null, "urlHint": null,
         "linkHosts": [], "urlTemplate": null},
        {"id": "c", "name": "C", "url": "https://c.example/", "category": "dev", "unread": ".c", "urlHint": "Your C",
         "linkHosts": ["c.example"]}
    ])";
    const auto hosts = read_link_hosts(text);
    EXPECT_EQ(hosts.size(), 1u);
    EXPECT_TRUE(hosts.contains("c"));
    const auto unread = read_unread_selectors(text);
    EXPECT_EQ(unread, (UnreadSelectorMap{{"c", ".c"}}));
    const auto recipes = read_recipes(text);
    ASSERT_EQ(recipes.size(), 3u);
    EXPECT_EQ(recipes.at("b").url_hint, std::nullopt);
    // The defaulted comparison covers all five fields, the hint included.
    EXPECT_EQ(recipes.at("c"), (Recipe{"c", "C", "https://c.example/", "dev", "Your C"}));
    EXPECT_TRUE(read_template_hosts(text).empty());
}

TEST(CatalogueReaders, ALaterRecordReplacesAnEarlierOneWithTheSameId) {
    const std::string text = R"([
        {"id": "a", "name": "First", "url": "https://a.example/", "category": "chat", "unread": ".one"},
        {"id": "a", "name": "Second", "url": "https://a.example/", "category": "mail"}
    ])";
    // Replacement works separately in each reader, so the results for one id can come from
    // different records: here the name from the second and the selector from the first.
    EXPECT_EQ(read_recipes(text).at("a").name, "Second");
    // The second record has no selector, so the first one's stays.
    EXPECT_EQ(read_unread_selectors(text).at("a"), ".one");
}

TEST(CatalogueReaders, TemplateHostsComeOnlyFromAWholeFirstLabel) {
    const std::string text = R"([
        {"urlTemplate": "https://{}.zeta.example/app"},
        {"urlTemplate": "https://dev.example/{}/"},
        {"urlTemplate": "https://team-{}.example/"},
        {"urlTemplate": "https://{}/"},
        {"urlTemplate": "no address {}"},
        {"urlTemplate": "https://{}.alpha.example/"},
        {"urlTemplate": "https://{}.zeta.example/other"},
        {"urlTemplate": "https://{}.{}.beta.example/"},
        {"name": "no template"}
    ])";
    // Four of the nine records give a host and two of those agree, which leaves three, sorted
    // although zeta comes first in the text. A placeholder that is part of a label, in the path,
    // or the whole host gives nothing. Where a second placeholder follows the first label, the
    // result has "x" in its place.
    EXPECT_THAT(read_template_hosts(text), ElementsAre("alpha.example", "x.beta.example", "zeta.example"));
}

// ---- Helpers ----

TEST(HostMatchesDomain, OnOrUnderTheDomainOnly) {
    struct Case {
        const char* domain;
        const char* host;
        bool matches;
    };
    // Taking the domain off the end of "acme.atlassian.net" leaves "acme.", which ends in a dot
    // and matches; "evilatlassian.net" leaves "evil" and does not. A host that is just a dot and
    // the domain matches too, since nothing is required before the dot.
    const Case cases[] = {
        {"atlassian.net", "atlassian.net", true},
        {"atlassian.net", "acme.atlassian.net", true},
        {"atlassian.net", "a.b.atlassian.net", true},
        {"atlassian.net", "evilatlassian.net", false},   // no dot before the domain
        {"atlassian.net", "atlassian.net.example", false}, // further labels after it
        {"atlassian.net", "acme.Atlassian.net", false},  // bytes, no case folding
        {"atlassian.net", "atlassian.ne", false},
        {"atlassian.net", ".atlassian.net", true},
        {"atlassian.net", "", false},
        {"atlassian.net", " atlassian.net", false},      // no trimming
        {"atlassian.net", "acme.atlassian.net ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(host_matches_domain(c.domain, c.host), c.matches) << c.domain << " / " << c.host;
}

TEST(DedupStrings, KeepsTheFirstOfEachRun) {
    struct Case {
        std::vector<std::string> in;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {{}, {}},
        {{"a"}, {"a"}},
        {{"a", "a", "b", "b", "b", "c"}, {"a", "b", "c"}},
        {{"a", "b", "a"}, {"a", "b", "a"}}, // only adjacent ones count
        {{"", "", "x"}, {"", "x"}},
    };
    for (const auto& c : cases) {
        // dedup_strings changes its argument in place and the cases are const, so it works on a
        // copy.
        auto list = c.in;
        dedup_strings(list);
        EXPECT_EQ(list, c.out);
    }
}

TEST(AddMappedServiceId, AddsOnlyAStringTheMapKnows) {
    const std::unordered_map<std::string, std::string> map = {{"ferdium-1", "new-1"}, {"ferdium-2", "new-2"}};
    // Starts with one id in the set, so the first check would notice a wrongly removed id as well
    // as an added one.
    std::unordered_set<std::string> ids = {"new-2"};
    // None of these may change the set: values of other types, an unknown id, a known id wrapped
    // in an array or an object, and a known id in different case.
    for (const json& v : {json(12), json(nullptr), json("ferdium-9"), json::array({"ferdium-1"}),
                          json::object({{"id", "ferdium-1"}}), json("FERDIUM-1")})
        add_mapped_service_id(map, ids, v);
    EXPECT_THAT(ids, UnorderedElementsAre("new-2"));

    add_mapped_service_id(map, ids, json("ferdium-1"));
    // Repeats the same value on purpose: the set still holds the mapped id once. The next line
    // maps to an id that was there from the start, so two entries remain after three calls.
    add_mapped_service_id(map, ids, json("ferdium-1"));
    add_mapped_service_id(map, ids, json("ferdium-2"));
    EXPECT_THAT(ids, UnorderedElementsAre("new-1", "new-2"));

    std::unordered_set<std::string> untouched;
    // With an empty map no string is known, so even a well-formed id adds nothing.
    add_mapped_service_id({}, untouched, json("ferdium-1"));
    EXPECT_TRUE(untouched.empty());
}

} // namespace
} // namespace ombrix
