#pragma once

// One instance per user: the first process listens on a Unix socket in a folder only the user can open; a
// later launch connects, hands over its arguments and working folder (launch_message.h) and ends. The socket
// file has mode 0600, and both ends check the other's user id (SO_PEERCRED), so that a process of another
// user (root included, who passes every file permission) can neither hand a launch over nor receive one.

#include "platform/single_instance.h"

#include <glib.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace ombrix::platform::gtk {

using LogSink = std::function<void(std::string_view line)>;

// The user id of the process at the other end of a connected Unix socket, as the kernel recorded it when the
// connection was made.
std::optional<uid_t> peer_uid(int fd);

enum class HandOverStatus {
    accepted,         // the running instance took the launch
    nobody_listening, // no socket, or a socket file that nobody listens on any more
};

// Connects to `socket_path` and hands `launch` over. Errors: the socket belongs to another user, the running
// instance refused or did not answer within `answer_wait_ms`, or the connection failed otherwise.
std::expected<HandOverStatus, std::string> hand_over(const std::filesystem::path& socket_path,
                                                     const SecondLaunch& launch, int answer_wait_ms = 5000);

// The listening end in the first process. Connections are served by sources on the main context; the
// handler runs there, once per accepted launch.
class InstanceServer {
public:
    ~InstanceServer(); // stops listening and removes the socket file when it is still the one it made
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    const std::filesystem::path& socket_path() const { return m_path; }

    // Listens on `socket_path` (an existing file there is replaced: the caller knows nobody listens on it).
    static std::expected<std::unique_ptr<InstanceServer>, std::string>
    listen(std::filesystem::path socket_path, SecondLaunchHandler handler, LogSink log);

private:
    struct Connection;
    InstanceServer(std::filesystem::path path, int fd, SecondLaunchHandler handler, LogSink log);
    static gboolean on_listen_ready(gint fd, GIOCondition condition, gpointer self);
    static gboolean on_connection_ready(gint fd, GIOCondition condition, gpointer connection);
    static gboolean on_connection_timeout(gpointer connection);
    void accept_all();
    void drop(int fd);

    std::filesystem::path m_path;
    int m_fd;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    guint m_listen_source = 0;
    SecondLaunchHandler m_handler;
    LogSink m_log;
    std::map<int, std::unique_ptr<Connection>> m_connections;
};

struct InstanceClaim {
    InstanceRole role = InstanceRole::first;
    std::unique_ptr<InstanceServer> server; // the first process's listener
};

// The socket of `identifier` in `folder`: hands `ours` over when an instance of the same user listens there,
// else listens itself. A lock file beside the socket keeps two launches from both deciding they are first.
std::expected<InstanceClaim, std::string> claim_instance(const std::filesystem::path& folder,
                                                         std::string_view identifier, const SecondLaunch& ours,
                                                         SecondLaunchHandler on_launch, LogSink log);

} // namespace ombrix::platform::gtk
