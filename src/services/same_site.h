#pragma once

#include <string_view>

namespace ombrix {

// The page (a blob address judged by the one inside it) is on the service's site: the same registrable
// domain, or the same whole host for local names, IP literals and tenant hosts; https, or http for an http
// service; and equal explicit ports.
bool same_site(std::string_view service_url, std::string_view page_url);

} // namespace ombrix
