// The address module on any bytes: a parsed URL's text is a fixed point of the parser (parsing it again
// gives the same URL and the same text), it carries no raw control character, a service address gets the
// parser's answer, and the service address and open-host normalisations are fixed points too (the load
// reads a stored open host through the same normaliser).

#include "fuzz_support.h"

#include "base/service_address.h"
#include "base/site.h"
#include "base/url.h"
#include "base/url_origin.h"

#include <string>

namespace {

using namespace ombrix;
using fuzz::require;

void check_url(std::string_view text)
{
    auto url = parse_url(text);
    if (!url)
        return;
    const std::string href = url->href();
    for (unsigned char c : href)
        require(c >= 0x20 && c != 0x7F, "a URL's text carries no raw control character");

    auto again = parse_url(href);
    require(again.has_value(), "a URL's text parses");
    require(again->href() == href, "a URL's text parses to the same text");
    require(again->scheme == url->scheme && again->username == url->username && again->password == url->password,
            "a URL's text keeps scheme and credentials");
    require(again->has_host() == url->has_host() && again->host_text() == url->host_text() &&
                (!url->has_host() || again->host->kind == url->host->kind),
            "a URL's text keeps the host");
    require(again->port == url->port, "a URL's text keeps the port");
    require(again->path() == url->path() && again->opaque_path.has_value() == url->opaque_path.has_value(),
            "a URL's text keeps the path");
    require(again->query == url->query && again->fragment == url->fragment, "a URL's text keeps query and fragment");

    require(tuple_origin(*again) == tuple_origin(*url), "a URL's text keeps the origin");
    if (url->has_host() && url->host->kind == HostKind::domain)
        (void)site_of_host(url->host_text());
}

// Plain addresses are answered without the parser; the answer is still the parser's.
void check_service_address(std::string_view text)
{
    auto normalised = check_service_url(text);
    auto parsed = parsed_service_url(text);
    require((normalised ? *normalised : normalised.error()) == (parsed ? *parsed : parsed.error()),
            "a service address is normalised or refused as the URL parser reads it");
    if (!normalised)
        return;
    auto again = check_service_url(*normalised);
    require(again.has_value() && *again == *normalised, "a normalised service address is kept as it is");
}

// The stored form of an open host is read back through normalise_open_host on every load: it must come
// back unchanged, or the load drops it. It is also the host the address parser reads from it, so that
// the open list and the service address compare the same way.
void check_open_host(std::string_view text, bool own_host_is_ip)
{
    auto host = normalise_open_host(text, own_host_is_ip);
    if (!host)
        return;
    require(!host->empty() && host->size() <= MAX_OPEN_HOST_BYTES, "a normalised open host fits the length limit");
    auto again = normalise_open_host(*host, own_host_is_ip);
    require(again.has_value() && *again == *host, "a normalised open host is kept as it is");
    auto url = parse_url("https://" + *host + "/");
    require(url && url->has_host() && url->host_text() == *host, "a normalised open host is the address parser's host");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzz::as_text(data, size);
    check_url(text);
    check_service_address(text);
    check_open_host(text, false);
    check_open_host(text, true);
    return 0;
}
