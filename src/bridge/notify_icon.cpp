/*
 * Keeps one PNG file per service in the cache folder, named after the service id. Setting an icon
 * looks the service up under the state lock, then checks the id, then either removes the file or
 * validates and writes the bytes. The path comes from a single function that refuses unsuitable
 * ids, so writing and deleting agree on the file and on which ids have one.
 */
#include "bridge/notify_icon.h"

#include "shell/app.h"
#include "shell/shared.h"
#include "state/service.h"
#include "state/write_atomic.h"

#include <array>
#include <fstream>
#include <system_error>

namespace ombrix {

namespace {
constexpr std::array<std::uint8_t, 8> PNG_SIGNATURE = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a};
constexpr std::array<std::string_view, 4> DEVICE_NAMES = {"con", "prn", "aux", "nul"};

bool holds_exactly(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string current;
    // One byte more than the largest icon, so an oversized file reads as longer than the bytes it
    // is compared with and never passes for equal because of its first 65536.
    current.resize(NOTIFY_ICON_MAX_BYTES + 1);
    in.read(current.data(), static_cast<std::streamsize>(current.size()));
    current.resize(static_cast<std::size_t>(in.gcount()));
    return current.size() == bytes.size() && std::equal(bytes.begin(), bytes.end(), current.begin(),
                                                        [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); });
}
} // namespace

bool safe_icon_name(std::string_view id)
{
    if (id.empty() || id.size() > 64)
        return false;
    // With no dot or slash allowed, an id cannot name another folder; with no capitals, two ids
    // cannot differ by case alone.
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    for (auto device : DEVICE_NAMES)
        if (id == device)
            return false;
    // The length test limits this to a single digit: "com1" is refused, while "com10" and "lpt"
    // pass.
    if (id.size() == 4 && (id.starts_with("com") || id.starts_with("lpt")) && id[3] >= '0' && id[3] <= '9')
        return false;
    return true;
}

std::optional<std::filesystem::path> notify_icon_path(App& app, std::string_view service_id)
{
    if (!app.cache_folder || app.cache_folder->empty() || !safe_icon_name(service_id))
        return std::nullopt;
    return *app.cache_folder / "notify-icons" / (std::string(service_id) + ".png");
}

void delete_notify_icon(App& app, std::string_view service_id)
{
    if (auto path = notify_icon_path(app, service_id)) {
        std::error_code ignored;
        std::filesystem::remove(*path, ignored);
    }
}

std::expected<void, std::string> set_notify_icon(App& app, const std::string& service_id,
                                                 const std::optional<std::vector<std::uint8_t>>& png)
{
    bool is_private = false;
    {
        // The lock covers only the lookup and the copy of the flag; `service` points into the
        // shared state and must not be used after the block.
        auto& shared = app.shared();
        auto guard = shared.lock();
        const Service* service = find_service(shared.state.services, service_id);
        if (!service)
            return std::unexpected(std::string("no such service"));
        is_private = service->is_private;
    }
    auto path = notify_icon_path(app, service_id);
    if (!path)
        return std::unexpected(std::string("bad id"));
    // A private service leaves no trace on disk, not even its icon.
    if (!png || is_private) {
        // This comes before the PNG check, so a private service succeeds even with invalid bytes.
        // A missing file or a failed removal is ignored too.
        std::error_code ignored;
        std::filesystem::remove(*path, ignored);
        return {};
    }
    // The size is tested first, because `std::equal` reads eight bytes from `png`.
    if (png->size() < PNG_SIGNATURE.size() || png->size() > NOTIFY_ICON_MAX_BYTES ||
        !std::equal(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end(), png->begin()))
        return std::unexpected(std::string("not a small PNG"));
    if (holds_exactly(*path, *png))
        return {};
    std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
    if (auto written = write_atomic(*path, bytes, false); !written)
        return std::unexpected(written.error().message);
    return {};
}

} // namespace ombrix
