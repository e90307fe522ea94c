/*
 * Reduces a host to the name that stands for its site, using libpsl's suffix rules. site_of_host
 * strips the dots and lets addresses through before it asks registrable_domain.
 */
#include "base/site.h"

#include <libpsl.h>

namespace ombrix {

namespace {

const psl_ctx_t* suffix_list()
{
    // The system's list when it is newer than the one built into libpsl; kept for the whole run.
    static const psl_ctx_t* const list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return list;
}

std::string_view without_trailing_dots(std::string_view host)
{
    while (host.ends_with('.'))
        host.remove_suffix(1);
    return host;
}

} // namespace

std::optional<std::string> registrable_domain(std::string_view host)
{
    // libpsl takes a C string, and a view need not end in NUL. The result is copied before this
    // string goes.
    const std::string text(host);
    if (text.empty() || !suffix_list())
        return std::nullopt;
    const char* domain = psl_registrable_domain(suffix_list(), text.c_str());
    if (!domain)
        return std::nullopt;
    return std::string(domain);
}

std::string site_of_host(std::string_view host)
{
    const std::string_view h = without_trailing_dots(host);
    if (h.starts_with('[') || h.find_first_not_of("0123456789.") == std::string_view::npos)
        return std::string(h);
    return registrable_domain(h).value_or(std::string(h));
}

} // namespace ombrix
