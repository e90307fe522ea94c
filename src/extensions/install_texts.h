/*
 * Holds the fixed sentences that answer a failed install, next to the size and count limits for
 * packages, folders and manifests. check_manifest copies one of the sentences into its error, and
 * read_manifest applies the manifest limit. Some sentences spell a limit out as text, with no link
 * to the constant, so a changed limit needs its sentence changed too.
 */
#pragma once

// The sentences an install answers, each as the chrome shows it.

#include <cstdint>
#include <string_view>

namespace ombrix::extensions {

inline constexpr std::string_view CANT_READ_FILE = "Ombrix couldn\u2019t read that file";
inline constexpr std::string_view OVER_100_MB = "That extension is larger than 100 MB";
inline constexpr std::string_view NOT_A_CRX = "That file isn\u2019t a .crx extension";
inline constexpr std::string_view CRX_VERSION = "This .crx format isn\u2019t supported; extract it and choose the folder";
inline constexpr std::string_view CRX_DAMAGED = "That .crx file is damaged";
inline constexpr std::string_view BAD_SIGNATURE = "That .crx file\u2019s signature doesn\u2019t match its contents";
inline constexpr std::string_view TOO_MANY_FILES = "That extension has more than 5,000 files";
inline constexpr std::string_view HAS_LINK =
    "That extension has a link or shortcut inside: extract a plain copy and choose that";
inline constexpr std::string_view OUTSIDE_FOLDER = "That .crx has a file outside its own folder";
inline constexpr std::string_view UNPACKS_TOO_BIG = "That .crx unpacks to over 100 times its size";
inline constexpr std::string_view CANT_COPY = "Ombrix couldn\u2019t copy that extension";
inline constexpr std::string_view CANT_READ_FOLDER = "Ombrix couldn\u2019t read that folder";
inline constexpr std::string_view NO_MANIFEST =
    "That folder has no manifest.json: choose the extension\u2019s own folder";
inline constexpr std::string_view MANIFEST_UNREADABLE = "That extension\u2019s manifest.json can\u2019t be read";
inline constexpr std::string_view MANIFEST_VERSION = "That extension needs manifest version 2 or 3";
inline constexpr std::string_view NO_NAME = "That extension\u2019s manifest has no name";
inline constexpr std::string_view NO_VERSION = "That extension\u2019s manifest has no version";

// 100 × 1,048,576 = 104,857,600, so the "100 MB" in OVER_100_MB is counted in binary units.
inline constexpr std::uint64_t MAX_PACKAGE_BYTES = 104'857'600;
inline constexpr std::uint64_t MAX_FOLDER_BYTES = 104'857'600;
// TOO_MANY_FILES names this number in its text.
inline constexpr std::uint64_t MAX_ENTRIES = 5'000;
// 1,048,576 bytes is 1 MiB. read_manifest refuses with a greater-than test, so a manifest of
// exactly this size still passes.
inline constexpr std::uint64_t MAX_MANIFEST_BYTES = 1'048'576;

} // namespace ombrix::extensions
