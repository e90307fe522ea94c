#pragma once

// The one pending permission ask of the application and what goes with it, kept in `Shared` under the state
// lock. Data only, so that the shell can hold it without linking the service-view area.

#include <cstdint>
#include <optional>
#include <string>

namespace ombrix {

// The kinds of feature an ask covers: camera and microphone, the screen, location.
enum class AskGroup : std::uint8_t { media, screen, location };

struct MediaAsk {
    std::uint64_t no = 0;
    std::uint32_t ver = 0;
    std::string id;
    std::string name;
    bool camera = false;
    bool mic = false;
    bool screen = false;
    bool location = false;
    std::string host;
    // An answer covers only this view and its page; nothing is saved.
    bool once = false;
    // Not sent: the host, "#<frame number>" after it for an inner frame.
    std::string key;
    // The popup's label; none for the service's own view.
    std::optional<std::string> view;
    std::uint32_t generation = 0;
    AskGroup group = AskGroup::media;
};

// An ask made from a service's own view: it keeps that view counting as on screen while the chrome's panel
// covers the page for the prompt.
struct MainViewAsk {
    std::string service_id;
    std::uint32_t generation = 0;
    AskGroup group = AskGroup::media;
};

struct MediaAsks {
    std::optional<MediaAsk> pending;
    // The number of the last ask made in this run.
    std::uint64_t counter = 0;
    std::optional<MainViewAsk> main_view;
};

} // namespace ombrix
