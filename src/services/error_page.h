#pragma once

// The page a service view shows in place of a page that failed to load: the site, the reason, when the next
// try comes, and links that the view's navigation filter turns into actions. For a refused certificate it
// adds the certificate's details and a button that copies them.

#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

// The certificate a page was refused for: the address it was presented for, its issuer (none when empty
// or unreadable) and why, in words that follow "certificate".
struct CertProblem {
    std::string address;
    std::optional<std::string> issuer;
    std::string kind;
    bool operator==(const CertProblem&) const = default;
};

// A copy of `text` with every `byte` replaced by `replacement`.
std::string replace_char(std::string_view text, char byte, std::string_view replacement);

// "&", "<", ">" and double quotes as character references; single quotes stay.
std::string html_escape(std::string_view text);

// The host of `address` with ":port" when the port is not its scheme's default; the whole text when it
// does not parse or names no host.
std::string display_host(std::string_view address);

// The native string table's wording of one of the load-failure sentences or certificate kinds; any other
// text as it stands.
std::string error_texts(std::string_view english);

// The native string id of the advice about company root certificates on this system ("windows", "linux",
// "macos").
std::string trust_help_id(std::string_view platform);

// The whole page. `when` may be empty; `problem` only for a refused certificate of the page itself.
std::string error_page_html(std::string_view failed_address, std::string_view reason, std::string_view when,
                            const std::optional<CertProblem>& problem, std::string_view help_id);

} // namespace ombrix
