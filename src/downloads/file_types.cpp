/*
 * Sorts downloaded files by the extension of their name alone; the content is never looked at.
 * download_extension brings the name to a lower-case extension without its dot, and the two
 * questions look that up in fixed lists. There is no shared state, so calls may come in any order.
 */
#include "downloads/file_types.h"

#include "downloads/path_text.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace ombrix {

namespace {

// Entries have to be lower case and without a dot, the form download_extension answers, or they
// would never match.
constexpr auto OPEN_LIST = std::to_array<std::string_view>({
    "pdf", "txt", "csv", "md",   "doc",  "docx", "xls",  "xlsx", "ppt",  "pptx", "odt", "ods",
    "odp", "rtf", "epub", "png", "jpg",  "jpeg", "gif",  "webp", "bmp",  "avif", "heic", "mp3",
    "m4a", "ogg", "oga", "opus", "flac", "wav",  "tif",  "tiff", "heif", "aac",  "mp4", "m4v",
    "webm", "mkv", "mov", "avi", "zip",  "tar",  "gz",   "tgz",  "xz",   "bz2",  "7z",  "rar",
});

// This list wins over OPEN_LIST should an extension ever stand in both.
constexpr auto EXECUTABLE_LIST = std::to_array<std::string_view>({
    "exe", "msi", "msix", "appx", "bat", "cmd", "com", "scr", "pif", "cpl", "ps1", "psm1", "vbs", "vbe",
    "js", "jse", "wsf", "wsh", "hta", "lnk", "reg", "jar", "sh", "bash", "zsh", "ksh", "csh", "fish",
    "run", "bin", "appimage", "desktop", "deb", "rpm", "app", "command", "pkg", "dmg", "py", "pyw", "pyz",
    "pyzw", "pl", "rb", "php", "jnlp", "url", "website", "library-ms", "settingcontent-ms", "msp", "ade",
    "adp", "chm", "inf", "ins", "isp", "gadget", "vb", "ws", "wsc", "xll", "xlam", "docm", "xlsm", "pptm",
    "appref-ms", "msc", "application", "xbap", "iso", "img", "vhd", "vhdx", "scf", "diagcab", "search-ms",
    "searchconnector-ms", "ps1xml", "psc1", "msh", "appxbundle", "msixbundle", "appinstaller", "msu",
    "rdp", "wsb", "iqy", "slk", "dotm", "xltm", "potm", "ppsm", "ppam", "sldm", "cer", "crt", "der",
    "p7b", "theme", "themepack", "flatpakref", "flatpakrepo", "snap", "terminal", "mpkg", "workflow",
    "fileloc", "inetloc", "webloc", "pyc", "pyo", "one", "onepkg", "mdb", "mde", "mda", "accdb", "accde",
    "vsto", "flatpak", "mht", "mhtml", "xlsb", "printerexport", "maf", "mam", "maq", "mar", "mat", "mav",
    "maw", "mdw", "mdt", "mdz", "accdr", "accda", "accdt", "xnk", "shb", "shs", "mcf", "vsmacros", "vsw",
    "mst", "psd1", "ps2", "ps2xml", "psc2", "sct", "htc", "ica", "wcx", "html", "htm", "xhtml", "shtml",
    "svg",
});
// Adding or removing an entry needs the count changed in the same edit, or the build stops.
static_assert(OPEN_LIST.size() == 48);
static_assert(EXECUTABLE_LIST.size() == 158);

// A name without an extension is in neither list.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, const std::optional<std::string>& ext)
{
    return ext && std::ranges::find(list, std::string_view(*ext)) != list.end();
}

} // namespace

std::optional<std::string> download_extension(const std::filesystem::path& path)
{
    // The "_" stops the trimming below: "..." becomes "_" and has no extension. Trailing dots and
    // spaces go first, so "setup.exe. ." gives "exe" and not an empty text.
    std::string name = "_" + last_component_text(path).value_or("");
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    // Only the last dot counts: "a.pdf.exe" gives "exe" and "a.tar.gz" gives "gz".
    auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return std::nullopt;
    std::string ext = name.substr(dot + 1);
    // Only ASCII letters are lowered, so the result doesn't depend on the locale.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

bool is_executable_type(const std::filesystem::path& path)
{
    return listed(EXECUTABLE_LIST, download_extension(path));
}

bool opens_safely(const std::filesystem::path& path)
{
    auto ext = download_extension(path);
    // Unknown and missing extensions answer false here as well as in is_executable_type, so
    // neither answer can be had by negating the other.
    return !listed(EXECUTABLE_LIST, ext) && listed(OPEN_LIST, ext);
}

} // namespace ombrix
