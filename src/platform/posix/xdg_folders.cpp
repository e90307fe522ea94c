/*
 * Derives the program's absolute per-user folders from environment variables. Base folders go
 * through absolute_value, which drops unusable values, and base_folder, which puts the XDG
 * variable before a path below HOME. Lookups run through the Env passed in, so the same code
 * serves the real environment and a table.
 */
#include "platform/posix/xdg_folders.h"

#include <cstdlib>

namespace ombrix::platform::posix {

namespace {

constexpr std::string_view NO_HOME = "Ombrix cannot find your home folder.";

std::optional<std::filesystem::path> absolute_value(const Env& env, std::string_view name)
{
    auto value = env(name);
    if (!value || value->empty())
        return std::nullopt;
    std::filesystem::path path(*value);
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

struct Base {
    std::string_view variable;
    std::string_view under_home;
};

std::optional<std::filesystem::path> base_folder(const Env& env, const std::optional<std::filesystem::path>& home,
                                                 const Base& base)
{
    if (auto xdg = absolute_value(env, base.variable))
        return xdg;
    // under_home has to stay relative, since an absolute right-hand path would replace home:
    // /home/ada with .local/share gives /home/ada/.local/share.
    if (home)
        return *home / base.under_home;
    return std::nullopt;
}

} // namespace

Env process_env()
{
    return [](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminating zero, which a string_view does not promise, hence the
        // temporary string.
        const char* value = std::getenv(std::string(name).c_str());
        if (!value)
            return std::nullopt;
        return std::string(value);
    };
}

std::expected<UserFolders, std::string> resolve_user_folders(const Env& env)
{
    auto home = absolute_value(env, "HOME");
    auto config = base_folder(env, home, {"XDG_CONFIG_HOME", ".config"});
    auto data = base_folder(env, home, {"XDG_DATA_HOME", ".local/share"});
    auto cache = base_folder(env, home, {"XDG_CACHE_HOME", ".cache"});
    auto state = base_folder(env, home, {"XDG_STATE_HOME", ".local/state"});
    // A missing HOME alone is no error: four absolute XDG values are enough, while one unresolved
    // base fails the whole call.
    if (!config || !data || !cache || !state)
        return std::unexpected(std::string(NO_HOME));

    UserFolders folders;
    folders.config = *config / APP_IDENTIFIER;
    folders.local_data = *data / APP_IDENTIFIER;
    folders.cache = *cache / APP_IDENTIFIER;
    folders.log = *state / APP_IDENTIFIER / "logs";
    return folders;
}

std::optional<std::filesystem::path> config_home(const Env& env)
{
    return base_folder(env, absolute_value(env, "HOME"), {"XDG_CONFIG_HOME", ".config"});
}

} // namespace ombrix::platform::posix
