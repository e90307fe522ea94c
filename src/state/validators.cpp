/*
 * Turns an incoming service or workspace into the form that is stored, or into the one sentence
 * that says why not. Each validator takes its record by value, rewrites that copy field by field
 * and returns at the first refusal, so the order of the checks decides which sentence is shown.
 * Some bad values refuse the whole record, while others, such as an icon or a tile colour, are
 * just cleared. The value rules do the judging; this code picks the consequence.
 */
#include "state/validators.h"

#include "base/utf8.h"
#include "base/visible_text.h"
#include "state/value_rules.h"

#include <fmt/format.h>

#include <algorithm>

namespace ombrix {

namespace {

constexpr std::size_t HOST_ECHO_CHARS = 60;

bool blank(std::string_view text) { return utf8::trim(text).empty(); }

std::unexpected<std::string> refuse(std::string_view sentence) { return std::unexpected(std::string(sentence)); }

} // namespace

std::string open_host_refused(std::string_view entry)
{
    return fmt::format("\u201c{}\u201d isn\u2019t a host name. Use one like mail.example.com, with no https://, "
                       "port, path or *",
                       visible_text(entry, HOST_ECHO_CHARS));
}

std::expected<Service, std::string> validate_service(Service s)
{
    auto url = check_service_url(s.url);
    if (!url)
        return std::unexpected(std::move(url.error()));
    s.url = std::move(*url);

    if (s.user_agent && !valid_user_agent(*s.user_agent))
        return refuse(USER_AGENT_REFUSED);

    if (s.spell_languages) {
        repair_spell_languages(*s.spell_languages);
        // The repair can leave nothing, and an empty list is stored as no choice at all.
        if (s.spell_languages->empty())
            s.spell_languages.reset();
    }

    if (s.icon && !valid_icon(*s.icon))
        s.icon.reset();

    // Needs the normalised address, so it must come after the URL step. The answer decides whether
    // an IP address may stand among the open hosts.
    const bool own_ip = host_is_ip_address(s.url);
    std::vector<std::string> hosts;
    for (const std::string& entry : s.open_hosts) {
        const std::string_view trimmed = utf8::trim(entry);
        if (trimmed.empty())
            continue;
        auto host = normalise_open_host(trimmed, own_ip);
        if (!host)
            return std::unexpected(open_host_refused(trimmed));
        // Compared in normal form, so two spellings of one host count once. Blank entries and
        // repeats are gone before the limit below is applied.
        if (std::find(hosts.begin(), hosts.end(), *host) == hosts.end())
            hosts.push_back(std::move(*host));
    }
    if (hosts.size() > MAX_OPEN_HOSTS)
        return std::unexpected(fmt::format("At most {} hosts", MAX_OPEN_HOSTS));
    s.open_hosts = std::move(hosts);

    if (s.unread_selector) {
        const std::string trimmed(utf8::trim(*s.unread_selector));
        if (trimmed.empty())
            s.unread_selector.reset();
        else if (!valid_unread_selector(trimmed))
            return refuse(UNREAD_SELECTOR_REFUSED);
        else
            s.unread_selector = trimmed;
    }

    // Blankness is tested before length: 70,000 spaces clear the field instead of being refused.
    if (s.css && blank(*s.css))
        s.css.reset();
    else if (s.css && s.css->size() > MAX_CUSTOM_CODE_BYTES)
        return refuse(CSS_TOO_LONG);

    if (s.script && blank(*s.script))
        s.script.reset();
    else if (s.script && s.script->size() > MAX_CUSTOM_CODE_BYTES)
        return refuse(SCRIPT_TOO_LONG);
    // Without a script the switches must not stay set, or a script added later would inherit them.
    if (!s.script) {
        s.script_off = false;
        s.script_own_site = false;
    }

    // Only the inner optional is emptied. The outer one stays set, which keeps "brand is null"
    // distinct from "no brand given".
    if (s.brand && *s.brand && !valid_brand_path(**s.brand))
        *s.brand = std::nullopt;

    clean_label(s.tile_label);
    if (s.tile_color && !valid_hex_colour(*s.tile_color))
        s.tile_color.reset();

    s.name = visible_text(s.name, MAX_SERVICE_NAME_CHARS);
    if (s.name.empty())
        return refuse(NAME_EMPTY);

    drop_repeated_ids(s.workspace_ids);

    if (s.key && s.key->empty())
        s.key.reset();
    return s;
}

std::expected<Workspace, std::string> validate_workspace(Workspace w)
{
    w.name = visible_text(w.name, MAX_WORKSPACE_NAME_CHARS);
    if (w.name.empty())
        return refuse(NAME_EMPTY);
    if (!valid_hex_colour(w.color))
        return refuse(COLOUR_REFUSED);
    clean_label(w.label);
    return w;
}

} // namespace ombrix
