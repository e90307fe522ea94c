#pragma once

// Every function of the page script the core calls. Each `PageCall` the core posts names one of these, so the
// list is the whole of what the page script's receiver has to know.

#include <array>
#include <cstddef>
#include <string_view>

namespace ombrix {

enum class PageFunction : std::size_t {
    keys_off,
    pill,
    slide,
    curtain,
    click,
    print,
    pick,
    download_again,
};

// In the order of PageFunction.
inline constexpr std::array<std::string_view, 8> PAGE_FUNCTION_NAMES{
    "__ombrixKeysOff", "__ombrixPill",  "__ombrixSlide", "__ombrixCurtain",
    "__ombrixClick",   "__ombrixPrint", "__ombrixPick",  "__ombrixDownloadAgain",
};

static_assert(static_cast<std::size_t>(PageFunction::download_again) + 1 == PAGE_FUNCTION_NAMES.size());

constexpr std::string_view page_function_name(PageFunction function)
{
    return PAGE_FUNCTION_NAMES[static_cast<std::size_t>(function)];
}

} // namespace ombrix
