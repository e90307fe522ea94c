/*
 * Turns the optional text into a choice by exact comparison; the array positions are fixed here,
 * so reordering IMPORT_CHOICE_TEXTS would change what each text means.
 */
#include "backup/import_choice.h"

namespace ombrix {

std::optional<ImportChoice> read_import_choice(const std::optional<std::string>& text)
{
    if (!text)
        return ImportChoice::without;
    if (*text == IMPORT_CHOICE_TEXTS[0])
        return ImportChoice::preview;
    if (*text == IMPORT_CHOICE_TEXTS[1])
        return ImportChoice::without;
    if (*text == IMPORT_CHOICE_TEXTS[2])
        return ImportChoice::everything;
    return std::nullopt;
}

} // namespace ombrix
