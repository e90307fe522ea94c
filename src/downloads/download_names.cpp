/*
 * Chooses where a download is written. downloads_dir settles the folder, and unique_download_path
 * cleans the wanted name through safe_download_name, then tries numbered variants until one
 * collides with neither the disk nor the taken paths. The search only looks and creates no file to
 * reserve its answer, so the state lock held by the caller is what keeps two downloads apart. The
 * taken list comes from taken_download_paths and covers files that may not be on disk yet.
 */
#include "downloads/download_names.h"

#include "base/utf8.h"
#include "base/visible_text.h"
#include "downloads/download_list.h"
#include "downloads/path_text.h"
#include "shell/app.h"

#include <algorithm>
#include <set>
#include <cstdlib>
#include <system_error>

namespace ombrix {

namespace {

constexpr std::size_t MAX_EXTENSION_BYTES = 16;
constexpr int MAX_NUMBER = 9999;
constexpr std::string_view PARTIAL_SUFFIXES[] = {".wkdownload", ".crdownload"};

// symlink_status looks at the link itself, so a link whose target is missing still counts as
// present. A query that fails reads as nothing there.
bool exists_at_all(const std::filesystem::path& p)
{
    std::error_code ec;
    auto status = std::filesystem::symlink_status(p, ec);
    return !ec && status.type() != std::filesystem::file_type::not_found;
}

// Only the part before the first dot decides, so "CON.txt" is tested as "con". The folding is
// ASCII only, which is enough for these names.
bool is_device_name(std::string_view name)
{
    std::string base(name.substr(0, name.find('.')));
    for (char& c : base)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (base == "con" || base == "prn" || base == "aux" || base == "nul")
        return true;
    if (utf8::length(base) != 4 || !(base.starts_with("com") || base.starts_with("lpt")))
        return false;
    std::string_view last = std::string_view(base).substr(3);
    return (last.size() == 1 && last[0] >= '0' && last[0] <= '9') || last == "\u00b9" || last == "\u00b2" ||
           last == "\u00b3";
}

// Whole code points only: at most `max_chars` of them and at most `max_bytes` bytes.
std::string cut_whole(std::string_view text, std::size_t max_chars, std::size_t max_bytes)
{
    std::size_t at = 0;
    std::size_t chars = 0;
    while (at < text.size() && chars < max_chars) {
        // The end of the next character is found before it is accepted. With two-byte characters
        // and a limit of 5 bytes, the step from 4 to 6 is refused and 4 bytes are kept.
        std::size_t next = at;
        utf8::next(text, next);
        if (next > max_bytes)
            break;
        at = next;
        ++chars;
    }
    return std::string(text.substr(0, at));
}


} // namespace

std::optional<std::filesystem::path> downloads_dir(App& app)
{
    std::optional<std::string> setting;
    {
        // The setting is copied out so that the disk queries below run without the state lock.
        auto& shared = app.shared();
        auto guard = shared.lock();
        setting = shared.state.settings.download_dir;
    }
    if (setting && !setting->empty()) {
        std::filesystem::path chosen(*setting);
        std::error_code ec;
        // A relative text would name a folder under whatever the working folder happens to be.
        if (chosen.is_absolute() && std::filesystem::is_directory(chosen, ec))
            return chosen;
    }
    std::optional<std::filesystem::path> folder = app.system().downloads_folder();
    // A relative answer from the system is treated like no answer, and HOME must also start with a
    // slash, so the result never depends on the working folder.
    if (!folder || !folder->is_absolute()) {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home != '/')
            return std::nullopt;
        folder = std::filesystem::path(home) / "Downloads";
    }
    std::error_code ec;
    // Only this fallback folder is created. A chosen folder that is missing was passed over above,
    // not made.
    std::filesystem::create_directories(*folder, ec);
    if (ec || !std::filesystem::is_directory(*folder, ec))
        return std::nullopt;
    return folder;
}

namespace {

bool free_on_disk(const std::filesystem::path& candidate)
{
    if (exists_at_all(candidate))
        return false;
    for (auto suffix : PARTIAL_SUFFIXES)
        if (exists_at_all(candidate.native() + std::string(suffix)))
            return false;
    return true;
}

// Builds lower-case keys for whole paths, so "A.PDF" and "a.pdf" in one folder collide even on a
// disk that tells them apart.
std::set<std::string> folded_texts(std::span<const std::filesystem::path> taken)
{
    std::set<std::string> folded;
    for (const auto& t : taken)
        folded.insert(lower_case_text(lossy_text(t.native())));
    return folded;
}

} // namespace

bool path_is_free(std::span<const std::filesystem::path> taken, const std::filesystem::path& candidate)
{
    return free_on_disk(candidate) && !folded_texts(taken).contains(lower_case_text(lossy_text(candidate.native())));
}

std::string safe_download_name(const std::filesystem::path& folder, std::string_view wanted)
{
    // Both separators count on every platform: "dir\\sub\\c.pdf" gives "c.pdf".
    auto cut = wanted.find_last_of("/\\");
    std::string name = visible_text(cut == std::string_view::npos ? wanted : wanted.substr(cut + 1), std::nullopt);
    for (char& c : name)
        if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos)
            c = '_';
    // Dots and spaces are trimmed in any mixture, so "report.pdf. . " ends as "report.pdf".
    // Windows drops such endings itself, and the file would then have another name than the one
    // recorded.
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    // The test also holds for an empty name, which is what "...." has become after the trimming.
    if (name.find_first_not_of('.') == std::string::npos) {
        name = "download";
    } else if (name.front() == '.') {
        name = "_" + name.substr(name.find_first_not_of('.'));
    }
    // This runs after the trimming because that can expose a device name: "nul. " has become "nul"
    // by now.
    if (is_device_name(name))
        name = "_" + name;

    std::string ext;
    // The dot counts towards the 16 bytes. A longer tail stays in the stem and may be cut with it.
    if (auto dot = name.rfind('.'); dot != std::string::npos && name.size() - dot <= MAX_EXTENSION_BYTES)
        ext = name.substr(dot);
    std::string stem = name.substr(0, name.size() - ext.size());
    const std::size_t folder_chars = utf8::length(lossy_text(folder.native()));
    const std::size_t used = folder_chars + utf8::length(ext) + 1;
    // The comparison keeps the unsigned subtraction from wrapping, and the floor leaves 16
    // characters in a deep folder. For folder "/d" and ".pdf", used is 2 + 4 + 1 = 7, which allows
    // 243 characters, while the byte limit is 236.
    const std::size_t max_chars = std::max<std::size_t>(16, used < 250 ? 250 - used : 0);
    const std::size_t max_bytes = 240 - ext.size();
    std::string short_stem = cut_whole(stem, max_chars, max_bytes);
    if (short_stem.size() != stem.size())
        name = short_stem + ext;
    return name;
}

std::optional<std::filesystem::path> unique_download_path(const std::filesystem::path& folder,
                                                          std::string_view wanted,
                                                          std::span<const std::filesystem::path> taken)
{
    const std::string name = safe_download_name(folder, wanted);
    // Folded once: the search may look at thousands of candidates while the state lock is held.
    const auto folded = folded_texts(taken);
    auto is_free = [&](const std::filesystem::path& candidate) {
        // The lookup in memory comes first, so a name already taken there costs no disk query.
        return !folded.contains(lower_case_text(lossy_text(candidate.native()))) && free_on_disk(candidate);
    };
    auto candidate = folder / name;
    if (is_free(candidate))
        return candidate;
    // The split is at the last dot: "archive.tar.gz" becomes "archive.tar (2).gz". The number adds
    // at most seven bytes, so a name of 240 bytes grows to 247 at most.
    const std::filesystem::path as_path(name);
    const std::string stem = as_path.stem().native();
    const std::string ext = as_path.extension().native();
    for (int n = 2; n <= MAX_NUMBER; ++n) {
        candidate = folder / (stem + " (" + std::to_string(n) + ")" + ext);
        if (is_free(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> taken_download_paths(std::span<const LiveDownload> list)
{
    std::vector<std::filesystem::path> taken;
    for (const auto& d : list)
        if (d.state == DOWNLOAD_ACTIVE)
            taken.push_back(d.path);
    // An active download can appear in both passes, once with the file being written and once with
    // its destination.
    for (const auto& d : list)
        if (auto place = pending_destination(d))
            taken.push_back(*place);
    return taken;
}

bool active_download_named(std::span<const LiveDownload> list, std::string_view name)
{
    return std::ranges::any_of(list, [&](const LiveDownload& d) { return d.state == DOWNLOAD_ACTIVE && d.name == name; });
}

} // namespace ombrix
