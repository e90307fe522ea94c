/*
 * Finds the popup page a manifest declares and returns it as written if it leads to a regular file
 * within the extension's folder. The text is checked first, then split into pieces to build a
 * relative path, and finally both folder and file are resolved on disk and compared.
 */
#include "extensions/manifest_popup.h"

#include <string_view>
#include <system_error>

namespace ombrix::extensions {

namespace {

std::optional<std::string> declared_popup(const json::Value& manifest)
{
    if (!manifest.is_object())
        return std::nullopt;
    // The first non-empty entry is final: if manifest_popup later rejects it, the other keys
    // aren't tried.
    for (std::string_view key : {"action", "browser_action", "page_action"}) {
        auto it = manifest.find(key);
        if (it == manifest.end() || !it->is_object())
            continue;
        auto popup = it->find("default_popup");
        if (popup == it->end() || !popup->is_string() || popup->get_ref<const std::string&>().empty())
            continue;
        return popup->get<std::string>();
    }
    return std::nullopt;
}

std::size_t char_count(std::string_view text)
{
    std::size_t n = 0;
    // Skips UTF-8 continuation bytes (10xxxxxx), so "é", two bytes long, counts as one character.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

bool inside(const std::filesystem::path& base, const std::filesystem::path& file)
{
    auto b = base.begin();
    auto f = file.begin();
    // Comparing whole components keeps /a/ext2 from passing as inside /a/ext, which a text prefix
    // would allow.
    for (; b != base.end(); ++b, ++f)
        if (f == file.end() || *b != *f)
            return false;
    // The folder itself isn't inside: something must follow the base.
    return f != file.end();
}

} // namespace

std::optional<std::string> manifest_popup(const json::Value& manifest, const std::filesystem::path& folder)
{
    auto page = declared_popup(manifest);
    if (!page || char_count(*page) > MAX_POPUP_PAGE_CHARS)
        return std::nullopt;
    if (page->find(':') != std::string::npos || page->find('\0') != std::string::npos || page->front() == '/' ||
        page->front() == '\\')
        return std::nullopt;
    std::string_view path_part(*page);
    // Cuts the query and fragment, so a ".." after "?" isn't judged as part of the path.
    path_part = path_part.substr(0, path_part.find_first_of("?#"));
    std::filesystem::path relative;
    std::size_t start = 0;
    while (start <= path_part.size()) {
        // Both slashes separate pieces, so "..\x" is caught like "../x".
        auto end = path_part.find_first_of("/\\", start);
        auto piece = path_part.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (piece == "..")
            return std::nullopt;
        if (!piece.empty())
            relative /= std::string(piece);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    std::error_code ec;
    auto base = std::filesystem::canonical(folder, ec);
    if (ec)
        return std::nullopt;
    auto file = std::filesystem::canonical(folder / relative, ec);
    if (ec || !inside(base, file) || !std::filesystem::is_regular_file(file, ec))
        return std::nullopt;
    return page;
}

} // namespace ombrix::extensions
