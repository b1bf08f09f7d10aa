// Windows Sockets 2.2, a Win32 thread and event, GetTickCount and SystemFunction036.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "net_platform.h"

namespace {

// CreateThread hands over one pointer, so the function and its argument share a heap block that
// thread_entry frees.
struct ThreadStart {
    void (*run)(void *);
    void *arg;
};

DWORD WINAPI thread_entry(LPVOID p)
{
    // Copied and freed before run starts, so the block does not live as long as the thread.
    ThreadStart start = *(ThreadStart *)p;
    delete (ThreadStart *)p;
    start.run(start.arg);
    return 0;
}

void make_nonblocking(SOCKET s)
{
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
}

}  // namespace

// Winsock calls fail until this has succeeded, and each success needs its own net_cleanup.
bool net_startup(void)
{
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void net_cleanup(void) { WSACleanup(); }

int net_listen(int port, NetSocket *out) { return net_listen_on(INADDR_ANY, port, out); }

// Takes host byte order and gives the caller ownership of *out only with NET_LISTEN_OK; every
// early return leaves NET_INVALID there.
int net_listen_on(uint32_t address, int port, NetSocket *out)
{
    *out = NET_INVALID;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return NET_LISTEN_NO_SOCKET;
    BOOL one = TRUE;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, (const char *)&one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons((u_short)port);
    // Any bind or listen failure closes the socket and becomes NET_LISTEN_IN_USE, without looking
    // at the Winsock error.
    if (bind(s, (sockaddr *)&a, sizeof a) != 0 || listen(s, NET_LISTEN_BACKLOG) != 0) {
        closesocket(s);
        return NET_LISTEN_IN_USE;
    }
    make_nonblocking(s);
    *out = (NetSocket)s;
    return NET_LISTEN_OK;
}

// An empty queue and a failed accept both give NET_INVALID, so a caller can simply loop until it
// sees that value.
NetSocket net_accept(NetSocket listener)
{
    if (listener == NET_INVALID) return NET_INVALID;
    SOCKET s = accept((SOCKET)listener, nullptr, nullptr);
    if (s == INVALID_SOCKET) return NET_INVALID;
    make_nonblocking(s);
    return (NetSocket)s;
}

int net_connect_start(const char *host, int port, NetSocket *out)
{
    *out = NET_INVALID;
    char service[16];
    std::snprintf(service, sizeof service, "%d", port);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *found = nullptr;
    // The lookup runs synchronously and can hold the calling thread for some time, before any
    // socket exists. Only IPv4 results are asked for, to match the AF_INET socket below.
    if (getaddrinfo(host, service, &hints, &found) != 0 || !found) return NET_CONNECT_NO_ADDRESS;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        freeaddrinfo(found);
        return NET_CONNECT_NO_SOCKET;
    }
    // Must precede connect, which would otherwise block until the attempt is settled.
    make_nonblocking(s);
    int rc = connect(s, found->ai_addr, (int)found->ai_addrlen);
    freeaddrinfo(found);
    if (rc == 0) {
        *out = (NetSocket)s;
        return NET_CONNECT_DONE;
    }
    // Winsock reports a connection under way as WSAEWOULDBLOCK, where POSIX uses EINPROGRESS. Any
    // other error ends the attempt, and the socket is closed here because the caller never
    // receives it.
    if (WSAGetLastError() != WSAEWOULDBLOCK) {
        closesocket(s);
        return NET_CONNECT_REFUSED;
    }
    *out = (NetSocket)s;
    return NET_CONNECT_PENDING;
}

// Gives 1 for connected, 0 for still pending after wait_ms and -1 for failed. It does not close
// the socket on failure; that stays with the caller.
int net_connect_check(NetSocket sock, int wait_ms)
{
    SOCKET s = (SOCKET)sock;
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    // Windows reports a failed non-blocking connect through the exception set rather than the
    // writable one, so without this a refusal would look like a timeout.
    FD_SET(s, &failed);
    timeval tv{wait_ms / 1000, (wait_ms % 1000) * 1000};
    // Winsock ignores the first argument, which exists for compatibility with Berkeley sockets. A
    // wait of 1500 ms is passed as 1 s and 500000 microseconds.
    int rc = select(0, nullptr, &writable, &failed, &tv);
    if (rc == 0) return 0;
    if (rc < 0) return -1;
    int err = 0;
    int len = sizeof err;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, (char *)&err, &len) != 0 || err != 0) return -1;
    if (FD_ISSET(s, &failed) || !FD_ISSET(s, &writable)) return -1;
    return 1;
}

int net_send(NetSocket s, const void *data, int length)
{
    // No flag is needed here, as Windows raises no signal for a broken stream. The count returned
    // can be below length, and the caller keeps the remainder.
    int n = send((SOCKET)s, (const char *)data, length, 0);
    if (n > 0) return n;
    if (n == 0) return NET_IO_ERROR;
    return WSAGetLastError() == WSAEWOULDBLOCK ? NET_IO_WOULD_BLOCK : NET_IO_ERROR;
}

int net_recv(NetSocket s, void *data, int length)
{
    int n = recv((SOCKET)s, (char *)data, length, 0);
    if (n > 0) return n;
    if (n == 0) return NET_IO_CLOSED;
    int err = WSAGetLastError();
    if (err == WSAEWOULDBLOCK) return NET_IO_WOULD_BLOCK;
    // A reset or aborted connection is reported like an orderly close, so callers handle a
    // vanished peer in one way.
    if (err == WSAECONNRESET || err == WSAECONNABORTED) return NET_IO_CLOSED;
    return NET_IO_ERROR;
}

void net_close(NetSocket s)
{
    if (s != NET_INVALID) closesocket((SOCKET)s);
}

// The receiving direction stays open after this, so the socket still needs net_close.
void net_shutdown_send(NetSocket s)
{
    if (s != NET_INVALID) shutdown((SOCKET)s, SD_SEND);
}

void net_set_nodelay(NetSocket s)
{
    BOOL one = TRUE;
    setsockopt((SOCKET)s, IPPROTO_TCP, TCP_NODELAY, (const char *)&one, sizeof one);
}

uint32_t net_peer_address(NetSocket s)
{
    sockaddr_in a{};
    int len = sizeof a;
    if (getpeername((SOCKET)s, (sockaddr *)&a, &len) != 0 || a.sin_family != AF_INET) return 0;
    return ntohl(a.sin_addr.s_addr);
}

uint32_t net_local_address(NetSocket s)
{
    sockaddr_in a{};
    int len = sizeof a;
    if (getsockname((SOCKET)s, (sockaddr *)&a, &len) != 0 || a.sin_family != AF_INET) return 0;
    return ntohl(a.sin_addr.s_addr);
}

// After a bind to port 0 this is how to learn which port the system chose; 0 means the query
// failed.
int net_local_port(NetSocket s)
{
    sockaddr_in a{};
    int len = sizeof a;
    if (getsockname((SOCKET)s, (sockaddr *)&a, &len) != 0 || a.sin_family != AF_INET) return 0;
    return ntohs(a.sin_port);
}

void net_set_blocking(NetSocket s, bool blocking)
{
    // FIONBIO takes the opposite sense: nonzero turns non-blocking mode on.
    u_long on = blocking ? 0 : 1;
    ioctlsocket((SOCKET)s, FIONBIO, &on);
}

void net_set_timeouts(NetSocket s, int ms)
{
    // Winsock takes these two options as a DWORD of milliseconds, not as the timeval POSIX
    // expects.
    DWORD t = (DWORD)ms;
    setsockopt((SOCKET)s, SOL_SOCKET, SO_RCVTIMEO, (const char *)&t, sizeof t);
    setsockopt((SOCKET)s, SOL_SOCKET, SO_SNDTIMEO, (const char *)&t, sizeof t);
}

int net_wait_readable(NetSocket sock, int wait_ms)
{
    SOCKET s = (SOCKET)sock;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval tv{wait_ms / 1000, (wait_ms % 1000) * 1000};
    // A closed stream also makes select report the socket as readable; the next receive then
    // returns the close.
    int rc = select(0, &readable, nullptr, nullptr, &tv);
    if (rc < 0) return -1;
    return rc > 0 ? 1 : 0;
}

NetSocket net_udp_open(void)
{
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    return s == INVALID_SOCKET ? (NetSocket)NET_INVALID : (NetSocket)s;
}

bool net_udp_bind(NetSocket s, uint32_t address, int port, bool reuse)
{
    if (reuse) {
        BOOL one = TRUE;
        // Has an effect only if set before bind, which is why it is a parameter here and not a
        // separate call.
        setsockopt((SOCKET)s, SOL_SOCKET, SO_REUSEADDR, (const char *)&one, sizeof one);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons((u_short)port);
    return bind((SOCKET)s, (sockaddr *)&a, sizeof a) == 0;
}

void net_set_broadcast(NetSocket s)
{
    BOOL one = TRUE;
    setsockopt((SOCKET)s, SOL_SOCKET, SO_BROADCAST, (const char *)&one, sizeof one);
}

int net_send_to(NetSocket s, uint32_t address, int port, const void *data, int length)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons((u_short)port);
    int n = sendto((SOCKET)s, (const char *)data, length, 0, (sockaddr *)&a, sizeof a);
    // Zero is a success here, since an empty datagram is valid; on a stream net_send treats it as
    // an error.
    if (n >= 0) return n;
    return WSAGetLastError() == WSAEWOULDBLOCK ? NET_IO_WOULD_BLOCK : NET_IO_ERROR;
}

// A receive timeout is reported as NET_IO_WOULD_BLOCK, so a blocking socket with net_set_timeouts
// and a non-blocking one are handled alike. A cut datagram returns length, the number of bytes
// actually stored.
int net_recv_from(NetSocket s, void *data, int length, uint32_t *address, int *port)
{
    sockaddr_in a{};
    int len = sizeof a;
    int n = recvfrom((SOCKET)s, (char *)data, length, 0, (sockaddr *)&a, &len);
    if (n < 0) {
        int err = WSAGetLastError();
        // A datagram longer than the buffer arrives cut; one refused earlier is skipped.
        if (err == WSAEMSGSIZE) n = length;
        else
            return (err == WSAEWOULDBLOCK || err == WSAETIMEDOUT || err == WSAECONNRESET) ? NET_IO_WOULD_BLOCK
                                                                                          : NET_IO_ERROR;
    }
    if (address) *address = a.sin_family == AF_INET ? ntohl(a.sin_addr.s_addr) : 0;
    if (port) *port = a.sin_family == AF_INET ? ntohs(a.sin_port) : 0;
    return n;
}

int net_host_addresses(uint32_t *out, int max)
{
    char name[129] = "";
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return 0;
    // The result lives in storage owned by Winsock, so it is not freed, and a later call on this
    // thread may overwrite it.
    hostent *host = gethostbyname(name);
    if (!host || host->h_addrtype != AF_INET || host->h_length != 4) return 0;
    int count = 0;
    for (char **p = host->h_addr_list; *p && count < max; p++) {
        const unsigned char *b = (const unsigned char *)*p;
        // The bytes come in network order and are joined into a host-order value: 192, 168, 1, 20
        // gives 0xC0A80114. The h_length check above guarantees four of them.
        const uint32_t address = (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
        bool seen = false;
        // Only addresses already written are compared, so out holds each one once and max limits
        // distinct addresses.
        for (int k = 0; k < count; k++) seen = seen || out[k] == address;
        if (!seen) out[count++] = address;
    }
    return count;
}

void net_computer_name(char *out, int size)
{
    if (size <= 0) return;
    char name[MAX_COMPUTERNAME_LENGTH + 1] = "";
    // On entry n is the buffer size including the terminator; GetComputerNameA overwrites it with
    // the length.
    DWORD n = sizeof name;
    if (!GetComputerNameA(name, &n)) name[0] = 0;
    std::snprintf(out, (size_t)size, "%s", name);
}

void *net_event_create(void)
{
    // WSACreateEvent makes a manual-reset event: it stays signalled until net_event_reset clears
    // it.
    WSAEVENT e = WSACreateEvent();
    return e == WSA_INVALID_EVENT ? nullptr : (void *)e;
}

void net_event_select(void *event, NetSocket s)
{
    // WSAEventSelect also puts the socket in non-blocking mode, and net_set_blocking cannot undo
    // that while the selection is active. Data arriving or the peer closing signals the event.
    if (event) WSAEventSelect((SOCKET)s, (WSAEVENT)event, FD_READ | FD_CLOSE);
}

void net_event_reset(void *event)
{
    if (event) WSAResetEvent((WSAEVENT)event);
}

void net_event_close(void *event)
{
    if (event) WSACloseEvent((WSAEVENT)event);
}

bool net_thread_start(void (*run)(void *), void *arg)
{
    ThreadStart *start = new ThreadStart{run, arg};
    HANDLE t = CreateThread(nullptr, 0, thread_entry, start, 0, nullptr);
    if (!t) {
        delete start;
        return false;
    }
    // Closing the handle only gives up this reference; the thread runs on and cleans up when it
    // returns.
    CloseHandle(t);
    return true;
}

// Wraps to 0 after about 49.7 days, so elapsed time must be an unsigned difference, and it
// advances in steps of roughly 10 to 16 ms.
uint32_t net_tick(void) { return GetTickCount(); }
void net_sleep(int ms) { Sleep((DWORD)ms); }

bool net_random(void *out, size_t length)
{
    typedef BOOLEAN(WINAPI * RandomFn)(PVOID, ULONG);
    bool ok = false;
    // The flag limits the search to the system directory, so a library of the same name beside the
    // program is not loaded.
    HMODULE lib = LoadLibraryExW(L"advapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (lib) {
        RandomFn fn = (RandomFn)(void *)GetProcAddress(lib, "SystemFunction036");
        // A missing export leaves ok false, the same as a failed call, and both end in the zeroed
        // buffer below.
        ok = fn && fn(out, (ULONG)length);
        FreeLibrary(lib);
    }
    if (!ok) memset(out, 0, length);
    return ok;
}

FILE *net_program_open(void)
{
    wchar_t path[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(nullptr, path, (DWORD)(sizeof path / sizeof path[0]));
    // A result equal to the buffer size means the path was cut, so it is rejected rather than
    // opened under a wrong name.
    if (n == 0 || n >= sizeof path / sizeof path[0]) return nullptr;
    return _wfopen(path, L"rb");
}
