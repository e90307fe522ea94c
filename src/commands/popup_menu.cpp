/*
 * Turns the chrome's JSON description of a menu into platform items, shows it at the given point
 * and answers with the picked id. Reading finishes before the desktop is involved, so a menu with
 * one bad item is refused as a whole. The reader's two methods call each other for submenus, with
 * the depth passed along and the item count shared. The reply is either used at once for a refusal
 * or kept until the menu closes.
 */
#include "commands/popup_menu.h"

#include "base/json.h"
#include "commands/not_available.h"
#include "shell/app.h"

#include <cmath>

namespace ombrix::commands {

namespace {

using platform::MenuItem;
using platform::MenuItemKind;

// One reader serves one request: its count runs on through all submenus, so the limit holds for
// the whole menu and not for each list.
struct Reader {
    std::size_t count = 0;

    // The top list is depth 1, so with a limit of 3 a submenu within a submenu still reads and one
    // level more is refused.
    std::expected<std::vector<MenuItem>, std::string> list(const json::Value& value, std::size_t depth)
    {
        if (!value.is_array())
            return std::unexpected(std::string("The menu's items must be a list."));
        if (depth > MENU_MAX_DEPTH)
            return std::unexpected(std::string("The menu nests too deep."));
        std::vector<MenuItem> items;
        for (const auto& entry : value) {
            // Counted before the entry is read, so separators and submenu titles count too: entry
            // 400 passes and 401 is refused.
            if (++count > MENU_MAX_ITEMS)
                return std::unexpected(std::string("The menu has too many items."));
            auto item = one(entry, depth);
            if (!item)
                return std::unexpected(std::move(item.error()));
            items.push_back(std::move(*item));
        }
        return items;
    }

    // The order of the checks matters: a separator needs nothing else, text and \"enabled\" apply
    // to all other kinds, and the id is asked for only once a submenu is ruled out.
    std::expected<MenuItem, std::string> one(const json::Value& entry, std::size_t depth)
    {
        MenuItem item;
        if (entry.is_string() && entry.get_ref<const std::string&>() == "-") {
            item.kind = MenuItemKind::separator;
            return item;
        }
        if (!entry.is_object())
            return std::unexpected(std::string("A menu item must be an object or \"-\"."));
        auto text = entry.find("text");
        if (text == entry.end() || !text->is_string() || text->get_ref<const std::string&>().empty())
            return std::unexpected(std::string("A menu item needs a text."));
        item.text = text->get<std::string>();
        // The size is in bytes, so text outside ASCII reaches the limit with fewer characters.
        if (item.text.size() > MENU_MAX_TEXT)
            return std::unexpected(std::string("A menu item's text is too long."));
        if (auto enabled = entry.find("enabled"); enabled != entry.end()) {
            if (!enabled->is_boolean())
                return std::unexpected(std::string("A menu item's \"enabled\" must be true or false."));
            item.enabled = enabled->get<bool>();
        }
        // An entry with \"items\" is a submenu and returns here; an \"id\" or \"checked\" beside
        // it is not read.
        if (auto children = entry.find("items"); children != entry.end()) {
            auto read = list(*children, depth + 1);
            if (!read)
                return std::unexpected(std::move(read.error()));
            item.kind = MenuItemKind::submenu;
            item.children = std::move(*read);
            return item;
        }
        auto id = entry.find("id");
        if (id == entry.end() || !id->is_string() || id->get_ref<const std::string&>().empty() ||
            id->get_ref<const std::string&>().size() > MENU_MAX_TEXT)
            return std::unexpected(std::string("A menu item needs an id."));
        item.id = id->get<std::string>();
        // The key's presence makes it a check item, so \"checked\": false gives an unticked one
        // and not a plain one.
        if (auto checked = entry.find("checked"); checked != entry.end()) {
            if (!checked->is_boolean())
                return std::unexpected(std::string("A menu item's \"checked\" must be true or false."));
            item.kind = MenuItemKind::check;
            item.checked = checked->get<bool>();
        }
        return item;
    }
};

std::expected<double, std::string> coordinate(const json::Value& args, const char* key)
{
    auto at = args.find(key);
    if (at == args.end() || !at->is_number())
        return std::unexpected(std::string("The menu needs a point to open at."));
    double v = at->get<double>();
    // Both signs pass up to a million; 1e300 is finite but is still refused. Negative values are
    // dealt with by the caller.
    if (!std::isfinite(v) || std::fabs(v) > 1e6)
        return std::unexpected(std::string("The menu's point is out of range."));
    return v;
}

} // namespace

std::expected<MenuRequest, std::string> read_menu_request(std::string_view args_json)
{
    auto args = json::parse(args_json);
    if (!args || !args->is_object())
        return std::unexpected(std::string("The menu does not read."));
    auto items = args->find("items");
    if (items == args->end())
        return std::unexpected(std::string("The menu's items must be a list."));
    Reader reader;
    auto read = reader.list(*items, 1);
    if (!read)
        return std::unexpected(std::move(read.error()));
    // Just the top list must hold something; a submenu with an empty list is accepted.
    if (read->empty())
        return std::unexpected(std::string("The menu has no items."));
    auto x = coordinate(*args, "x");
    if (!x)
        return std::unexpected(std::move(x.error()));
    auto y = coordinate(*args, "y");
    if (!y)
        return std::unexpected(std::move(y.error()));
    // A point left of or above the origin moves to the edge: x 10.5 and y -4 become 10.5 and 0.
    return MenuRequest{std::move(*read), {std::max(0.0, *x), std::max(0.0, *y)}};
}

// The bar belongs to the prefix, so a plain \"menu\" is not matched.
bool is_menu_command(std::string_view name)
{
    return name.starts_with("menu|");
}

// The early branches answer and return at once. A menu that opens leaves the answer to the
// callback, which may come long after this call has ended.
void run_menu_command(App& app, const platform::InvokeCall& call, platform::InvokeReply reply)
{
    if (call.name != "menu|popup") {
        reply(std::unexpected(not_available_text(call.name)));
        return;
    }
    auto request = read_menu_request(call.args_json);
    if (!request) {
        reply(std::unexpected(std::move(request.error())));
        return;
    }
    auto* menus = app.system().popup_menus();
    if (!menus) {
        reply(std::unexpected(not_available_text(call.name)));
        return;
    }
    // Both the callback and the failure branch below need the reply, so they share it; `reply`
    // itself is moved from and must not be used after this.
    auto shared_reply = std::make_shared<platform::InvokeReply>(std::move(reply));
    // The id goes out as JSON text, so sleep is answered with its quotes, while a menu closed
    // without a pick answers a bare null.
    auto shown = menus->popup(call.webview_label, request->items, request->at,
                              [shared_reply](std::optional<std::string> picked) {
                                  (*shared_reply)(picked ? json::Value(*picked).dump() : std::string("null"));
                              });
    if (!shown)
        (*shared_reply)(std::unexpected(std::move(shown.error())));
}

} // namespace ombrix::commands
