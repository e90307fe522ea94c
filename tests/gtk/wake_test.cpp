// Opening a service through the core on real views: in the dark theme its view is built dark, so that the
// load shows no white flash, and once its page has settled a page that paints no background shows white.

#include "core_desktop_fixture.h"
#include "services/runtime_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace ombrix {
namespace {

using platform::gtk::testing::run_until;

// Paints nothing of its own.
constexpr std::string_view BARE_PAGE = "<!doctype html><html><head></head><body></body></html>";

class Wake : public testing::CoreDesktopTest {
protected:
    void SetUp() override
    {
        m_server.pages["/bare"] = std::string(BARE_PAGE);
        start_core({{"a", "/bare"}});
        ASSERT_TRUE(m_window->show());
    }

    // The mean colour of what the service's view shows; none without a picture.
    std::optional<platform::Rgba> shown_colour(const std::string& id)
    {
        auto view = service_webview(*m_app, id);
        if (!view)
            return std::nullopt;
        std::optional<platform::PlatformResult<platform::RgbaPicture>> shot;
        view->snapshot([&](platform::PlatformResult<platform::RgbaPicture> p) { shot = std::move(p); });
        if (!run_until([&] { return shot.has_value(); }) || !*shot || (*shot)->rgba.empty())
            return std::nullopt;
        const auto& rgba = (*shot)->rgba;
        double sum[3] = {0, 0, 0};
        for (std::size_t i = 0; i < rgba.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                sum[c] += rgba[i + c];
        double n = double(rgba.size() / 4);
        return platform::Rgba{std::uint8_t(sum[0] / n + 0.5), std::uint8_t(sum[1] / n + 0.5),
                              std::uint8_t(sum[2] / n + 0.5), 255};
    }
    static bool near(std::optional<platform::Rgba> seen, platform::Rgba wanted)
    {
        return seen && std::abs(seen->red - wanted.red) + std::abs(seen->green - wanted.green) +
                               std::abs(seen->blue - wanted.blue) <=
                           6;
    }
};

TEST_F(Wake, APageWithoutABackgroundIsRevealedWhiteInTheDarkTheme)
{
    ASSERT_TRUE(m_window->set_theme(platform::Theme::dark));
    open("a");
    ASSERT_TRUE(record_becomes("a", [](const ServiceRuntime& r) { return r.status == ViewState::ready; }));
    std::optional<platform::Rgba> seen;
    EXPECT_TRUE(run_until([&] {
        seen = shown_colour("a");
        return near(seen, {255, 255, 255, 255});
    })) << (seen ? std::to_string(seen->red) + "," + std::to_string(seen->green) + "," + std::to_string(seen->blue)
                 : std::string("no picture"));
}

} // namespace
} // namespace ombrix
