// A helper of the single-instance tests, run under another user id (setpriv) to play the other side:
//
//   hand_over_probe send <socket>    connects and sends a launch without checking who listens, as a hostile
//                                    client would; prints "accepted" or "refused"
//   hand_over_probe claim <socket>   hands a launch over the way the program does; prints the outcome
//   hand_over_probe listen <socket>  listens like a first instance; prints "listening", then serves until
//                                    it is ended

#include "platform/gtk/instance_socket.h"
#include "platform/gtk/launch_message.h"

#include <glib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace ombrix::platform;

namespace {

int send_unchecked(const char* path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        std::printf("cannot connect: %s\n", std::strerror(errno));
        return 1;
    }
    std::string message = gtk::encode_launch({{"probe", "--quit"}, "/"});
    if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) != ssize_t(message.size())) {
        std::printf("refused\n");
        return 0;
    }
    char answer = 0;
    std::printf(::recv(fd, &answer, 1, 0) == 1 && answer == gtk::LAUNCH_ACCEPTED ? "accepted\n" : "refused\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    std::string mode = argv[1];
    if (mode == "send")
        return send_unchecked(argv[2]);
    if (mode == "claim") {
        auto handed = gtk::hand_over(argv[2], {{"probe", "--quit"}, "/"});
        if (!handed)
            std::printf("error: %s\n", handed.error().c_str());
        else
            std::printf(*handed == gtk::HandOverStatus::accepted ? "accepted\n" : "nobody listening\n");
        return 0;
    }
    if (mode == "listen") {
        auto server = gtk::InstanceServer::listen(argv[2], [](SecondLaunch) { std::printf("launch\n"); },
                                                  [](std::string_view line) {
                                                      std::printf("log: %.*s\n", int(line.size()), line.data());
                                                  });
        if (!server) {
            std::printf("error: %s\n", server.error().c_str());
            return 1;
        }
        std::printf("listening\n");
        std::fflush(stdout);
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        g_main_loop_run(loop);
        return 0;
    }
    return 2;
}
