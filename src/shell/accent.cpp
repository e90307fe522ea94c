/*
 * Reads the accent colour on the main thread and turns it into the chrome's JSON reply.
 * system_accent blocks its own thread while read_system_accent runs in the loop, then builds the
 * JSON itself.
 */
#include "shell/accent.h"

#include "base/json.h"
#include "shell/app.h"

#include <fmt/format.h>

namespace ombrix {

std::string accent_text(platform::Rgba color)
{
    return fmt::format("#{:02x}{:02x}{:02x}", color.red, color.green, color.blue);
}

std::string accent_info_json(const std::optional<std::string>& accent)
{
    std::string out = R"({"accent":)";
    if (accent)
        json::write_string(out, *accent);
    else
        out += "null";
    out += R"(,"contrast":false})";
    return out;
}

std::optional<std::string> read_system_accent(App& app)
{
    auto color = app.system().accent_color();
    if (!color)
        return std::nullopt;
    return accent_text(*color);
}

std::expected<std::string, std::string> system_accent(App& app)
{
    // `reply` has two layers: an error means the call failed and fails the command, while an empty
    // optional inside a good reply means the system named no colour and becomes "accent":null.
    auto reply = app.loop().call([&app] { return read_system_accent(app); }, ACCENT_DEADLINE);
    if (!reply) {
        // A loop that refused the job and one that dropped it unrun both mean no answer will come.
        return std::unexpected(std::string(reply.error() == platform::CallError::timeout ? ACCENT_TIMED_OUT
                                                                                          : ACCENT_NO_REPLY));
    }
    return accent_info_json(*reply);
}

} // namespace ombrix
