// The few operating-system services netplay stands on: TCP and UDP sockets over IPv4, the
// event the run loop waits on, a detached thread, the millisecond tick, a secure random
// source, the computer's name and addresses and the program's own file. One side for
// Winsock, one for POSIX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

typedef intptr_t NetSocket;
enum { NET_INVALID = -1 };

enum NetIo {
    NET_IO_CLOSED = 0,  // the other side closed (or reset) the stream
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

// Connections the system holds until the host takes them.
enum { NET_LISTEN_BACKLOG = 8 };

enum NetListen {
    NET_LISTEN_OK = 0,
    NET_LISTEN_NO_SOCKET = 1,
    NET_LISTEN_IN_USE = 2,
};

// Where LAN discovery and the router search send: the discovery port (55456) and the SSDP
// group (239.255.255.250:1900). Only tests change them, to fakes on 127.0.0.1.
struct NetEndpoints {
    int discovery_port;
    uint32_t ssdp_address;  // host order
    int ssdp_port;
};
extern NetEndpoints net_endpoints;

bool net_startup(void);
void net_cleanup(void);
// Listens on any IPv4 address at port (SO_REUSEADDR, NET_LISTEN_BACKLOG, non-blocking).
int net_listen(int port, NetSocket *out);
// The same on one address (host order); port 0 takes a free one.
int net_listen_on(uint32_t address, int port, NetSocket *out);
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
// This end's IPv4 address (host order) and port, 0 when unknown.
uint32_t net_local_address(NetSocket s);
int net_local_port(NetSocket s);
void net_set_blocking(NetSocket s, bool blocking);
// SO_RCVTIMEO and SO_SNDTIMEO of a blocking socket; a receive that times out gives
// NET_IO_WOULD_BLOCK.
void net_set_timeouts(NetSocket s, int ms);
// 1 when data (or the end of the stream) is waiting, 0 after wait_ms, -1 on error.
int net_wait_readable(NetSocket s, int wait_ms);

// A UDP socket, blocking; NET_INVALID on failure.
NetSocket net_udp_open(void);
// Binds to address:port (host order; 0 any), with SO_REUSEADDR when asked.
bool net_udp_bind(NetSocket s, uint32_t address, int port, bool reuse);
void net_set_broadcast(NetSocket s);
// One datagram to address:port (host order): bytes sent or a NetIo value.
int net_send_to(NetSocket s, uint32_t address, int port, const void *data, int length);
// One datagram of at most length bytes (the rest of a longer one is dropped), with its
// sender in host order: bytes received (0 for an empty one) or a NetIo value below 0.
int net_recv_from(NetSocket s, void *data, int length, uint32_t *address, int *port);

// This PC's IPv4 addresses (host order) as its host name resolves, each once, at most max;
// the count (0 when the name or its addresses cannot be had).
int net_host_addresses(uint32_t *out, int max);
// This PC's name, zero-terminated and cut to size - 1 bytes; empty when unknown.
void net_computer_name(char *out, int size);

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
