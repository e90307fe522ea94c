#include "platform/gtk/desktop_opener.h"

#include "platform/gtk/session_bus.h"

#include <gio/gio.h>

#include <string>
#include <string_view>

namespace ombrix::platform::gtk {

namespace {

constexpr int FILE_MANAGER_TIMEOUT_MS = 5000;

std::expected<std::string, std::string> file_uri(const std::filesystem::path& path)
{
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (uri == nullptr) {
        std::string why = error ? error->message : "the path is not absolute";
        g_clear_error(&error);
        return std::unexpected(why);
    }
    std::string text(uri);
    g_free(uri);
    return text;
}

PlatformResult<void> launch_default(const std::string& uri)
{
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        std::string why = error ? error->message : "no program opens it";
        g_clear_error(&error);
        return std::unexpected(why);
    }
    return {};
}

// Addresses are cut for the sentence: a notice has room for a short one only.
constexpr std::size_t SHOWN_ADDRESS_CHARS = 80;

std::string shown_address(std::string_view address)
{
    // Escaped addresses are ASCII, so a cut by bytes is a cut by characters.
    if (address.size() <= SHOWN_ADDRESS_CHARS)
        return std::string(address);
    return std::string(address.substr(0, SHOWN_ADDRESS_CHARS)) + "\u2026";
}

// Which address could not be opened and why, as one sentence: GIO's own words say only "Operation not
// supported" when no program is registered for the scheme.
std::string not_opened_text(std::string_view address, const GError* error)
{
    const std::string shown = shown_address(address);
    const std::string uri(address);
    char* scheme = g_uri_parse_scheme(uri.c_str());
    const bool no_handler =
        error && (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) ||
                  g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND));
    std::string text;
    if (no_handler && scheme)
        text = shown + " couldn\u2019t be opened: no app on this computer opens " + scheme + ": addresses.";
    else
        text = shown + " couldn\u2019t be opened: " + (error ? error->message : "no program opens it") + ".";
    g_free(scheme);
    return text;
}

} // namespace

PlatformResult<void> DesktopOpener::open(const std::filesystem::path& path)
{
    auto uri = file_uri(path);
    if (!uri)
        return std::unexpected(uri.error());
    return launch_default(*uri);
}

PlatformResult<void> DesktopOpener::open_address(std::string_view address)
{
    // GIO looks the scheme's handler up and starts it with the address as one argument: no shell.
    const std::string uri(address);
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
        return {};
    std::string why = not_opened_text(address, error);
    g_clear_error(&error);
    return std::unexpected(why);
}

PlatformResult<void> DesktopOpener::reveal(const std::filesystem::path& path)
{
    auto uri = file_uri(path);
    if (!uri)
        return std::unexpected(uri.error());
    GError* error = nullptr;
    GDBusConnection* bus = session_bus(&error);
    if (bus != nullptr) {
        const gchar* uris[] = {uri->c_str(), nullptr};
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, FILE_MANAGER_TIMEOUT_MS,
            nullptr, &error);
        g_object_unref(bus);
        if (reply != nullptr) {
            g_variant_unref(reply);
            return {};
        }
    }
    g_clear_error(&error);
    // No file manager answers on the bus: the folder itself, without the selection.
    auto folder = file_uri(path.parent_path());
    if (!folder)
        return std::unexpected(folder.error());
    return launch_default(*folder);
}

} // namespace ombrix::platform::gtk
