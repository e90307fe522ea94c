#pragma once

// What kind of address a page wants to open, and how a page's address is named for the user.

#include "base/url.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

// `page`: a view may load it; `outside_app`: another application opens it; `blocked`: nobody opens it.
enum class UrlKind { page, outside_app, blocked };

// http(s) pages load unless they are on one of the app's own hosts; data, blob and about addresses load;
// the schemes of other applications (mail, phone, messaging, meetings) go to them; anything else is
// blocked, and so is a text that does not parse.
UrlKind classify_window_url(std::string_view url);

// The hosts of the app's command channel and assets, which never belong to a page.
bool is_app_host(const Url& url);

// A blob address is replaced by the address inside it (none when that does not parse).
std::optional<Url> parse_url_unblob(std::string_view text);

// The host cut to `max_chars` characters by leaving out the middle of what stands before its registrable
// domain; a host that fits, or that is its own registrable domain, is left as it is.
std::string short_host(std::string_view host, std::size_t max_chars);

// A page's origin as a dialog or notification names it: its host (cut to 40 characters), "about:blank",
// the scheme and a colon for other addresses without a host, "A web page" without an address.
std::string page_origin_label(const std::optional<Url>& url);

// "about:blank" or a data address.
bool is_blank_or_data(std::string_view text);

} // namespace ombrix
