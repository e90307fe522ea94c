/*
 * Checks the exact error texts and the accepted values of the argument readers by feeding them
 * small JSON texts through parsed. Whole messages are compared, so a change of wording in a reader
 * shows up here too. The settings refusals also run under notes_of, which collects what was logged
 * meanwhile.
 */
#include "state/command_args.h"

#include "state/test_notes.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

// A text that does not parse fails the test but still yields a default value, so an empty optional
// is not dereferenced.
json::Value parsed(std::string_view text)
{
    auto v = json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : json::Value();
}

TEST(SettingsArg, Refusals)
{
    struct Case {
        std::string_view args;
        std::string_view error;
    };
    const Case cases[] = {
        {"{}", "invalid args `settings` for command `update_settings`: command update_settings missing required key "
               "settings"},
        {R"({"settings":[]})",
         "invalid args `settings` for command `update_settings`: invalid type: sequence, expected struct Settings"},
        {R"({"settings":{"sidebarWidth":-1}})",
         "invalid args `settings` for command `update_settings`: invalid value: integer `-1`, expected u32"},
        {R"({"settings":{"theme":null}})",
         "invalid args `settings` for command `update_settings`: invalid type: null, expected a string"},
        {R"({"settings":{"quietHours":{"from":1,"to":2,"days":0}}})",
         "invalid args `settings` for command `update_settings`: quiet days 0: want 1 to 127"},
        {R"({"settings":{"theme":"x","accent":7}})",
         "invalid args `settings` for command `update_settings`: invalid type: integer `7`, expected a string"},
        {R"({"settings":{"extensions":[{"id":"a"},3]}})",
         "invalid args `settings` for command `update_settings`: invalid type: integer `3`, expected struct "
         "Extension"},
        {R"({"settings":{"quietHours":{"to":2}}})",
         "invalid args `settings` for command `update_settings`: missing field `from`"},
    };
    for (const auto& c : cases) {
        // Starts out holding a default Settings, so the refusal checked below can only come from
        // the assignment inside the lambda.
        std::expected<Settings, std::string> s;
        auto notes = testing_notes::notes_of([&] { s = settings_arg(parsed(c.args)); });
        ASSERT_FALSE(s) << c.args;
        EXPECT_EQ(s.error(), c.error);
        EXPECT_TRUE(notes.empty()) << "a refused command leaves no note";
    }
}

TEST(SettingsArg, AcceptedRecord)
{
    // The two null keys are accepted, unlike the null theme refused above, and the unknown foo
    // lands in extra. The two numbers checked below are what absent keys give.
    auto s = settings_arg(parsed(R"({"settings":{"lock":null,"downloadDir":null,"foo":[1],"theme":"dark"}})"));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->defaults_rev, 0u);
    EXPECT_EQ(s->sidebar_width, 232u);
    EXPECT_EQ(s->theme, "dark");
    EXPECT_EQ(s->extra.at("foo"), parsed("[1]"));
}

TEST(OtherArgs, SameTextForm)
{
    EXPECT_EQ(bool_arg(parsed(R"({"careful":"yes"})"), "careful", "restart_app").error(),
              "invalid args `careful` for command `restart_app`: invalid type: string \"yes\", expected a boolean");
    // A null in place of the argument object takes the missing-key path of read_arg and is not
    // reported as a type error.
    EXPECT_EQ(bool_arg(parsed("null"), "on", "set_app_menu").error(),
              "invalid args `on` for command `set_app_menu`: command set_app_menu missing required key on");
    EXPECT_TRUE(bool_arg(parsed(R"({"on":true})"), "on", "set_app_menu").value());
    EXPECT_EQ(workspace_arg(parsed(R"({"workspace":{"id":"w","name":"n"}})")).error(),
              "invalid args `workspace` for command `update_workspace`: missing field `color`");
    EXPECT_EQ(string_arg(parsed(R"({"id":"s1"})"), "id", "hold_removal").value(), "s1");
}

} // namespace
} // namespace ombrix
