/*
 * Checks the parts of second-launch handling that need no running app: reading flags, accepting
 * addresses, matching a service and choosing a workspace. Each test builds its input by hand and
 * compares the answers, telling an absent value from an empty one.
 */
#include "shell/second_launch.h"

#include "shell/start_flags.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using Args = std::vector<std::string>;

TEST(SecondLaunch, FlagValueForms)
{
    struct Case {
        Args args;
        std::optional<std::string> value;
    };
    // "--service=" must give an empty string and not none. "--services" must be skipped along with
    // its "x", so that the search reaches "y". A flag right after "--service" is taken as its
    // value.
    const Case cases[] = {
        {{"ombrix", "--service", "mail"}, "mail"},
        {{"ombrix", "--service=mail"}, "mail"},
        {{"ombrix", "--service="}, ""},
        {{"ombrix", "--services", "x", "--service", "y"}, "y"},
        {{"ombrix", "--service"}, std::nullopt},
        {{"--service", "mail"}, std::nullopt}, // the program path is not looked at
        {{"ombrix", "--service", "--open"}, "--open"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(flag_value(c.args, FLAG_SERVICE), c.value) << c.args.size();
}

TEST(SecondLaunch, HttpAddressesOnly)
{
    std::string base = "https://a.example.com/";
    struct Case {
        std::string text;
        bool accepted;
    };
    // The two padded addresses sit on either side of the limit: `base` has 22 bytes, so 2,025 more
    // make 2,047, which passes, and 2,026 make 2,048, which doesn't. Credentials are refused in
    // three forms: user alone, user with password, and password alone.
    const Case cases[] = {
        {base, true},
        {"http://a.example.com:8080/x?y#z", true},
        {" \thttps://a.example.com/ \n", true},
        {base + std::string(2047 - base.size(), 'a'), true},
        {base + std::string(2048 - base.size(), 'a'), false},
        {"https://u@a.example.com/", false},
        {"https://u:p@a.example.com/", false},
        {"https://:p@a.example.com/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"a.example.com", false},
        {"", false},
    };
    // The message is cut to 60 characters so that a padded address stays readable, and the size
    // tells the two apart.
    for (const auto& c : cases)
        EXPECT_EQ(parse_http_url(c.text).has_value(), c.accepted) << c.text.substr(0, 60) << " (" << c.text.size() << ")";
}

TEST(SecondLaunch, ServiceMatchPrefersTheIdAndSkipsDisabledServices)
{
    auto make = [](std::string id, std::string name, bool enabled = true) {
        Service s;
        s.id = std::move(id);
        s.name = std::move(name);
        s.enabled = enabled;
        return s;
    };
    // "mail" is the second service's id and, lower-cased, the first one's name, which shows that
    // the id wins. "MAIL" equals no id and so finds the first by name. The disabled "Ärger" shares
    // its lower-cased name with "umlaut" and comes earlier, so the match must pass over it.
    std::vector<Service> services{make("work", "Mail"), make("mail", "Other"), make("off", "Ärger", false),
                                  make("umlaut", "ÄRGER")};
    EXPECT_EQ(match_service_arg(services, Args{"ombrix", "--service", "mail"}), "mail");
    EXPECT_EQ(match_service_arg(services, Args{"ombrix", "--service", "MAIL"}), "work");
    EXPECT_EQ(match_service_arg(services, Args{"ombrix", "--service", "ärger"}), "umlaut");
    EXPECT_EQ(match_service_arg(services, Args{"ombrix", "--service", "off"}), std::nullopt);
    EXPECT_EQ(match_service_arg(services, Args{"ombrix"}), std::nullopt);
}

TEST(SecondLaunch, WorkspaceForAService)
{
    std::vector<Workspace> workspaces(3);
    workspaces[0].id = "a";
    workspaces[1].id = "b";
    workspaces[2].id = "c";
    using Answer = std::optional<std::optional<std::string>>;
    // Answer() means that the active workspace stays. An Answer holding an empty optional means
    // that it is cleared, as for a service in no workspace or only in one that isn't in the list.
    EXPECT_EQ(workspace_for_service(workspaces, {"b"}, std::nullopt), Answer());
    EXPECT_EQ(workspace_for_service(workspaces, {"b", "a"}, "a"), Answer());
    EXPECT_EQ(workspace_for_service(workspaces, {"c", "b"}, "a"), Answer(std::optional<std::string>("b")));
    EXPECT_EQ(workspace_for_service(workspaces, {}, "a"), Answer(std::optional<std::string>()));
    EXPECT_EQ(workspace_for_service(workspaces, {"gone"}, "a"), Answer(std::optional<std::string>()));
}

} // namespace
} // namespace ombrix
