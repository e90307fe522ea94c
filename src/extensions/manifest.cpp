/*
 * Reads an extension's manifest and reduces it to the name, version and identity that an install
 * records. check_manifest drives the work: it tests the file itself, parses it through
 * read_manifest, and then takes each fact in turn, stopping at the first failure with a sentence
 * from install_texts.h. Names and versions pass through clean_manifest_text, and a name may be
 * fetched from the default locale's messages. The identity comes from the manifest key or, for a
 * package, from the id passed in.
 */
#include "extensions/manifest.h"

#include "base/utf8.h"
#include "extensions/crx_package.h"
#include "extensions/install_texts.h"

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace ombrix::extensions {

namespace {

constexpr std::size_t MAX_NAME_CHARS = 80;
constexpr std::size_t MAX_VERSION_CHARS = 32;
constexpr std::size_t MAX_KEY_BYTES = 4096;
constexpr std::string_view BOM = "\xEF\xBB\xBF";

// A file that can't be opened gives none, while an empty file gives an empty string, which then
// fails as JSON.
std::optional<std::string> read_whole(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return std::move(text).str();
}

// Removes one leading mark of three bytes; a second one would reach the parser as part of the
// text.
std::optional<json::Value> parse_without_bom(std::string_view text)
{
    if (text.starts_with(BOM))
        text.remove_prefix(BOM.size());
    auto value = json::parse(text);
    if (!value)
        return std::nullopt;
    return std::move(*value);
}

// The name becomes a folder name under _locales, so separators and dots are kept out: "en_US"
// passes, "../x" and an empty name don't. Plain ranges keep the answer independent of the C
// locale.
bool locale_name(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// Bytes outside A to Z stay as they are, so UTF-8 sequences aren't altered.
std::string ascii_lower(std::string_view s)
{
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The name of a "__MSG_key__" reference from the default locale's messages.
std::optional<std::string> message_name(const std::filesystem::path& staging, const json::Value& manifest,
                                        std::string_view key)
{
    auto locale = manifest.find("default_locale");
    if (locale == manifest.end() || !locale->is_string() || !locale_name(locale->get_ref<const std::string&>()))
        return std::nullopt;
    auto messages =
        read_json_file(staging / "_locales" / locale->get_ref<const std::string&>() / "messages.json");
    if (!messages || !messages->is_object())
        return std::nullopt;
    // Message keys are compared without regard to ASCII case, so both sides are folded.
    std::string wanted = ascii_lower(key);
    // The object keeps its members in ascending key order; the first that matches folded wins.
    for (const auto& [member, value] : messages->items()) {
        if (ascii_lower(member) != wanted)
            continue;
        // The first matching key settles the lookup: if its entry is malformed the answer is none,
        // even when another spelling of the key follows.
        if (!value.is_object())
            return std::nullopt;
        auto text = value.find("message");
        if (text == value.end() || !text->is_string())
            return std::nullopt;
        // The message is taken literally, so one that itself reads "__MSG_x__" isn't looked up
        // again.
        return clean_manifest_text(text->get_ref<const std::string&>(), MAX_NAME_CHARS);
    }
    return std::nullopt;
}

// A missing name or one that isn't a string stays empty, which the cleaning turns into none. A
// reference that can't be resolved also gives none, rather than the raw "__MSG_" text.
std::optional<std::string> manifest_name(const std::filesystem::path& staging, const json::Value& manifest)
{
    std::string name;
    if (auto n = manifest.find("name"); n != manifest.end() && n->is_string())
        name = n->get<std::string>();
    // The prefix has 6 characters and the suffix 2. "__MSG__" satisfies both tests by sharing an
    // underscore, and its length of 7 would make size() - 8 wrap around. "__MSG_appName__" has 15,
    // which leaves the 7 of "appName".
    if (name.size() >= 8 && name.starts_with("__MSG_") && name.ends_with("__"))
        return message_name(staging, manifest, std::string_view(name).substr(6, name.size() - 8));
    return clean_manifest_text(name, MAX_NAME_CHARS);
}

} // namespace

std::optional<json::Value> read_manifest(const std::filesystem::path& folder)
{
    auto file = folder / "manifest.json";
    struct stat st {};
    // Tests the size before reading, so an oversized file isn't loaded into memory.
    if (::stat(file.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) > MAX_MANIFEST_BYTES)
        return std::nullopt;
    auto text = read_whole(file);
    // The file can change between the two calls, so the bytes actually read are measured again.
    if (!text || text->size() > MAX_MANIFEST_BYTES)
        return std::nullopt;
    return parse_without_bom(*text);
}

std::optional<json::Value> read_json_file(const std::filesystem::path& file)
{
    auto text = read_whole(file);
    if (!text)
        return std::nullopt;
    return parse_without_bom(*text);
}

std::optional<std::string> clean_manifest_text(std::string_view text, std::size_t max)
{
    std::string kept;
    std::size_t count = 0;
    std::size_t at = 0;
    // Dropped control characters don't count towards `max`, but white space does, because trimming
    // comes after the cut: with a `max` of 80, 80 spaces followed by "X" give none.
    while (at < text.size() && count < max) {
        std::size_t start = at;
        char32_t c = utf8::next(text, at);
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F))
            continue;
        // Copies the bytes the character was read from instead of encoding it anew.
        kept.append(text.substr(start, at - start));
        ++count;
    }
    auto trimmed = utf8::trim(kept);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> decode_base64(std::string_view text)
{
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    // Four characters decode to at most three bytes. "TWE=" gets a buffer of 3 and reports a
    // length of 2, to which the string is cut below.
    std::string out(text.size() / 4 * 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // No characters are set to be ignored, so a line break inside the text isn't skipped. Because
    // `end` is passed, libsodium can report success after stopping at a foreign character;
    // comparing it with the end of the text catches that.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

std::optional<std::string> key_identity(std::string_view key)
{
    auto trimmed = utf8::trim(key);
    if (trimmed.empty() || trimmed.size() > MAX_KEY_BYTES)
        return std::nullopt;
    // "abcd" is valid Base64 and is hashed after decoding, while "abc" has the wrong length and
    // stands as its own identity.
    if (auto decoded = decode_base64(trimmed))
        return sha256_id(*decoded);
    return std::string(trimmed);
}

std::expected<ManifestFacts, std::string> check_manifest(const std::filesystem::path& staging,
                                                         const std::optional<std::string>& crx_id)
{
    struct stat st {};
    // lstat doesn't follow links, so a manifest.json that is a link is refused here, although the
    // stat in read_manifest would follow it.
    if (::lstat((staging / "manifest.json").c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::unexpected(std::string(NO_MANIFEST));
    auto manifest = read_manifest(staging);
    if (!manifest)
        return std::unexpected(std::string(MANIFEST_UNREADABLE));
    // An array or a bare number is valid JSON, so it gets the version sentence rather than the
    // unreadable one.
    if (!manifest->is_object())
        return std::unexpected(std::string(MANIFEST_VERSION));
    auto version_number = manifest->find("manifest_version");
    // The type test comes first because get would convert other numbers: 3.0, -2 and the string
    // "3" are all refused.
    if (version_number == manifest->end() || !version_number->is_number_unsigned() ||
        (version_number->get<std::uint64_t>() != 2 && version_number->get<std::uint64_t>() != 3))
        return std::unexpected(std::string(MANIFEST_VERSION));
    auto name = manifest_name(staging, *manifest);
    if (!name)
        return std::unexpected(std::string(NO_NAME));
    std::optional<std::string> version;
    if (auto v = manifest->find("version"); v != manifest->end() && v->is_string())
        version = clean_manifest_text(v->get_ref<const std::string&>(), MAX_VERSION_CHARS);
    if (!version)
        return std::unexpected(std::string(NO_VERSION));
    // Stays empty when the key is absent, not a string or unusable. That is no error;
    // matching_record then goes by name.
    std::optional<std::string> identity;
    if (auto k = manifest->find("key"); k != manifest->end() && k->is_string())
        identity = key_identity(k->get_ref<const std::string&>());
    // A package without a usable manifest key is accepted under `crx_id`; one whose key gives a
    // different identity is refused.
    if (crx_id) {
        if (identity && *identity != *crx_id)
            return std::unexpected(std::string(BAD_SIGNATURE));
        identity = crx_id;
    }
    return ManifestFacts{std::move(*name), std::move(*version), std::move(identity)};
}

} // namespace ombrix::extensions
