/*
 * Remembers which version ran last and compares it with the running one. record_running_version
 * reads the old text before it overwrites the file, because its answer depends on that text. It
 * leaves a matching file alone, so the write time that version_start_time returns stays that of
 * the start which first recorded this version.
 */
#include "shell/last_version.h"

#include "base/private_files.h"
#include "base/utf8.h"
#include "shell/semver.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace ombrix {

std::optional<std::string> read_last_version(const std::filesystem::path& local_data)
{
    std::ifstream in(local_data / LAST_VERSION_FILE_NAME, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return std::string(utf8::trim(text));
}

std::optional<std::filesystem::file_time_type> version_start_time(const std::filesystem::path& local_data,
                                                                  std::string_view running)
{
    auto text = read_last_version(local_data);
    if (!text || *text != running)
        return std::nullopt;
    std::error_code ec;
    auto time = std::filesystem::last_write_time(local_data / LAST_VERSION_FILE_NAME, ec);
    if (ec)
        return std::nullopt;
    return time;
}

bool record_running_version(const std::filesystem::path& local_data, std::string_view running)
{
    auto text = read_last_version(local_data);
    if (!text || *text != running) {
        int fd = open_private_file(local_data / LAST_VERSION_FILE_NAME, O_WRONLY | O_CREAT | O_TRUNC);
        if (fd >= 0) {
            (void)!::write(fd, running.data(), running.size());
            ::close(fd);
        }
    }
    if (!text)
        return false;
    // Different text alone is no upgrade: going from "0.2.0" to "0.1.0" rewrites the file but
    // answers false, and so does old text that is not a version.
    auto old = parse_semver(*text);
    auto now = parse_semver(running);
    return old && now && compare_semver(*now, *old) > 0;
}

} // namespace ombrix
