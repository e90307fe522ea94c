#pragma once

// Where a service's browser data lives: its own folder, or the shared web-data folder with a store named
// by an id derived from the service id.

#include "platform/webview.h"
#include "state/service.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

class App;

// "bad service id {}": the refusal of every path made from an id that is not a valid service id.
std::string bad_service_id_text(std::string_view id);

// A private service: always `private-sessions/<id>`. Any other service: `sessions/<id>` when something
// (a folder, a file, a link) is at that path; otherwise none, and the service uses the shared folder.
std::expected<std::optional<std::filesystem::path>, std::string> service_data_dir(App& app, const Service& service);

// A key in the canonical UUID form (36 characters, lower-case hexadecimal, hyphenated) gives its own 16
// bytes; every other text, other forms of a UUID among them, the first 16 bytes of SHA-256 of
// "ombrix store " and the key.
platform::StoreId store_uuid(std::string_view key);

// `<shared web-data folder>/EBWebView/WV2Profile_<hex>` of the service's store id.
std::expected<std::filesystem::path, std::string> profile_dir(App& app, std::string_view id);

// Empties a private service's folder before a build: everything in `private-sessions/<id>` goes. Links
// inside are removed as links; what they point at is never touched. A missing folder is no failure.
std::expected<void, std::string> clear_private_folder(App& app, std::string_view id);

// The shared web-data folder, and the folders inside it.
std::filesystem::path shared_data_dir(App& app);
std::filesystem::path sessions_dir(App& app);
std::filesystem::path private_sessions_dir(App& app);

} // namespace ombrix
