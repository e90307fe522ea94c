/*
 * Checks the key translation with two tables: one compares the complete lists a page gets for a
 * set of user choices, the other resolves single combinations. Both pass plain records to the
 * functions, so no window, page or lock is involved.
 */
#include "bridge/page_keys.h"

#include "state/app_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix::bridge {
namespace {

struct KeysCase {
    const char* what;
    KeyMap key_map;
    std::vector<std::string> disabled;
    std::vector<std::pair<std::string, std::string>> service_keys; // id, key
    std::vector<std::string> keys_off;
    KeyMap page_map;
};

class PageKeyLists : public testing::TestWithParam<KeysCase> {};

TEST_P(PageKeyLists, FollowTheUsersKeyChoices)
{
    const auto& c = GetParam();
    AppState state;
    state.settings.key_map = c.key_map;
    state.settings.disabled_keys = c.disabled;
    for (const auto& [id, key] : c.service_keys) {
        Service service;
        service.id = id;
        service.key = key;
        state.services.push_back(service);
    }
    auto keys = page_key_lists(state);
    // The order counts here: keys_off follows the order of the actions and of their defaults,
    // which is why mod_digits counts upwards.
    EXPECT_EQ(keys.keys_off, c.keys_off) << c.what;
    EXPECT_EQ(keys.key_map, c.page_map) << c.what;
}

std::vector<std::string> mod_digits()
{
    std::vector<std::string> keys;
    for (int i = 1; i <= 9; ++i)
        keys.push_back("mod+" + std::to_string(i));
    return keys;
}

// Typed key to default, for a service action moved to "alt+1": the one choice moves all nine
// digits together.
KeyMap alt_digits()
{
    KeyMap map;
    for (int i = 1; i <= 9; ++i)
        map["alt+" + std::to_string(i)] = "mod+" + std::to_string(i);
    return map;
}

// Moving an action touches both lists: with find on "mod+k", pages keep "mod+f" for themselves and
// forward "mod+k" as "mod+f". Choices the key map does not accept, such as "alt+2" for services or
// any key for zoom, leave both lists empty, as with the defaults. In the last case "mod+p" first
// lands in keys_off through print, and the service's key then takes it out.
INSTANTIATE_TEST_SUITE_P(
    Table, PageKeyLists,
    testing::Values(KeysCase{"defaults", {}, {}, {}, {}, {}},
                    KeysCase{"print switched off", {}, {"print"}, {}, {"mod+p"}, {}},
                    KeysCase{"the palette cannot be switched off", {}, {"print", "palette"}, {}, {"mod+p"}, {}},
                    KeysCase{"find moved", {{"find", "mod+k"}}, {}, {}, {"mod+f"}, {{"mod+k", "mod+f"}}},
                    KeysCase{"services on alt", {{"service", "alt+1"}}, {}, {}, mod_digits(), alt_digits()},
                    KeysCase{"services on anything else", {{"service", "alt+2"}}, {}, {}, {}, {}},
                    KeysCase{"zoom is not editable", {{"zoom", "mod+k"}}, {}, {}, {}, {}},
                    KeysCase{"a service takes a switched-off key",
                             {},
                             {"print"},
                             {{"mail", "mod+p"}},
                             {},
                             {{"mod+p", "service:mail"}}}));

struct ComboCase {
    KeyMap key_map;
    std::vector<std::string> off;
    std::string combo;
    std::optional<std::string> meant;
};

class DefaultCombo : public testing::TestWithParam<ComboCase> {};

TEST_P(DefaultCombo, TellsWhatATypedCombinationStandsFor)
{
    const auto& c = GetParam();
    EXPECT_EQ(default_combo_for(c.key_map, c.off, c.combo), c.meant) << c.combo;
}

// None and the combination itself mean different things: "mod+p" with print switched off gives
// none, while "f6", which no action uses, comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, DefaultCombo,
    testing::Values(ComboCase{{{"find", "mod+k"}}, {}, "mod+k", "mod+f"},
                    ComboCase{{{"find", "mod+k"}}, {}, "mod+f", std::nullopt},
                    ComboCase{{}, {}, "f6", "f6"},
                    ComboCase{{}, {"print"}, "mod+p", std::nullopt},
                    ComboCase{{}, {"palette"}, "mod+shift+p", "mod+shift+p"},
                    ComboCase{{{"service", "alt+1"}}, {}, "alt+7", "mod+7"},
                    ComboCase{{}, {}, "ctrl+shift+tab", "ctrl+shift+tab"}));

} // namespace
} // namespace ombrix::bridge
