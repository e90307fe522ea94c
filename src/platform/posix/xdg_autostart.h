#pragma once

// Launch at login on desktops that follow the XDG autostart rules: an entry file in the user's autostart
// folder starts the program at sign-in; a user entry with Hidden=true masks one of the same name that the
// system provides for every user.

#include "platform/login_item.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::platform::posix {

class XdgAutostart final : public LoginItem {
public:
    // `config_home` is the user's configuration folder, `config_dirs` the system's, most important first.
    XdgAutostart(std::filesystem::path config_home, std::vector<std::filesystem::path> config_dirs);
    // The folders of $XDG_CONFIG_HOME (else ~/.config) and $XDG_CONFIG_DIRS (else /etc/xdg).
    static XdgAutostart from_environment();

    std::expected<void, std::string> enable(std::string_view name, std::string_view command) override;
    std::expected<void, std::string> disable(std::string_view name) override;

    std::filesystem::path user_entry(std::string_view name) const;

private:
    std::expected<void, std::string> write_entry(std::string_view name, const std::string& text);

    std::filesystem::path m_config_home;
    std::vector<std::filesystem::path> m_config_dirs;
};

// The entry that starts `program_path`, and the one that masks a system entry of the same name.
std::string autostart_entry_text(std::string_view name, std::string_view program_path);
std::string autostart_mask_text(std::string_view name);

} // namespace ombrix::platform::posix
