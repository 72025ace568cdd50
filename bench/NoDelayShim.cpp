// Preloaded into both sides of the send benchmarks: every TCP connection a
// process makes has Nagle's algorithm off, so neither side's small writes
// wait for the server's delayed acknowledgement.
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

extern "C" int connect(int fd, const struct sockaddr* address, socklen_t length)
{
    using Connect = int (*)(int, const struct sockaddr*, socklen_t);
    static const auto real = reinterpret_cast<Connect>(::dlsym(RTLD_NEXT, "connect"));
    int type = 0;
    socklen_t size = sizeof type;
    if (address && (address->sa_family == AF_INET || address->sa_family == AF_INET6) &&
        ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM) {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return real(fd, address, length);
}
