// Two netplay sides in one process over netplay's own socket layer, a fake clock, the
// captured log and a UDP end that asks a host for discovery answers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "netplay/netplay_session.h"

extern uint32_t fake_time;
extern std::string game_title;
extern std::vector<std::string> side_said[2];

void use_side(int i);
int state_of(int i);
// A TCP port nothing listens on just now.
int free_tcp_port(void);
// Side 0 hosts on port with the code (delay 2).
bool host_session(int port, const char *code);
// Side 1 starts to join 127.0.0.1:port; pump() then drives both.
bool join_session(int port, const char *code);
// Polls both sides (and side 1's join) until done() or wall_ms passed.
bool pump_for(bool (*done)(void), int wall_ms);
inline bool pump(bool (*done)(void)) { return pump_for(done, 6000); }
// The log lines so far that begin with prefix.
std::vector<std::string> logged_with(const std::string &prefix);
// Waits until no router thread runs, at most wall_ms.
bool router_idle(int wall_ms);

struct Asker {
    NetSocket s = NET_INVALID;
    bool open(void);
    void ask(int port, int version = 1);
    // The next datagram, polling side while it waits.
    bool answer(std::vector<uint8_t> *out, int side, int wall_ms = 1000);
    // Datagrams waiting now.
    int drain(void);
    ~Asker() { net_close(s); }
};

struct RouterTest : ::testing::Test {
    void SetUp() override;
    void TearDown() override;
};
