// The few operating-system services netplay stands on: TCP sockets over IPv4, the event
// the run loop waits on, a detached thread, the millisecond tick, a secure random source
// and the program's own file. One side for Winsock, one for POSIX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

typedef intptr_t NetSocket;
enum { NET_INVALID = -1 };

enum NetIo {
    NET_IO_CLOSED = 0,      // the other side closed (or reset) the stream
    NET_IO_WOULD_BLOCK = -1,
    NET_IO_ERROR = -2,
};

enum NetConnect {
    NET_CONNECT_DONE = 0,
    NET_CONNECT_PENDING = 1,
    NET_CONNECT_NO_ADDRESS = 2,
    NET_CONNECT_NO_SOCKET = 3,
    NET_CONNECT_REFUSED = 4,
};

enum NetListen {
    NET_LISTEN_OK = 0,
    NET_LISTEN_NO_SOCKET = 1,
    NET_LISTEN_IN_USE = 2,
};

bool net_startup(void);
void net_cleanup(void);
// Listens on any IPv4 address at port (SO_REUSEADDR, backlog 1, non-blocking).
int net_listen(int port, NetSocket *out);
// The next waiting connection, or NET_INVALID.
NetSocket net_accept(NetSocket listener);
// Resolves host for IPv4 streams and starts a non-blocking connect to the first address.
int net_connect_start(const char *host, int port, NetSocket *out);
// Waits up to wait_ms for a started connect: 0 not yet, 1 connected, -1 failed.
int net_connect_check(NetSocket s, int wait_ms);
// Bytes sent or received (> 0), or a NetIo value.
int net_send(NetSocket s, const void *data, int length);
int net_recv(NetSocket s, void *data, int length);
void net_close(NetSocket s);
void net_shutdown_send(NetSocket s);
void net_set_nodelay(NetSocket s);
// The other side's IPv4 address (host order), 0 when unknown.
uint32_t net_peer_address(NetSocket s);
// The IPv4 addresses (host order) of this computer's host name, at most capacity of them;
// -1 when the name or its addresses cannot be had.
int net_host_addresses(uint32_t *out, int capacity);

// The object the run loop waits on; a stream signals it when data or its end arrives.
void *net_event_create(void);
void net_event_select(void *event, NetSocket s);
void net_event_reset(void *event);
void net_event_close(void *event);

bool net_thread_start(void (*run)(void *), void *arg);
uint32_t net_tick(void);
void net_sleep(int ms);
bool net_random(void *out, size_t length);
// The running program's own file opened for reading bytes, for the build fingerprint.
FILE *net_program_open(void);
