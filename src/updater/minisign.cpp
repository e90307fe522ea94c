/*
 * Decodes minisign keys and signatures and checks them with libsodium. The input has two layers of
 * base64: the outer one yields the text of the file, whose second line (and fourth, in a
 * signature) is base64 again. verify_minisign settles the form of both files first, then checks
 * the signature over the package, then the one over the trusted comment, and hands out the comment
 * only when both hold. minisign_key_id reads just the id and proves nothing about the signature.
 */
#include "updater/minisign.h"

#include "base/utf8.h"

#include <sodium.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace ombrix::updater {

namespace {

constexpr std::size_t ALG_BYTES = 2;
constexpr std::size_t KEY_ID_BYTES = 8;
// A key line decodes to 2 + 8 + 32 = 42 bytes and a signature line to 2 + 8 + 64 = 74;
// verify_minisign demands these lengths exactly, which makes its later pointer arithmetic stay in
// range.
constexpr std::size_t PUBLIC_KEY_LINE_BYTES = ALG_BYTES + KEY_ID_BYTES + crypto_sign_PUBLICKEYBYTES;
constexpr std::size_t SIGNATURE_LINE_BYTES = ALG_BYTES + KEY_ID_BYTES + crypto_sign_BYTES;
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";

void init_sodium()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Only fails when the system has no source of randomness, which verification does not need.
        if (sodium_init() < 0)
            return;
    });
}

std::string_view trim(std::string_view text)
{
    constexpr std::string_view SPACE = " \t\r\n\f\v";
    auto b = text.find_first_not_of(SPACE);
    if (b == std::string_view::npos)
        return {};
    auto e = text.find_last_not_of(SPACE);
    return text.substr(b, e - b + 1);
}

// The views point into `text`, which must outlive them. A final newline adds an empty last line,
// so "a\nb\n" gives three entries, and a '\r' stays at the end of its line for the caller to
// remove.
std::vector<std::string_view> lines_of(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (true) {
        auto nl = text.find('\n');
        lines.push_back(text.substr(0, nl));
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// The decoded file text: base64 of UTF-8.
std::expected<std::string, SignatureProblem> file_text(std::string_view encoded, std::string_view what)
{
    auto decoded = decode_base64(trim(encoded));
    if (!decoded)
        return std::unexpected(SignatureProblem{std::string(what) + " is not base64"});
    if (!utf8::is_valid(*decoded))
        return std::unexpected(SignatureProblem{std::string(what) + " is not UTF-8 text"});
    return *decoded;
}

} // namespace

std::optional<std::string> decode_base64(std::string_view text)
{
    init_sodium();
    // Four characters give three bytes; the extra 3 cover a length that is not a multiple of four.
    // Eight characters get a buffer of 9 bytes for at most 6 decoded ones.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    // When given an end pointer, libsodium stops at the first character it does not accept and
    // still reports success, so only this comparison catches trailing text.
    if (end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

// Works for keys and signatures alike, since both keep the tag and id at the start of their second
// line.
std::optional<KeyId> minisign_key_id(std::string_view text)
{
    auto decoded = decode_base64(trim(text));
    if (!decoded || !utf8::is_valid(*decoded))
        return std::nullopt;
    auto lines = lines_of(*decoded);
    if (lines.size() < 2)
        return std::nullopt;
    auto line = decode_base64(trim(lines[1]));
    // Only the first 10 bytes are required, because the rest differs in length between a key and a
    // signature.
    if (!line || line->size() < ALG_BYTES + KEY_ID_BYTES)
        return std::nullopt;
    KeyId id{};
    std::copy_n(reinterpret_cast<const std::uint8_t*>(line->data()) + ALG_BYTES, KEY_ID_BYTES, id.begin());
    return id;
}

std::expected<std::string, SignatureProblem> verify_minisign(std::string_view public_key, std::string_view signature,
                                                             std::string_view bytes)
{
    init_sodium();
    auto key_text = file_text(public_key, "the public key");
    if (!key_text)
        return std::unexpected(key_text.error());
    auto sig_text = file_text(signature, "the signature");
    if (!sig_text)
        return std::unexpected(sig_text.error());

    auto key_lines = lines_of(*key_text);
    auto key = key_lines.size() >= 2 ? decode_base64(trim(key_lines[1])) : std::nullopt;
    if (!key || key->size() != PUBLIC_KEY_LINE_BYTES || key->compare(0, ALG_BYTES, "Ed") != 0)
        return std::unexpected(SignatureProblem{"the public key is not a minisign key"});

    auto sig_lines = lines_of(*sig_text);
    if (sig_lines.size() < 4)
        return std::unexpected(SignatureProblem{"the signature is not a minisign signature"});
    auto sig = decode_base64(trim(sig_lines[1]));
    if (!sig || sig->size() != SIGNATURE_LINE_BYTES)
        return std::unexpected(SignatureProblem{"the signature is not a minisign signature"});
    std::string_view comment_line = sig_lines[2];
    // Only the line ending is removed, not other white space: the comment is covered by the global
    // signature byte for byte, and trimming it would make a valid one fail.
    if (!comment_line.empty() && comment_line.back() == '\r')
        comment_line.remove_suffix(1);
    if (!comment_line.starts_with(TRUSTED_PREFIX))
        return std::unexpected(SignatureProblem{"the signature has no trusted comment"});
    std::string trusted(comment_line.substr(TRUSTED_PREFIX.size()));
    auto global = decode_base64(trim(sig_lines[3]));
    if (!global || global->size() != crypto_sign_BYTES)
        return std::unexpected(SignatureProblem{"the signature's comment signature is malformed"});

    // The tags differ only in the case of the second letter, so the comparison has to be exact.
    bool prehashed = sig->compare(0, ALG_BYTES, "ED") == 0;
    if (!prehashed && sig->compare(0, ALG_BYTES, "Ed") != 0)
        return std::unexpected(SignatureProblem{"the signature's algorithm is not known"});
    // Gives a clear reason early when the keys differ. The id is only a label; the proof is the
    // check of the signature below.
    if (sig->compare(ALG_BYTES, KEY_ID_BYTES, *key, ALG_BYTES, KEY_ID_BYTES) != 0)
        return std::unexpected(SignatureProblem{"the signature was made with another key"});

    // Both pointers skip the 10 bytes of tag and id and borrow from `key` and `sig`, which must
    // stay unchanged until the last check.
    const auto* pk = reinterpret_cast<const unsigned char*>(key->data()) + ALG_BYTES + KEY_ID_BYTES;
    const auto* raw_sig = reinterpret_cast<const unsigned char*>(sig->data()) + ALG_BYTES + KEY_ID_BYTES;
    int verified = -1;
    if (prehashed) {
        // The maximum size, 64 bytes, is part of the format: a shorter BLAKE2b digest is a
        // different value, not a prefix of this one.
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                           nullptr, 0);
        verified = crypto_sign_verify_detached(raw_sig, digest, sizeof digest, pk);
    } else {
        verified = crypto_sign_verify_detached(raw_sig, reinterpret_cast<const unsigned char*>(bytes.data()),
                                               bytes.size(), pk);
    }
    if (verified != 0)
        return std::unexpected(SignatureProblem{"the signature does not match the package"});

    // The global signature covers the 64 raw signature bytes followed by the comment, without tag,
    // id or prefix; for "ombrix 0.2.0" that is 64 + 12 = 76 bytes. This ties the comment to this
    // one package signature.
    std::string signed_comment(reinterpret_cast<const char*>(raw_sig), crypto_sign_BYTES);
    signed_comment += trusted;
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                    reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                    signed_comment.size(), pk) != 0)
        return std::unexpected(SignatureProblem{"the trusted comment's signature does not match"});
    return trusted;
}

} // namespace ombrix::updater
