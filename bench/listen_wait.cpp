// Waits until something listens on a TCP port of this network namespace, for the
// transfer benchmark: both sides of every case (the program's receiver and nc) are
// awaited by it, so the wait costs each the same.
//
//   pelican-bench-listen-wait PORT     exits 0 once PORT listens, 1 after 30 s
//
// One process asks the kernel through netlink (sock_diag, listening sockets only) every
// millisecond. A shell loop that starts `ss` for every question costs a process start
// each time, about 5 ms of CPU on two cores, which the program's receiver, still
// starting while it is asked, pays and nc, listening at once, does not.
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Whether a socket of the family listens on port; -1 when the kernel could not be asked.
int Listens(int diag, int family, unsigned port) {
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } query{};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    query.request.sdiag_family = static_cast<unsigned char>(family);
    query.request.sdiag_protocol = IPPROTO_TCP;
    query.request.idiag_states = 1u << TCP_LISTEN;
    if (send(diag, &query, sizeof query, 0) != ssize_t(sizeof query)) return -1;
    int found = 0;
    alignas(nlmsghdr) char reply[16384];
    for (;;) {
        ssize_t got = recv(diag, reply, sizeof reply, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return -1;
        size_t left = size_t(got);
        for (auto* message = reinterpret_cast<nlmsghdr*>(reply); NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left)) {
            if (message->nlmsg_type == NLMSG_DONE) return found;
            if (message->nlmsg_type == NLMSG_ERROR) return -1;
            auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
            if (ntohs(socket->id.idiag_sport) == port) found = 1;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pelican-bench-listen-wait PORT\n");
        return 2;
    }
    unsigned port = unsigned(std::strtoul(argv[1], nullptr, 10));
    int diag = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag < 0) {
        std::perror("pelican-bench-listen-wait: netlink");
        return 2;
    }
    const timespec pause{0, 1000 * 1000};
    for (int asked = 0; asked < 30 * 1000; ++asked) {
        int v4 = Listens(diag, AF_INET, port);
        int v6 = v4 == 1 ? 0 : Listens(diag, AF_INET6, port);
        if (v4 < 0 && v6 < 0) {
            std::fprintf(stderr, "pelican-bench-listen-wait: the kernel did not answer\n");
            return 2;
        }
        if (v4 == 1 || v6 == 1) return 0;
        nanosleep(&pause, nullptr);
    }
    return 1;
}
