#include "services/data_folders.h"

#include "base/service_id.h"
#include "shell/app.h"

#include <fmt/format.h>
#include <openssl/sha.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <system_error>

namespace ombrix {

namespace fs = std::filesystem;

namespace {

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The 16 bytes of a UUID written exactly in its canonical form; none for any other text.
std::optional<platform::StoreId> canonical_uuid_bytes(std::string_view text)
{
    if (text.size() != 36)
        return std::nullopt;
    platform::StoreId bytes{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        int hi = hex_digit(text[i]);
        int lo = hex_digit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return bytes;
}

} // namespace

std::string bad_service_id_text(std::string_view id)
{
    return "bad service id " + std::string(id);
}

std::expected<std::optional<fs::path>, std::string> service_data_dir(App& app, const Service& service)
{
    if (!valid_service_id(service.id))
        return std::unexpected(bad_service_id_text(service.id));
    if (service.is_private)
        return private_sessions_dir(app) / service.id;
    fs::path own = sessions_dir(app) / service.id;
    std::error_code ec;
    (void)fs::symlink_status(own, ec);
    if (ec)
        return std::optional<fs::path>();
    return std::optional<fs::path>(own);
}

platform::StoreId store_uuid(std::string_view key)
{
    if (auto bytes = canonical_uuid_bytes(key))
        return *bytes;
    std::string text = "ombrix store ";
    text += key;
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    platform::StoreId id{};
    for (std::size_t i = 0; i < id.size(); ++i)
        id[i] = digest[i];
    return id;
}

std::expected<fs::path, std::string> profile_dir(App& app, std::string_view id)
{
    if (!valid_service_id(id))
        return std::unexpected(bad_service_id_text(id));
    return platform::store_folder(shared_data_dir(app), store_uuid(id));
}

std::expected<void, std::string> clear_private_folder(App& app, std::string_view id)
{
    if (!valid_service_id(id))
        return std::unexpected(bad_service_id_text(id));
    // remove_all looks at links with symlink_status: a link, at the top or inside, goes as a link.
    std::error_code ec;
    fs::remove_all(private_sessions_dir(app) / std::string(id), ec);
    if (ec)
        return std::unexpected(ec.message());
    return {};
}

std::filesystem::path shared_data_dir(App& app)
{
    if (app.local_data_folder && !app.local_data_folder->empty())
        return *app.local_data_folder;
    // Without the user's folders the views still need a home for this run. A fixed name in the shared
    // temporary folder could be made first by another user, who would then own what pages store: the run
    // makes its own folder, 0700 and unguessable, once.
    static const std::filesystem::path fallback = [] {
        std::error_code ec;
        auto temp = std::filesystem::temp_directory_path(ec);
        if (ec)
            temp = "/tmp";
        std::string pattern = (temp / "ombrix-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            return std::filesystem::path(pattern);
        return temp / fmt::format("ombrix-{}-{}", ::getuid(), ::getpid());
    }();
    return fallback;
}

std::filesystem::path sessions_dir(App& app)
{
    return shared_data_dir(app) / "sessions";
}

std::filesystem::path private_sessions_dir(App& app)
{
    return shared_data_dir(app) / "private-sessions";
}

} // namespace ombrix
