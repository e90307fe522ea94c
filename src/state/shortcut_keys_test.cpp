/*
 * Checks the shortcut rules from the bottom up: first the tables and the grammar of one
 * combination, then the combinations an action holds under a key map, then the repairs. The key
 * map links these steps, because moving an action frees its default combinations and takes new
 * ones, which decides what other actions and services may use. The repairs change their argument
 * in place. Two of them answer whether something changed, while the service repair reports through
 * notes, which the test collects. Most tests run a table of small cases and print the failing
 * combination.
 */
#include "state/shortcut_keys.h"

#include "state/app_state.h"
#include "state/test_notes.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace ombrix {
namespace {

using testing_notes::notes_of;

TEST(ShortcutTables, SizesAndEditableFlagsAgree)
{
    EXPECT_EQ(key_actions().size(), 24u);
    EXPECT_EQ(editable_key_actions().size(), 14u);
    EXPECT_EQ(reserved_key_combos().size(), 31u);
    std::size_t editable = 0;
    for (const KeyAction& action : key_actions()) {
        EXPECT_FALSE(action.defaults.empty()) << action.id;
        // The flag counts as 0 or 1, so the sum is the number of editable actions. Together with
        // the lookups below, it ties the separate id list to the flags in the table: an action
        // made editable in one place but not the other fails here.
        editable += action.editable;
    }
    EXPECT_EQ(editable, editable_key_actions().size());
    for (std::string_view id : editable_key_actions()) {
        const KeyAction* action = find_key_action(id);
        ASSERT_NE(action, nullptr) << id;
        EXPECT_TRUE(action->editable) << id;
    }
}

TEST(ParseKeyCombo, Grammar)
{
    struct Case {
        const char* combo;
        bool ok;
    };
    // The order of modifiers matters: "mod+shift+p" passes and "shift+mod+a" fails. The plus sign
    // is a separator and not a key, so "mod++" is refused, and a combination that ends in a
    // modifier, such as "mod+shift", has no key.
    const Case cases[] = {
        {"mod+shift+p", true},  {"f5", true},          {"alt+1", true},       {"f10", true},
        {"f12", true},          {"shift+f6", true},    {"mod+ctrl+alt+shift+f12", true},
        {"mod+\\", true},       {"mod+shift+\\", true}, {"ctrl+alt+k", true},  {"alt+`", true},
        {"mod+,", true},        {"mod+=", true},       {"mod+-", true},       {"mod+[", true},
        {"shift+a", false},     {"a", false},          {"mod+f13", false},    {"f01", false},
        {"f0", false},          {"mod+A", false},      {"shift+mod+a", false}, {"mod+mod+a", false},
        {"mod+", false},        {"", false},           {"+", false},          {"mod++", false},
        {"+a", false},          {"mod+.", false},      {"mod+tab", false},    {"ctrl+tab", false},
        {"mod+shift", false},   {"mod+ab", false},     {"Mod+a", false},      {"alt+alt", false},
        {"meta+a", false},      {"mod+\xC3\xA4", false}, {"mod+ a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_key_combo(c.combo), c.ok) << c.combo;
}

TEST(ComboWithoutCtrl, LooksAtWholeParts)
{
    EXPECT_TRUE(combo_without_ctrl("mod+shift+p"));
    EXPECT_TRUE(combo_without_ctrl("alt+c"));
    EXPECT_FALSE(combo_without_ctrl("ctrl+alt+k"));
    EXPECT_FALSE(combo_without_ctrl("mod+ctrl+f"));
}

TEST(KeysForAction, DefaultsMappedAndServiceAlt)
{
    // Four kinds of entry in one map: "find" is editable and takes its mapped key, "zoom" is not
    // editable and keeps its three defaults, "service" expands to nine keys, and "custom" is
    // outside the table and gets none.
    const KeyMap map = {{"find", "mod+k"}, {"zoom", "mod+k"}, {"service", "alt+1"}, {"custom", "alt+c"}};
    EXPECT_EQ(keys_for_action(map, "find"), std::vector<std::string>{"mod+k"});
    EXPECT_EQ(keys_for_action(map, "zoom"), (std::vector<std::string>{"mod+=", "mod+-", "mod+0"}));
    EXPECT_EQ(keys_for_action({}, "print"), std::vector<std::string>{"mod+p"});
    EXPECT_TRUE(keys_for_action(map, "custom").empty());
    const auto service = keys_for_action(map, "service");
    ASSERT_EQ(service.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(service[i], fmt::format("alt+{}", i + 1));
    // The service entry counts with the value "alt+1" alone. With "alt+2" the action falls back to
    // its defaults, which begin with "mod+1".
    EXPECT_EQ(keys_for_action({{"service", "alt+2"}}, "service").front(), "mod+1");
}

TEST(RepairKeyMap, EntryRules)
{
    struct Case {
        const char* id;
        const char* combo;
        bool kept;
    };
    const Case cases[] = {
        {"palette", "mod+shift+p", false}, // its own default
        {"palette", "mod+c", false},       // reserved
        {"palette", "ctrl+alt+k", false},  // uses ctrl
        {"palette", "alt+k", true},
        {"palette", "shift+k", false},     // malformed
        {"service", "alt+1", true},
        {"service", "alt+2", false},
        {"reload", "alt+r", false},        // not editable
        {"quit", "alt+q", false},
        {"todo-list", "alt+t", true},      // outside the table, well formed
        {"todo-list", "ctrl+alt+t", true}, // outside the table, ctrl is no concern
        {"todo-list", "alt+tab", false},
        {"Todo", "alt+t", false},
        {"", "alt+t", false},
        {"an-id-of-thirty-three-characterss", "alt+t", false},
        {"an-id-of-thirty-two-characters--", "alt+t", true},
        {"find", "mod+p", false},          // print's key
        {"lock", "mod+alt+1", false},      // a workspace key
        {"find", "f2", true},
    };
    for (const auto& c : cases) {
        // One entry per map, so a clash can come only from the default keys of the other actions,
        // as with "mod+p" for "find".
        KeyMap map = {{c.id, c.combo}};
        const bool changed = repair_key_map(map);
        EXPECT_EQ(map.contains(c.id), c.kept) << c.id << " = " << c.combo;
        // The answer must agree with the effect: true exactly when the entry was dropped.
        EXPECT_EQ(changed, !c.kept) << c.id << " = " << c.combo;
    }
}

TEST(RepairKeyMap, ClashesAreRemovedOneAtATime)
{
    // The mapped service action holds "alt+1" to "alt+9", so "alt+3" clashes although the two
    // values differ. "palette" comes first in id order and goes, which leaves "service" without a
    // clash.
    KeyMap clash = {{"palette", "alt+3"}, {"service", "alt+1"}};
    EXPECT_TRUE(repair_key_map(clash));
    EXPECT_EQ(clash, (KeyMap{{"service", "alt+1"}}));

    // Two actions may swap their keys: neither takes a key the other still has.
    KeyMap swap = {{"find", "mod+p"}, {"print", "mod+f"}};
    EXPECT_FALSE(repair_key_map(swap));
    EXPECT_EQ(swap.size(), 2u);

    // Two actions mapped to one key: the first in id order goes, then the second is free of clashes.
    KeyMap same = {{"find", "alt+k"}, {"print", "alt+k"}};
    EXPECT_TRUE(repair_key_map(same));
    EXPECT_EQ(same, (KeyMap{{"print", "alt+k"}}));

    // The entry found first goes although the other one's key moved away only by that removal.
    KeyMap chain = {{"downloads", "mod+shift+p"}, {"palette", "mod+j"}, {"find", "mod+j"}};
    repair_key_map(chain);
    // The ids are visited as downloads, find, palette. "downloads" may keep "mod+shift+p" because
    // "palette" has moved off it; "find" shares "mod+j" with "palette" and is reached first, so it
    // is the one dropped.
    EXPECT_FALSE(chain.contains("find"));
}

TEST(RepairKeyMap, KeepsTheSixtyFourSmallestIds)
{
    KeyMap map;
    // The zero padding makes string order equal number order, so custom-64 to custom-69 are the
    // six greatest ids. These ids are outside the table and hold no combinations, so the shared
    // "alt+x" is no clash and only the limit is at work.
    for (int i = 0; i < 70; ++i)
        map[fmt::format("custom-{:02}", i)] = "alt+x";
    EXPECT_TRUE(repair_key_map(map));
    ASSERT_EQ(map.size(), MAX_KEY_MAP_ENTRIES);
    EXPECT_EQ(map.begin()->first, "custom-00");
    EXPECT_EQ(map.rbegin()->first, "custom-63");
}

TEST(RepairDisabledKeys, WellFormedOnceAndAtMostSixtyFour)
{
    // An id has to be well formed, not known: "no-such-action" stays, while the capital, the
    // underscore, the empty text and the 33 characters are refused. The second "print" goes as a
    // repeat.
    std::vector<std::string> ids = {"print", "Print", "print", "dnd", "a_b", "", std::string(33, 'x'),
                                    "no-such-action"};
    EXPECT_TRUE(repair_disabled_keys(ids));
    EXPECT_EQ(ids, (std::vector<std::string>{"print", "dnd", "no-such-action"}));
    // A repaired list passes unchanged, so a second run must answer false.
    EXPECT_FALSE(repair_disabled_keys(ids));

    std::vector<std::string> many;
    for (int i = 0; i < 70; ++i)
        many.push_back(fmt::format("id-{}", i));
    EXPECT_TRUE(repair_disabled_keys(many));
    ASSERT_EQ(many.size(), MAX_DISABLED_KEYS);
    // The limit follows list order here, not id order as in the key map: the entries from id-64 on
    // are cut. Sorting first would put id-10 before id-2 and keep a different set.
    EXPECT_EQ(many.back(), "id-63");
}

Service service_with_key(std::string id, std::optional<std::string> key)
{
    Service s;
    s.id = std::move(id);
    s.url = "https://example.com/";
    s.key = std::move(key);
    return s;
}

TEST(ServiceKeyUsable, FreeCombinationsOnly)
{
    struct Case {
        const char* combo;
        bool usable;
    };
    // The refusals have different causes: "mod+j" and "mod+1" are defaults of actions, "mod+c" is
    // reserved, "ctrl+k" uses ctrl, and "alt+" has no key.
    const Case cases[] = {
        {"alt+m", true},  {"mod+k", true},   {"f2", true},        {"mod+alt+m", true},
        {"mod+j", false}, {"mod+1", false},  {"mod+c", false},    {"f5", false},
        {"ctrl+k", false}, {"alt+", false},  {"mod+alt+3", false}, {"ctrl+tab", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(service_key_usable(KeyMap{}, c.combo), c.usable) << c.combo;

    // Moving "downloads" frees "mod+j" and takes "alt+d". Moving "service" frees "mod+1" and takes
    // the whole row "alt+1" to "alt+9", which is why "alt+5" is refused below.
    const KeyMap moved = {{"downloads", "alt+d"}, {"service", "alt+1"}};
    EXPECT_TRUE(service_key_usable(moved, "mod+j"));
    EXPECT_TRUE(service_key_usable(moved, "mod+1"));
    EXPECT_FALSE(service_key_usable(moved, "alt+d"));
    EXPECT_FALSE(service_key_usable(moved, "alt+5"));
}

TEST(RepairServiceKeys, FirstServiceKeepsARepeatedKey)
{
    AppState state;
    state.services = {service_with_key("one", "alt+m"), service_with_key("two", "alt+m"),
                      service_with_key("three", "mod+j"), service_with_key("four", std::nullopt),
                      service_with_key("five", "alt+n")};
    const auto notes = notes_of([&] { repair_service_keys(state); });
    EXPECT_EQ(state.services[0].key, "alt+m");
    EXPECT_FALSE(state.services[1].key);
    EXPECT_FALSE(state.services[2].key);
    // A service without a key has nothing to clear, so it must not add a note either.
    EXPECT_FALSE(state.services[3].key);
    EXPECT_EQ(state.services[4].key, "alt+n");
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "dropped the key of two: it can't be used or another key has it",
                         "dropped the key of three: it can't be used or another key has it"}));

    // With "downloads" moved to "alt+d", the key refused a moment ago is free, so the same service
    // may now keep it.
    state.settings.key_map = {{"downloads", "alt+d"}};
    state.services[2].key = "mod+j";
    EXPECT_TRUE(notes_of([&] { repair_service_keys(state); }).empty());
    EXPECT_EQ(state.services[2].key, "mod+j");
}

} // namespace
} // namespace ombrix
