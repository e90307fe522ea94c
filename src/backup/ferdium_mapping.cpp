/*
 * Maps the records of a Ferdium export onto the program's own services and workspaces, appending
 * to the state it is given. Services go first, in their exported order: each gets a recipe and an
 * address, is validated, and then is skipped, matched with one already there, or appended. Every
 * match or append records which service the Ferdium id now stands for, and the workspaces, handled
 * afterwards, find their members through that map. The counts and names for the summary are
 * gathered along the way in one Mapper.
 */
#include "backup/ferdium_mapping.h"

#include "backup/ferdium_tables.h"
#include "base/text.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "base/visible_text.h"
#include "state/catalogue.h"
#include "state/validators.h"
#include "state/value_rules.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace ombrix {

namespace {

// A service without a usable order takes this value among the numbered ones: it comes after one
// with order 2 and before one with order 100.
constexpr double DEFAULT_SERVICE_ORDER = 99;
// Workspaces without an order come after every numbered one.
constexpr double DEFAULT_WORKSPACE_ORDER = std::numeric_limits<double>::max();
constexpr std::size_t MAX_TEAM_CHARS = 63;
constexpr std::string_view FALLBACK_NAME = "Service";
constexpr std::string_view CUSTOM_RECIPE = "custom";
// The export's own id for a website the user added by address: it is meant to be a plain site.
constexpr std::string_view FERDIUM_CUSTOM_WEBSITE = "franz-custom-website";
constexpr auto WORKSPACE_COLOURS =
    std::to_array<std::string_view>({"#4f8cff", "#e0884a", "#2fb27a", "#c05cd6", "#e5484d", "#8b8b96"});
// Recipes outside the chat and mail categories that are kept awake all the same.
constexpr auto KEEP_AWAKE_IDS = std::to_array<std::string_view>({"googlecalendar", "protoncalendar", "notioncalendar"});

using IdMap = std::unordered_map<std::string, std::string>;

// Older exports carry rows of Ferdium's database, where a record's nested value is one JSON text.
json::Value nested(const json::Value& record, const char* key, json::Value::value_t wanted)
{
    // A member that is missing, of another type, or a text that does not parse to the wanted type
    // gives an empty value of that type. Callers can therefore search or loop over the result
    // without a check of their own.
    if (!record.is_object())
        return json::Value(wanted);
    auto it = record.find(key);
    if (it == record.end())
        return json::Value(wanted);
    if (it->type() == wanted)
        return *it;
    if (it->is_string()) {
        auto parsed = json::parse(it->get_ref<const std::string&>());
        if (parsed && parsed->type() == wanted)
            return std::move(*parsed);
    }
    return json::Value(wanted);
}

std::optional<bool> bool_member(const json::Value& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

// Only a JSON number counts: an order of "1" as a text gives the fallback.
double order_in(const json::Value& object, double fallback)
{
    if (!object.is_object())
        return fallback;
    auto it = object.find("order");
    if (it == object.end() || !it->is_number())
        return fallback;
    return it->get<double>();
}

// A missing member, one that is not a text and a blank one all give an empty view. Otherwise the
// view points into `object`, which has to stay alive while it is used.
std::string_view trimmed_text(const json::Value& object, std::string_view key)
{
    auto text = first_present_key(object, {key});
    return text ? utf8::trim(*text) : std::string_view();
}

// IEEE 754 total order, so that -0 sorts before 0 and every order has one place.
std::int64_t total_order_key(double d)
{
    // As signed integers, the bits of positive doubles already sort by value, but those of
    // negative ones sort backwards. For these the mask is all ones except the sign bit, which
    // reverses them: -0 becomes -1 and lands just below 0, whose key is 0.
    std::int64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return bits ^ std::int64_t(std::uint64_t(bits >> 63) >> 1);
}

// Indexes of `orders` sorted by their value, stably.
std::vector<std::size_t> by_order(const std::vector<double>& orders)
{
    // Orders {2, 99, 2, -1} give the indexes 3, 0, 2, 1.
    std::vector<std::pair<std::int64_t, std::size_t>> keyed;
    keyed.reserve(orders.size());
    for (std::size_t i = 0; i < orders.size(); ++i)
        keyed.emplace_back(total_order_key(orders[i]), i);
    // The index breaks ties, so equal orders keep the export's order.
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::size_t> order;
    order.reserve(keyed.size());
    for (const auto& [key, index] : keyed)
        order.push_back(index);
    return order;
}

// The team is pasted into an address, so a dot, slash or blank in it could change where that
// address leads. A refused team is not an error: the service goes on to the next source of an
// address.
bool team_name(std::string_view team)
{
    return !team.empty() && team.size() <= MAX_TEAM_CHARS && std::all_of(team.begin(), team.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_';
           });
}

// Bytes of a multi-byte character fail whether char is signed (negative, so below 32) or unsigned
// (above 126).
bool printable_ascii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 32 && c <= 126; });
}

bool keeps_awake(const Recipe* recipe)
{
    if (!recipe)
        return false;
    return recipe->category == "chat" || recipe->category == "mail" ||
           std::find(KEEP_AWAKE_IDS.begin(), KEEP_AWAKE_IDS.end(), recipe->id) != KEEP_AWAKE_IDS.end();
}

json::Value text_or_null(const std::optional<std::string>& text)
{
    return text ? json::Value(*text) : json::Value(nullptr);
}

// The count is created with its first service, so an empty optional means that no service came in
// that way.
void count_site(std::optional<FerdiumSiteCount>& count, const std::string& name)
{
    if (!count)
        count.emplace();
    ++count->total;
    if (count->names.size() < FERDIUM_SITE_NAMES_LISTED)
        count->names.push_back(name);
}

// Works on the caller's state by reference and must not outlive it. `services_before` is the
// number of services there before the import; `ids` leads from a Ferdium service id to the id of
// the service that stands for it here.
struct Mapper {
    const FerdiumExport& in;
    AppState& state;
    std::size_t services_before = 0;
    IdMap ids;
    FerdiumMapping out;

    // Every skip is counted, but only the first FERDIUM_SKIPS_LISTED are kept with their name and
    // reason.
    void skip(std::string name, std::string_view reason, std::optional<std::string> recipe)
    {
        ++out.skipped_total;
        if (out.skipped.size() < FERDIUM_SKIPS_LISTED)
            out.skipped.push_back({std::move(name), std::string(reason), std::move(recipe)});
    }

    // Looks only at services from before this import, so two equal records of one export both come
    // in. The pointer leads into state.services and is no longer valid once a service is appended.
    const Service* present_before(const Service& s) const
    {
        for (std::size_t i = 0; i < services_before; ++i) {
            const Service& other = state.services[i];
            if (other.recipe_id == s.recipe_id && other.url == s.url && other.name == s.name)
                return &other;
        }
        return nullptr;
    }

    void remember(std::string_view ferdium_id, const std::string& service_id)
    {
        // A service without an id of its own cannot be a member: a workspace listing "" names nothing.
        if (!ferdium_id.empty())
            ids.insert_or_assign(std::string(ferdium_id), service_id);
    }

    // Takes one record to its end: a skip, a match or a new service. Only the last two are
    // remembered for the workspaces, so a workspace that lists a skipped service simply lacks it.
    void service(const json::Value& record)
    {
        // Kept in a local for the whole method, because the views of the address, team and user
        // agent point into it.
        const json::Value settings = nested(record, "settings", json::Value::value_t::object);
        const std::string_view ferdium_id = first_present_key(record, {"serviceId", "service_id"}).value_or("");
        const std::string_view exported = exported_recipe_id(record).value_or("");
        // An id without a mapping is tried in the catalogue as it stands.
        const std::string mapped(mapped_recipe_id(exported).value_or(exported));
        const Recipe* recipe = catalogue_recipes(mapped);

        std::string address;
        bool known_site_service = false;
        bool no_recipe = false;
        const std::string_view custom_url = trimmed_text(settings, "customUrl");
        const auto tmpl = team_template(mapped);
        const std::string_view team = trimmed_text(settings, "team");
        if (!custom_url.empty()) {
            address = custom_url.find("://") != std::string_view::npos ? std::string(custom_url)
                                                                       : "https://" + std::string(custom_url);
        } else if (tmpl && team_name(team)) {
            address = replace_all(*tmpl, TEAM_PLACEHOLDER, team);
        } else if (auto site = known_site(exported); !tmpl && !recipe && site) {
            address = *site;
            known_site_service = true;
        } else if (recipe) {
            address = recipe->url;
        } else {
            no_recipe = true;
        }
        // A catalogue recipe is kept even when the address is the user's own. Without one, a
        // service with an address becomes a custom site, and one without gets an empty id.
        const std::string recipe_id = recipe ? mapped : no_recipe ? std::string() : std::string(CUSTOM_RECIPE);
        const Recipe* own_recipe = catalogue_recipes(recipe_id);

        std::string name;
        // The record's name wins over the one in its settings as soon as it is a text, even if
        // nothing visible is left of it; the recipe's name then steps in.
        if (auto given = first_present_key(record, {"name"}))
            name = visible_text(*given, MAX_SERVICE_NAME_CHARS);
        else if (auto inner = first_present_key(settings, {"name"}))
            name = visible_text(*inner, MAX_SERVICE_NAME_CHARS);
        if (name.empty())
            name = own_recipe ? own_recipe->name : std::string(FALLBACK_NAME);

        const bool hibernates = bool_member(settings, "isHibernationEnabled").value_or(false);
        const bool keep_awake = !hibernates && keeps_awake(own_recipe);

        FerdiumUserFiles files;
        // Looked up by the id as exported, not the mapped one, since that is how the map is keyed.
        if (auto it = in.user_files.find(exported); it != in.user_files.end())
            files = it->second;

        std::optional<std::string> user_agent;
        if (auto agent = trimmed_text(settings, "userAgentPref");
            !agent.empty() && agent.size() <= MAX_USER_AGENT_BYTES && printable_ascii(agent))
            user_agent = std::string(agent);

        bool proxy = false;
        // A proxy counts only when it is switched on and has a host that is not blank.
        if (auto it = settings.find("proxy"); it != settings.end() && it->is_object())
            proxy = bool_member(*it, "isEnabled").value_or(false) && !trimmed_text(*it, "host").empty();

        json::Value built = json::Value::object();
        built["id"] = new_uuid();
        built["recipeId"] = recipe_id;
        built["name"] = name;
        built["url"] = address;
        // A switch that is missing or not a boolean takes the value given here: enabled,
        // notifications and badge on, muted and dark pages off.
        built["enabled"] = bool_member(settings, "isEnabled").value_or(true);
        built["notifications"] = bool_member(settings, "isNotificationEnabled").value_or(true);
        built["badge"] = bool_member(settings, "isBadgeEnabled").value_or(true);
        built["muted"] = bool_member(settings, "isMuted").value_or(false);
        built["keepAwake"] = keep_awake;
        built["darkPages"] = bool_member(settings, "isDarkModeEnabled").value_or(false);
        built["userAgent"] = text_or_null(user_agent);
        built["css"] = text_or_null(files.css);
        built["script"] = text_or_null(files.script);
        // A script from elsewhere runs only once the user turns it on, and only on the service's own site.
        built["scriptOff"] = true;
        built["scriptOwnSite"] = true;

        // Set only when the recipe carries a URL hint, so that a skip for want of an address can
        // name the recipe to set up.
        std::optional<std::string> hint_recipe;
        if (own_recipe && own_recipe->url_hint)
            hint_recipe = own_recipe->id;
        auto read = service_from_value(built);
        if (!read) {
            skip(name, SKIP_NO_ADDRESS, hint_recipe);
            return;
        }
        // Checked before the validation, so an address that is present but would be refused still
        // gives the proxy as the reason.
        if (proxy) {
            skip(name, address.empty() ? SKIP_NO_ADDRESS : SKIP_PROXY, std::nullopt);
            return;
        }
        auto valid = validate_service(std::move(*read));
        if (!valid) {
            skip(name, SKIP_NO_ADDRESS, hint_recipe);
            return;
        }
        // Compared after the validation, so that the address is in the form it has in the state.
        if (const Service* existing = present_before(*valid)) {
            ++out.existing;
            remember(ferdium_id, existing->id);
            return;
        }
        // The id and name have to be read before the service is moved into the state below.
        remember(ferdium_id, valid->id);
        if (valid->recipe_id == CUSTOM_RECIPE && exported != FERDIUM_CUSTOM_WEBSITE)
            count_site(known_site_service ? out.site_services : out.plain_sites, valid->name);
        state.services.push_back(std::move(*valid));
    }

    void workspace(const json::Value& record)
    {
        Workspace draft;
        draft.id = new_uuid();
        draft.name = std::string(first_present_key(record, {"name"}).value_or(""));
        // The colour follows from the number of workspaces already there: with five the new one
        // takes the sixth colour, with six the first again.
        draft.color = std::string(WORKSPACE_COLOURS[state.workspaces.size() % WORKSPACE_COLOURS.size()]);
        auto valid = validate_workspace(std::move(draft));
        if (!valid)
            return;
        std::string id;
        auto same = std::find_if(state.workspaces.begin(), state.workspaces.end(),
                                 [&](const Workspace& w) { return w.name == valid->name; });
        // A workspace of the same name keeps its id and colour and only gains members; this also
        // merges equal names within one export.
        if (same != state.workspaces.end()) {
            id = same->id;
        } else {
            id = valid->id;
            state.workspaces.push_back(std::move(*valid));
        }

        std::unordered_set<std::string> members;
        for (const json::Value& element : nested(record, "services", json::Value::value_t::array))
            add_mapped_service_id(ids, members, element);
        // Runs over older services too, as a matched one may have to join. The search keeps a
        // second import from adding the same workspace twice.
        for (Service& s : state.services)
            if (members.contains(s.id) && std::find(s.workspace_ids.begin(), s.workspace_ids.end(), id) == s.workspace_ids.end())
                s.workspace_ids.push_back(id);
    }
};

} // namespace

FerdiumMapping build_ferdium_import(const FerdiumExport& export_data, AppState& state)
{
    Mapper mapper{export_data, state, state.services.size(), {}, {}};
    std::vector<double> orders;
    for (const json::Value& service : export_data.services)
        orders.push_back(order_in(nested(service, "settings", json::Value::value_t::object), DEFAULT_SERVICE_ORDER));
    // Services must be finished before the workspaces start, because they fill the id map that
    // members are looked up in.
    for (std::size_t i : by_order(orders))
        mapper.service(export_data.services[i]);
    for (const auto& name : export_data.left_over_names)
        mapper.skip(name, SKIP_PAST_LIMIT, std::nullopt);
    // skip() has already counted the named ones. With 50 left over and 10 named, this adds the
    // other 40. There must never be more names than services left over, or the subtraction wraps.
    mapper.out.skipped_total += export_data.services_left_over - export_data.left_over_names.size();
    orders.clear();
    for (const json::Value& workspace : export_data.workspaces)
        orders.push_back(order_in(workspace, DEFAULT_WORKSPACE_ORDER));
    for (std::size_t i : by_order(orders))
        mapper.workspace(export_data.workspaces[i]);
    // A member of a local is not moved on return by itself; without std::move the whole summary
    // would be copied.
    return std::move(mapper.out);
}

} // namespace ombrix
