// Two netplay sides in one process over loopback, a fake clock, and raw sockets that play
// a scripted other side.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "netplay/netplay_session.h"

struct Said {
    std::string text;
    int is_error;
};

struct Side {
    NetplayContext context{};
    std::vector<Said> said;
    uint64_t hash = 0x1234;
    int values[3] = {1, 2, 3};
    int count = 3;
    uint8_t game[32] = {7};
    int started = 0, ended = 0;
    std::string refuse;  // can_start refuses with this text when set
};

extern uint32_t fake_now;
extern std::vector<std::string> logged;

// Makes side current; every netplay call after it works on that side.
void use(Side &side);
void init_side(Side &side);
// A port nothing listens on just now.
int free_port(void);
// Polls both sides until done() or wall_ms of real time passed; true when done. Side a
// is current whenever done() is asked.
template <typename F> bool poll_until(Side *a, Side *b, F done, int wall_ms = 2000);
void poll_once(Side *a, Side *b);
std::string last_said(Side &side);
bool said_text(Side &side, const std::string &text);

// A raw TCP end: connect to a port or accept from a listener, send bytes, read messages.
struct Raw {
    int fd = -1;
    std::vector<uint8_t> in;
    bool connect_to(int port, const char *from = nullptr);
    // Starts a connection from address from to port without waiting for it.
    bool call(int port, const char *from);
    void send_bytes(const std::vector<uint8_t> &bytes);
    void send_msg(int type, const std::vector<uint8_t> &payload);
    // The next whole message, waiting up to wall_ms (pumping the given sides meanwhile).
    bool read_msg(int *type, std::vector<uint8_t> *payload, Side *pump = nullptr, int wall_ms = 2000);
    bool closed_by_peer(Side *pump, int wall_ms = 1000);
    void close_fd(void);
    ~Raw() { close_fd(); }
};
std::vector<uint8_t> frame_msg(int type, const std::vector<uint8_t> &payload);

// A listener for raw ends (a scripted host for a guest).
struct RawListener {
    int fd = -1;
    int port = 0;
    bool open(const char *address = "127.0.0.1");
    bool accept_into(Raw &raw, Side *pump, int wall_ms = 2000);
    ~RawListener();
};

// A side in a state of choice whose stream is one end of a socket pair; the test holds
// the other end.
void wire_side(Side &side, int state, int role, Raw &other);
// The bytes handed to the parser as if they had just been received.
void feed(Side &side, const std::vector<uint8_t> &bytes);

// Hosts on a free port and joins from the guest; true once both run.
bool connect_pair(Side &host, Side &guest, const char *code, int delay, int *port_out = nullptr,
                  const char *address = "127.0.0.1", int join_port = 0);
// A host and a guest, set up afresh for each test and shut down after it.
struct TwoSides : ::testing::Test {
    Side host, guest;
    void SetUp() override
    {
        logged.clear();
        init_side(host);
        init_side(guest);
    }
    void TearDown() override
    {
        use(guest);
        netplay_shutdown();
        use(host);
        netplay_shutdown();
        netplay_use(nullptr);
    }
};

// One lockstep frame on a side when it may run; the pad word goes in, both players come out.
bool run_frame(Side &side, uint16_t pad, uint16_t *p1, uint16_t *p2);

template <typename F> bool poll_until(Side *a, Side *b, F done, int wall_ms)
{
    uint32_t start = net_tick();
    for (;;) {
        if (a) use(*a);
        if (done()) break;
        if (net_tick() - start > (uint32_t)wall_ms) return false;
        poll_once(a, b);
        net_sleep(1);
    }
    return true;
}
