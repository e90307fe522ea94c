/*
 * Builds the content security policy's text from one constant table. content_security_policy()
 * joins the table's directives, and entry_page_policy() starts from that text and adds a
 * script-src whose hashes come from script_hash_source(). No state is kept between calls; each
 * call builds a new string.
 */
#include "chrome/content_policy.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>

namespace ombrix::chrome {

namespace {

constexpr std::array<std::string_view, 1> SELF{"'self'"};
constexpr std::array<std::string_view, 2> SELF_AND_DATA{"'self'", "data:"};
constexpr std::array<std::string_view, 3> SELF_AND_CHANNEL{"'self'", COMMAND_CHANNEL_SCHEME, COMMAND_CHANNEL_ENDPOINT};
constexpr std::array<std::string_view, 1> NONE{"'none'"};

constexpr std::array<PolicyDirective, 6> DIRECTIVES{{
    {"default-src", SELF},
    {"img-src", SELF_AND_DATA},
    {"style-src", SELF},
    {"connect-src", SELF_AND_CHANNEL},
    {"base-uri", NONE},
    {"form-action", NONE},
}};

void append_directive(std::string& out, std::string_view name, std::span<const std::string_view> sources)
{
    // The separator goes before a directive, not after it, so the text never ends in "; " and
    // entry_page_policy() can append its own.
    if (!out.empty())
        out += "; ";
    out += name;
    for (auto source : sources) {
        out += ' ';
        out += source;
    }
}

} // namespace

std::span<const PolicyDirective> policy_directives()
{
    return DIRECTIVES;
}

std::string content_security_policy()
{
    std::string out;
    for (const auto& directive : DIRECTIVES)
        append_directive(out, directive.name, directive.sources);
    return out;
}

std::string script_hash_source(std::string_view script)
{
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), digest.data());
    // Base64 of 32 bytes takes 4 * ((32 + 2) / 3) = 44 characters. The extra byte holds the NUL
    // that EVP_EncodeBlock writes, which the returned length leaves out.
    std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> base64{};
    int length = EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(digest.size()));
    std::string out = "'sha256-";
    out.append(reinterpret_cast<const char*>(base64.data()), static_cast<std::size_t>(length));
    out += '\'';
    return out;
}

std::string entry_page_policy(std::span<const std::string_view> framework_inline_scripts)
{
    auto out = content_security_policy();
    // For scripts, script-src replaces default-src instead of adding to it, so 'self' has to be
    // repeated here.
    out += "; script-src 'self'";
    for (auto script : framework_inline_scripts) {
        out += ' ';
        out += script_hash_source(script);
    }
    return out;
}

} // namespace ombrix::chrome
