// Netplay: two PCs play one cartridge game in lockstep over TCP. The host is Player 1,
// the guest Player 2. Everything but the connect thread runs on the user-interface thread.
#pragma once

#include <cstdint>

#include "netplay_hooks.h"

enum NetplayState { NETPLAY_IDLE = 0, NETPLAY_HOSTING = 1, NETPLAY_HANDSHAKING = 2, NETPLAY_RUNNING = 3 };
enum NetplayRole { NETPLAY_ROLE_NONE = 0, NETPLAY_ROLE_HOST = 1, NETPLAY_ROLE_GUEST = 2 };

enum {
    NETPLAY_DEFAULT_PORT = 55455,
    NETPLAY_CODE_MAX = 63,
    NETPLAY_ADDRESS_MAX = 255,
};

void netplay_init(const NetplayShellHost *callbacks);
void netplay_shutdown(void);
bool netplay_host(int port, const char *code, int delay, char *error, int error_size);
bool netplay_join_start(const char *address, int port, const char *code, char *error, int error_size);
// 0 still connecting, 1 connected (the handshake has begun), -1 failed (reason written).
int netplay_join_poll(char *error, int error_size);
void netplay_join_cancel(void);
void netplay_stop(const char *reason);
void netplay_poll(void);
int netplay_state(void);
int netplay_active(void);
void *netplay_socket_event(void);
void netplay_set_upnp(int on);
const char *netplay_status_text(void);
// This PC's IPv4 addresses, comma-separated, 127.x left out; built again after 30 s;
// empty when networking cannot start.
const char *netplay_local_addresses(void);

// One host found on the local network.
struct NetplayFoundHost {
    char address[48];  // the answer's sender, dotted
    uint16_t port;
    char computer[32];
    char game[48];
    int32_t code_required;
};
// Looks for hosting programs on the local network for 700 ms (less when capacity
// hosts answered first); the number written.
int netplay_find_hosts(NetplayFoundHost *hosts, int capacity);

// Per frame, in this order while running: ready, begin, the frame (whose input read
// calls exchange once), end.
bool netplay_frame_ready(void);
void netplay_begin_frame(void);
void netplay_exchange_input(uint16_t *player1, uint16_t *player2);
void netplay_end_frame(void);
