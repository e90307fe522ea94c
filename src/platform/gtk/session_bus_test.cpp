#include "platform/gtk/session_bus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix::platform::gtk {
namespace {

// Never dereferenced: the lookup hands connections on without looking at them.
GDBusConnection* const SOME_BUS = reinterpret_cast<GDBusConnection*>(0x1000);

struct Case {
    const char* name;
    bool address_set;
    bool found;
    int searches; // after three asks
};

class SessionBusSearches : public ::testing::TestWithParam<Case> {};

TEST_P(SessionBusSearches, AFailedSearchWithoutAnAddressIsNotMadeAgain)
{
    const Case& c = GetParam();
    int searches = 0;
    SessionBusLookup lookup(
        [&](GError** error) -> GDBusConnection* {
            ++searches;
            if (c.found)
                return SOME_BUS;
            g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "Cannot autolaunch D-Bus without X11 $DISPLAY");
            return nullptr;
        },
        [&] { return c.address_set; });
    for (int ask = 0; ask < 3; ++ask) {
        GError* error = nullptr;
        GDBusConnection* bus = lookup.get(&error);
        if (c.found) {
            EXPECT_EQ(bus, SOME_BUS);
            EXPECT_EQ(error, nullptr);
        } else {
            EXPECT_EQ(bus, nullptr);
            // Every ask hears why, in the words of the search that was made.
            ASSERT_NE(error, nullptr) << "ask " << ask;
            EXPECT_STREQ(error->message, "Cannot autolaunch D-Bus without X11 $DISPLAY");
            g_clear_error(&error);
        }
        EXPECT_EQ(lookup.get(nullptr) == nullptr, !c.found); // an ask that wants no reason gets none
    }
    EXPECT_EQ(searches, c.searches);
}

INSTANTIATE_TEST_SUITE_P(Table, SessionBusSearches,
                         ::testing::Values(Case{"NoAddressNoneFound", false, false, 1},
                                           Case{"NoAddressFound", false, true, 6},
                                           Case{"AddressDown", true, false, 6},
                                           Case{"AddressUp", true, true, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ombrix::platform::gtk
