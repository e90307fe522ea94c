/*
 * Makes one process the first instance and lets later launches hand themselves to it over a Unix
 * socket. claim_instance takes a file lock, tries hand_over, and binds the socket through
 * InstanceServer::listen only when nobody is listening. The server then works from GLib sources:
 * one accepts, and each connection has one that reads and one that limits its time. The
 * connections sit in a map until drop takes them out. Both ends check the other's user id before a
 * launch is sent or read.
 */
#include "platform/gtk/instance_socket.h"

#include "platform/gtk/launch_message.h"

#include <glib-unix.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <utility>

namespace ombrix::platform::gtk {

namespace {

// A connection that has not sent a whole launch by then is dropped, so a stuck client holds nothing.
constexpr guint CONNECTION_TIMEOUT_S = 10;

std::string errno_text(int error)
{
    return std::strerror(error);
}

// Owns a descriptor and closes it on every way out, early error returns included. Copying is
// disabled so that it is not closed twice; release() passes the ownership on and leaves -1 behind.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

std::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // The terminating NUL has to fit as well, hence >=: with the 108 bytes of sun_path on Linux,
    // the longest path is 107 bytes.
    if (text.size() >= sizeof(address.sun_path))
        return std::unexpected("the single-instance socket path " + text + " is too long for a Unix socket");
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// send may take only part of the bytes, so the rest is sent in further rounds. MSG_NOSIGNAL turns
// a closed peer into an error return, where SIGPIPE would end the process by default.
bool send_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

// The kernel supplies these credentials, so the answer does not depend on anything the peer sends.
std::optional<uid_t> peer_uid(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof(credentials))
        return std::nullopt;
    return credentials.uid;
}

std::expected<HandOverStatus, std::string> hand_over(const std::filesystem::path& socket_path,
                                                     const SecondLaunch& launch, int answer_wait_ms)
{
    auto address = socket_address(socket_path);
    if (!address)
        return std::unexpected(address.error());
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return std::unexpected("no socket for the single-instance check: " + errno_text(errno));
    int rc;
    do
        rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address));
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // ENOENT means there is no socket file, ECONNREFUSED that a file is there but no process
        // listens on it. Only these two let the caller become the first instance; other failures
        // are reported as errors.
        if (errno == ENOENT || errno == ECONNREFUSED)
            return HandOverStatus::nobody_listening;
        return std::unexpected("cannot reach the running Ombrix at " + socket_path.string() + ": " +
                               errno_text(errno));
    }

    // Checked before sending, so that the launch does not reach a process of another user.
    auto owner = peer_uid(fd.get());
    if (!owner || *owner != ::geteuid())
        return std::unexpected("the single-instance socket " + socket_path.string() +
                               " belongs to another user");

    if (!send_all(fd.get(), encode_launch(launch)))
        return std::unexpected("the running Ombrix closed the connection: " + errno_text(errno));

    pollfd wait{fd.get(), POLLIN, 0};
    do
        rc = ::poll(&wait, 1, answer_wait_ms);
    while (rc < 0 && errno == EINTR);
    if (rc == 0)
        return std::unexpected("the running Ombrix did not answer");
    char answer = 0;
    ssize_t n;
    do
        n = ::recv(fd.get(), &answer, 1, 0);
    while (n < 0 && errno == EINTR);
    // A server that drops the connection without accepting makes recv return 0, which counts as a
    // refusal just like a wrong byte.
    if (n != 1 || answer != LAUNCH_ACCEPTED)
        return std::unexpected("the running Ombrix refused the launch");
    return HandOverStatus::accepted;
}

// --- the listening end

struct InstanceServer::Connection {
    // Not owned. The server's destructor drops its connections first, so this pointer stays valid
    // as long as the connection lives.
    InstanceServer* server;
    int fd;
    std::string received;
    // GLib source ids; 0 means that there is no source for drop to remove.
    guint watch = 0;
    guint timeout = 0;
};

InstanceServer::InstanceServer(std::filesystem::path path, int fd, SecondLaunchHandler handler, LogSink log)
    : m_path(std::move(path)), m_fd(fd), m_handler(std::move(handler)), m_log(std::move(log))
{
    // Device and inode identify the socket file just bound, so the destructor can tell it from a
    // later file of the same name.
    struct stat st {};
    if (::lstat(m_path.c_str(), &st) == 0) {
        m_device = st.st_dev;
        m_inode = st.st_ino;
    }
    m_listen_source = g_unix_fd_add(m_fd, G_IO_IN, &InstanceServer::on_listen_ready, this);
}

InstanceServer::~InstanceServer()
{
    // drop erases the entry it is given, so the loop takes the first one until the map is empty.
    while (!m_connections.empty())
        drop(m_connections.begin()->first);
    if (m_listen_source)
        g_source_remove(m_listen_source);
    ::close(m_fd);
    // A later first instance may have replaced the file already; that one is not ours to remove.
    struct stat st {};
    if (::lstat(m_path.c_str(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode)
        ::unlink(m_path.c_str());
}

std::expected<std::unique_ptr<InstanceServer>, std::string>
InstanceServer::listen(std::filesystem::path socket_path, SecondLaunchHandler handler, LogSink log)
{
    auto address = socket_address(socket_path);
    if (!address)
        return std::unexpected(address.error());
    // Non-blocking, so that accept_all can go on until nothing is waiting without stalling the
    // main loop.
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0)
        return std::unexpected("no socket for the single-instance check: " + errno_text(errno));
    ::unlink(socket_path.c_str());
    // bind fails if the name exists, even when no process uses it any more, which is why the old
    // file is unlinked first. The caller must therefore know that nobody listens there;
    // claim_instance finds out under its lock.
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0)
        return std::unexpected("cannot listen on " + socket_path.string() + ": " + errno_text(errno));
    // The folder is private already; the mode keeps the socket so when the folder's mode is loosened.
    if (::chmod(socket_path.c_str(), 0600) != 0 || ::listen(fd.get(), 16) != 0) {
        // Saved at once because unlink may overwrite errno before the message is built.
        int error = errno;
        ::unlink(socket_path.c_str());
        return std::unexpected("cannot listen on " + socket_path.string() + ": " + errno_text(error));
    }
    return std::unique_ptr<InstanceServer>(
        new InstanceServer(std::move(socket_path), fd.release(), std::move(handler), std::move(log)));
}

gboolean InstanceServer::on_listen_ready(gint, GIOCondition, gpointer self)
{
    static_cast<InstanceServer*>(self)->accept_all();
    return G_SOURCE_CONTINUE;
}

void InstanceServer::accept_all()
{
    for (;;) {
        // The flags are given again because on Linux an accepted socket does not inherit them from
        // the listening one.
        int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            // Usually EAGAIN: the queue is empty, and the listening source calls again when
            // another client arrives.
            return;
        }
        auto uid = peer_uid(fd);
        if (!uid || *uid != ::geteuid()) {
            if (m_log)
                m_log("second launch refused: it came from another user (uid " +
                      (uid ? std::to_string(*uid) : std::string("unknown")) + ")");
            ::close(fd);
            continue;
        }
        // Allocated on the heap so that the address given to the GLib callbacks stays the same
        // when the pointer moves into the map.
        auto connection = std::make_unique<Connection>();
        connection->server = this;
        connection->fd = fd;
        connection->watch = g_unix_fd_add(fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                          &InstanceServer::on_connection_ready, connection.get());
        connection->timeout =
            g_timeout_add_seconds(CONNECTION_TIMEOUT_S, &InstanceServer::on_connection_timeout, connection.get());
        m_connections.emplace(fd, std::move(connection));
    }
}

gboolean InstanceServer::on_connection_timeout(gpointer data)
{
    auto* connection = static_cast<Connection*>(data);
    // Returning G_SOURCE_REMOVE ends this source, so its id is cleared and drop removes only the
    // watch.
    connection->timeout = 0;
    connection->server->drop(connection->fd);
    return G_SOURCE_REMOVE;
}

gboolean InstanceServer::on_connection_ready(gint fd, GIOCondition, gpointer data)
{
    auto* connection = static_cast<Connection*>(data);
    // Copied out of the connection because drop frees it while the server is still needed below.
    InstanceServer* server = connection->server;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The client closed or failed before a whole launch had arrived, so there is nothing to
        // answer.
        if (n <= 0) {
            connection->watch = 0;
            server->drop(fd);
            return G_SOURCE_REMOVE;
        }
        connection->received.append(buffer, static_cast<std::size_t>(n));
        // Ends this round of reading, so a client that keeps sending cannot hold the main loop
        // here.
        if (connection->received.size() > LAUNCH_MESSAGE_MAX_BYTES + 8)
            break;
    }

    auto launch = decode_launch(connection->received);
    // The bytes so far stay in `received` and the next call appends to them; the timeout keeps
    // running meanwhile.
    if (!launch && launch.error() == LaunchDecodeError::incomplete)
        return G_SOURCE_CONTINUE;
    connection->watch = 0;
    if (launch) {
        // The answer goes out before the handler runs, so the waiting launch does not spend its
        // time limit on the handler's work.
        char accepted = LAUNCH_ACCEPTED;
        (void)::send(fd, &accepted, 1, MSG_NOSIGNAL);
    } else if (server->m_log) {
        server->m_log("second launch ignored: its message was malformed");
    }
    // Frees the connection, so from here on only local variables and the server are used.
    server->drop(fd);
    if (launch && server->m_handler)
        server->m_handler(std::move(*launch));
    return G_SOURCE_REMOVE;
}

// The sources are removed before the descriptor is closed, so GLib does not go on polling a number
// that a new file could take over. An unknown descriptor is ignored.
void InstanceServer::drop(int fd)
{
    auto it = m_connections.find(fd);
    if (it == m_connections.end())
        return;
    auto& connection = *it->second;
    if (connection.watch)
        g_source_remove(connection.watch);
    if (connection.timeout)
        g_source_remove(connection.timeout);
    ::close(connection.fd);
    m_connections.erase(it);
}

// --- claiming

std::expected<InstanceClaim, std::string> claim_instance(const std::filesystem::path& folder,
                                                         std::string_view identifier, const SecondLaunch& ours,
                                                         SecondLaunchHandler on_launch, LogSink log)
{
    auto socket_path = folder / (std::string(identifier) + ".sock");
    auto lock_path = folder / (std::string(identifier) + ".lock");

    // O_NOFOLLOW refuses a link under this name. The lock file is left in place, since deleting it
    // could let two launches hold locks on different files of the same name.
    Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0)
        return std::unexpected("cannot open " + lock_path.string() + ": " + errno_text(errno));
    int rc;
    // Waits while another launch is claiming. If two start together, the first finds nobody,
    // listens and releases the lock on return; the second then gets the lock and finds the socket
    // ready.
    do
        rc = ::flock(lock.get(), LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return std::unexpected("cannot lock " + lock_path.string() + ": " + errno_text(errno));

    auto handed = hand_over(socket_path, ours);
    // A running instance that does not answer or refuses keeps its socket: the error is returned
    // and nothing is taken over.
    if (!handed)
        return std::unexpected(handed.error());
    if (*handed == HandOverStatus::accepted)
        return InstanceClaim{InstanceRole::handed, nullptr};

    auto server = InstanceServer::listen(socket_path, std::move(on_launch), std::move(log));
    if (!server)
        return std::unexpected(server.error());
    return InstanceClaim{InstanceRole::first, std::move(*server)};
}

} // namespace ombrix::platform::gtk
