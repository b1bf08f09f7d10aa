// POSIX sockets, threads and clock, for the native builds and their tests.
#ifndef _WIN32
#include "net_platform.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The current flags are read first so that adding O_NONBLOCK keeps whatever other flags the
// descriptor has.
void make_nonblocking(int fd)
{
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// pthread_create passes a single pointer, so the function and its argument travel together in one
// heap block.
struct ThreadStart {
    void (*run)(void *);
    void *arg;
};

void *thread_entry(void *p)
{
    // The pair is copied to this thread's stack and the block freed before run is called, so a
    // thread that lasts as long as the program holds no allocation.
    ThreadStart start = *(ThreadStart *)p;
    delete (ThreadStart *)p;
    start.run(start.arg);
    return nullptr;
}

int event_token;

}  // namespace

bool net_startup(void) { return true; }
void net_cleanup(void) {}

int net_listen(int port, NetSocket *out) { return net_listen_on(INADDR_ANY, port, out); }

// Address and port are in host byte order. On NET_LISTEN_OK the caller owns *out; on a failure it
// stays NET_INVALID.
int net_listen_on(uint32_t address, int port, NetSocket *out)
{
    *out = NET_INVALID;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return NET_LISTEN_NO_SOCKET;
    int one = 1;
    // Must come before bind: it lets the port be taken again while connections of an earlier run
    // linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons((uint16_t)port);
    // listen runs only after bind succeeds, and a failure of either is reported as
    // NET_LISTEN_IN_USE whatever errno says.
    if (bind(fd, (sockaddr *)&a, sizeof a) != 0 || listen(fd, NET_LISTEN_BACKLOG) != 0) {
        close(fd);
        return NET_LISTEN_IN_USE;
    }
    // A non-blocking listener lets net_accept return at once when no caller is waiting.
    make_nonblocking(fd);
    *out = fd;
    return NET_LISTEN_OK;
}

// NET_INVALID means either that no one is waiting or that accept failed; the two are not told
// apart. The new socket is switched to non-blocking itself, since Linux does not pass that mode on
// from the listener.
NetSocket net_accept(NetSocket listener)
{
    if (listener == NET_INVALID) return NET_INVALID;
    int fd = accept((int)listener, nullptr, nullptr);
    if (fd < 0) return NET_INVALID;
    make_nonblocking(fd);
    return fd;
}

int net_connect_start(const char *host, int port, NetSocket *out)
{
    *out = NET_INVALID;
    char service[16];
    std::snprintf(service, sizeof service, "%d", port);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // The name lookup blocks the calling thread for as long as the resolver takes; only the
    // connect below is non-blocking.
    if (getaddrinfo(host, service, &hints, &found) != 0 || !found) return NET_CONNECT_NO_ADDRESS;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        freeaddrinfo(found);
        return NET_CONNECT_NO_SOCKET;
    }
    make_nonblocking(fd);
    int rc = connect(fd, found->ai_addr, found->ai_addrlen);
    // ai_addr points into this list, so it can be freed only once connect has read it.
    freeaddrinfo(found);
    if (rc == 0) {
        *out = fd;
        return NET_CONNECT_DONE;
    }
    if (errno != EINPROGRESS) {
        close(fd);
        return NET_CONNECT_REFUSED;
    }
    *out = fd;
    return NET_CONNECT_PENDING;
}

// Returns 1 when connected, 0 while still pending and -1 when failed. A wait_ms of 0 only asks; a
// negative one makes poll wait without limit.
int net_connect_check(NetSocket s, int wait_ms)
{
    pollfd p{(int)s, POLLOUT, 0};
    int rc = poll(&p, 1, wait_ms);
    if (rc == 0) return 0;
    if (rc < 0) return errno == EINTR ? 0 : -1;
    int err = 0;
    socklen_t len = sizeof err;
    // A refused connection also wakes poll as writable, so SO_ERROR decides whether the attempt
    // succeeded. Reading it clears it, so a failure must be acted on now.
    if (getsockopt((int)s, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return -1;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return -1;
    return (p.revents & POLLOUT) ? 1 : 0;
}

int net_send(NetSocket s, const void *data, int length)
{
    // May take fewer bytes than length; the caller sends the rest later. MSG_NOSIGNAL turns a
    // write to a closed stream into an error return instead of a SIGPIPE that would end the
    // process.
    ssize_t n = send((int)s, data, (size_t)length, MSG_NOSIGNAL);
    if (n > 0) return (int)n;
    if (n == 0) return NET_IO_ERROR;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return NET_IO_WOULD_BLOCK;
    return NET_IO_ERROR;
}

int net_recv(NetSocket s, void *data, int length)
{
    ssize_t n = recv((int)s, data, (size_t)length, 0);
    if (n > 0) return (int)n;
    // Zero bytes mean the peer ended its sending side. A length of 0 would give the same result,
    // so callers must offer room.
    if (n == 0) return NET_IO_CLOSED;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return NET_IO_WOULD_BLOCK;
    if (errno == ECONNRESET || errno == ECONNABORTED) return NET_IO_CLOSED;
    return NET_IO_ERROR;
}

void net_close(NetSocket s)
{
    if (s != NET_INVALID) close((int)s);
}

// Ends only the sending direction: the peer reads what was already sent and then the end of the
// stream, while this side can still receive.
void net_shutdown_send(NetSocket s)
{
    if (s != NET_INVALID) shutdown((int)s, SHUT_WR);
}

void net_set_nodelay(NetSocket s)
{
    int one = 1;
    setsockopt((int)s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

uint32_t net_peer_address(NetSocket s)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getpeername((int)s, (sockaddr *)&a, &len) != 0 || a.sin_family != AF_INET) return 0;
    return ntohl(a.sin_addr.s_addr);
}

uint32_t net_local_address(NetSocket s)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getsockname((int)s, (sockaddr *)&a, &len) != 0 || a.sin_family != AF_INET) return 0;
    return ntohl(a.sin_addr.s_addr);
}

int net_local_port(NetSocket s)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getsockname((int)s, (sockaddr *)&a, &len) != 0 || a.sin_family != AF_INET) return 0;
    return ntohs(a.sin_port);
}

void net_set_blocking(NetSocket s, bool blocking)
{
    int flags = fcntl((int)s, F_GETFL, 0);
    fcntl((int)s, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

void net_set_timeouts(NetSocket s, int ms)
{
    // 1500 ms becomes 1 s and 500000 microseconds. The limits matter only on a blocking socket,
    // and 0 means no limit.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    setsockopt((int)s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt((int)s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

int net_wait_readable(NetSocket s, int wait_ms)
{
    pollfd p{(int)s, POLLIN, 0};
    int rc = poll(&p, 1, wait_ms);
    if (rc < 0) return errno == EINTR ? 0 : -1;
    // A hang-up or socket error also counts as readable, so the following receive is what reports
    // it.
    return rc > 0 ? 1 : 0;
}

// Unlike the TCP sockets above, this one is left blocking; callers choose with net_set_blocking.
NetSocket net_udp_open(void)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    return fd < 0 ? (NetSocket)NET_INVALID : (NetSocket)fd;
}

bool net_udp_bind(NetSocket s, uint32_t address, int port, bool reuse)
{
    if (reuse) {
        int one = 1;
        setsockopt((int)s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons((uint16_t)port);
    return bind((int)s, (sockaddr *)&a, sizeof a) == 0;
}

void net_set_broadcast(NetSocket s)
{
    int one = 1;
    setsockopt((int)s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
}

int net_send_to(NetSocket s, uint32_t address, int port, const void *data, int length)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons((uint16_t)port);
    ssize_t n = sendto((int)s, data, (size_t)length, MSG_NOSIGNAL, (sockaddr *)&a, sizeof a);
    if (n >= 0) return (int)n;
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? NET_IO_WOULD_BLOCK : NET_IO_ERROR;
}

// A result of 0 is an empty datagram, not a closed stream, and a datagram longer than length is
// cut to fit. Either output pointer may be null.
int net_recv_from(NetSocket s, void *data, int length, uint32_t *address, int *port)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ssize_t n = recvfrom((int)s, data, (size_t)length, 0, (sockaddr *)&a, &len);
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? NET_IO_WOULD_BLOCK : NET_IO_ERROR;
    if (address) *address = a.sin_family == AF_INET ? ntohl(a.sin_addr.s_addr) : 0;
    if (port) *port = a.sin_family == AF_INET ? ntohs(a.sin_port) : 0;
    return (int)n;
}

int net_host_addresses(uint32_t *out, int max)
{
    char name[129] = "";
    // The last byte is kept out of gethostname's reach and stays zero, because a cut name need not
    // be terminated.
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Asking for one socket type keeps the resolver from listing each address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0) return 0;
    int count = 0;
    for (addrinfo *a = found; a && count < max; a = a->ai_next) {
        if (a->ai_family != AF_INET || !a->ai_addr) continue;
        const uint32_t address = ntohl(((sockaddr_in *)a->ai_addr)->sin_addr.s_addr);
        bool seen = false;
        for (int k = 0; k < count; k++) seen = seen || out[k] == address;
        if (!seen) out[count++] = address;
    }
    freeaddrinfo(found);
    return count;
}

void net_computer_name(char *out, int size)
{
    if (size <= 0) return;
    char name[256] = "";
    if (gethostname(name, sizeof name - 1) != 0) name[0] = 0;
    std::snprintf(out, (size_t)size, "%s", name);
}

// The native run loop polls the stream itself; the event is only a token.
void *net_event_create(void) { return &event_token; }
void net_event_select(void *, NetSocket) {}
void net_event_reset(void *) {}
void net_event_close(void *) {}

bool net_thread_start(void (*run)(void *), void *arg)
{
    ThreadStart *start = new ThreadStart{run, arg};
    pthread_t t;
    // Once the thread exists it owns start; if creation fails no one else will free it, so it is
    // deleted here.
    if (pthread_create(&t, nullptr, thread_entry, start) != 0) {
        delete start;
        return false;
    }
    // No one joins the thread, so it is detached to release its resources when it ends.
    pthread_detach(t);
    return true;
}

uint32_t net_tick(void)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 12 s and 345678901 ns give 12345. The 32-bit result wraps after about 49.7 days, so compare
    // ticks by unsigned subtraction.
    return (uint32_t)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
}

void net_sleep(int ms)
{
    timespec ts{ms / 1000, (long)(ms % 1000) * 1000000L};
    // A signal can end the sleep early; the remainder is not slept.
    nanosleep(&ts, nullptr);
}

// getrandom may deliver fewer bytes than asked, so the loop continues from got. On failure the
// whole buffer is zeroed, so the result must be checked before the bytes are used.
bool net_random(void *out, size_t length)
{
    uint8_t *p = (uint8_t *)out;
    size_t got = 0;
    while (got < length) {
        ssize_t n = getrandom(p + got, length - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::memset(out, 0, length);
            return false;
        }
        got += (size_t)n;
    }
    return true;
}

FILE *net_program_open(void) { return std::fopen("/proc/self/exe", "rb"); }
#endif
