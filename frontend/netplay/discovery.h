// LAN discovery: a joiner broadcasts a 6-byte query to the discovery port and every host
// still waiting for its guest answers with 89 bytes: its netplay port, whether it wants a
// code, its computer name and its game. Integer fields are little-endian.
#pragma once

#include <cstdint>

#include "net_platform.h"
#include "netplay.h"

enum {
    DISCOVERY_PORT = 55456,
    DISCOVERY_VERSION = 1,
    DISCOVERY_QUERY_BYTES = 6,
    DISCOVERY_ANSWER_BYTES = 89,
    DISCOVERY_DATAGRAM_MAX = 128,
    DISCOVERY_NAME_FIELD = 32,
    DISCOVERY_GAME_FIELD = 48,
    DISCOVERY_SEARCH_MS = 700,
    DISCOVERY_WAIT_MS = 50,
    // A host answers at most this many queries a second.
    DISCOVERY_ANSWERS_PER_SECOND = 10,
};

void discovery_build_query(uint8_t out[DISCOVERY_QUERY_BYTES]);
// A query of version 1 (longer ones are taken; the rest is ignored).
bool discovery_is_query(const uint8_t *data, int length);
void discovery_build_answer(uint8_t out[DISCOVERY_ANSWER_BYTES], int port, bool code_required, const char *computer,
                            const char *game);
// An answer of at least 89 bytes and version 1, from sender (host order), as a found host.
bool discovery_read_answer(const uint8_t *data, int length, uint32_t sender, NetplayFoundHost *out);
// Appends host unless one already found has its port and either its address or both its
// computer and game names; the new count.
int discovery_add_host(NetplayFoundHost *hosts, int count, const NetplayFoundHost &host);

void discovery_send_query(NetSocket s, const char *address);
// The host's side, on the session's discovery socket.
void discovery_open(void);
void discovery_close(void);
void discovery_answer_queries(void);
