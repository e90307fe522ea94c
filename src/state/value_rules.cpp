/*
 * Holds the rules for single fields of services and workspaces in one place, so that different
 * callers judge a value alike. The valid_ functions only answer yes or no, and the caller decides
 * whether to refuse or clear. The repair and clean functions change their argument in place, and
 * those that call note_repair do so only when something really changed. Character tests use plain
 * ASCII ranges and so don't depend on the locale.
 */
#include "state/value_rules.h"

#include "base/utf8.h"
#include "base/visible_text.h"
#include "state/repair_notes.h"
#include "state/service.h"
#include "state/workspace.h"

#include <fmt/format.h>

#include <algorithm>

namespace ombrix {

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_lower_letter(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper_letter(char c) { return c >= 'A' && c <= 'Z'; }

} // namespace

bool valid_hex_colour(std::string_view text)
{
    // The length is tested first, which makes text[0] and begin() + 1 valid for an empty text.
    return text.size() == 7 && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), is_hex);
}

// The path is checked for its characters only, not for being well-formed path data.
bool valid_brand_path(const Brand& brand)
{
    static constexpr std::string_view PATH_CHARS = "0123456789 .,-MmLlHhVvCcSsQqTtAaZzeE";
    return valid_hex_colour(brand.color) && !brand.path.empty() && brand.path.size() <= MAX_BRAND_PATH_BYTES
        && brand.path.find_first_not_of(PATH_CHARS) == std::string::npos;
}

bool valid_unread_selector(std::string_view text)
{
    if (text.size() > MAX_UNREAD_SELECTOR_BYTES || utf8::trim(text).empty()
        || text.find("/*") != std::string_view::npos)
        return false;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = utf8::next(text, at);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            return false;
    }
    return true;
}

bool valid_spell_language(std::string_view tag)
{
    const auto underscore = tag.find('_');
    // Without an underscore this is the whole tag. "de" and "en_US" pass; "en-US" fails as a
    // language of five characters, and "en_" fails on its empty region.
    const std::string_view language = tag.substr(0, underscore);
    if (language.size() < 2 || language.size() > 3 || !std::all_of(language.begin(), language.end(), is_lower_letter))
        return false;
    if (underscore == std::string_view::npos)
        return true;
    const std::string_view region = tag.substr(underscore + 1);
    return region.size() == 2 && std::all_of(region.begin(), region.end(), is_upper_letter);
}

// The first occurrence of a good tag is kept, in the given order. The list is cut to the limit
// last, so bad tags and repeats don't use up places.
void repair_spell_languages(std::vector<std::string>& tags)
{
    std::vector<std::string> kept;
    for (const std::string& tag : tags)
        if (valid_spell_language(tag) && std::find(kept.begin(), kept.end(), tag) == kept.end())
            kept.push_back(tag);
    if (kept.size() > MAX_SPELL_LANGUAGES)
        kept.resize(MAX_SPELL_LANGUAGES);
    // Tags are only ever removed, so an equal count means an unchanged list and no note.
    if (kept.size() != tags.size())
        note_repair("dropped bad or repeated spelling languages");
    tags = std::move(kept);
}

bool valid_icon(std::string_view icon)
{
    return icon.size() >= MIN_ICON_BYTES && icon.size() <= MAX_ICON_BYTES && icon.starts_with("data:image/");
}

bool valid_user_agent(std::string_view agent)
{
    // An empty agent passes. Bytes from 0x80 up fail whether char is signed or not: as negative
    // numbers they are below 0x20, otherwise above 0x7E.
    return agent.size() <= MAX_USER_AGENT_BYTES
        && std::all_of(agent.begin(), agent.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

void repair_name(std::string& name, std::size_t max_chars, std::string_view fallback)
{
    std::string cleaned = visible_text(name, max_chars);
    if (cleaned.empty())
        cleaned = fallback;
    // Compared after the fallback is filled in, so an empty name is replaced and noted, while a
    // name that is already clean returns here without a note.
    if (cleaned == name)
        return;
    name = std::move(cleaned);
    // Lowered for use inside the sentence: a fallback of "Service" gives "repaired a service
    // name".
    std::string word(fallback);
    std::transform(word.begin(), word.end(), word.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
    note_repair(fmt::format("repaired a {} name", word));
}

// A label with nothing visible becomes absent, so a label that is set is never empty afterwards.
void clean_label(std::optional<std::string>& label)
{
    if (!label)
        return;
    std::string cleaned = visible_text(*label, MAX_LABEL_CHARS);
    if (cleaned.empty())
        label.reset();
    else
        *label = std::move(cleaned);
}

void drop_repeated_ids(std::vector<std::string>& ids)
{
    // Most services are in one workspace.
    if (ids.size() < 2)
        return;
    std::vector<std::string> kept;
    std::set<std::string, std::less<>> seen;
    // insert copies the id into the set before it is moved to `kept`; moving first would leave the
    // set comparing emptied strings.
    for (std::string& id : ids)
        if (seen.insert(id).second)
            kept.push_back(std::move(id));
    ids = std::move(kept);
}

bool string_set_contains(const std::set<std::string, std::less<>>& ids, std::string_view id)
{
    // The transparent comparator std::less<> lets a string_view be looked up without building a
    // string.
    return ids.find(id) != ids.end();
}

bool workspace_id_free(std::span<const Workspace> workspaces, std::string_view id)
{
    return std::none_of(workspaces.begin(), workspaces.end(), [&](const Workspace& w) { return w.id == id; });
}

} // namespace ombrix
