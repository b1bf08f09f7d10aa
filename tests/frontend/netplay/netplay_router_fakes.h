// Fakes on 127.0.0.1 for LAN discovery and router port mapping, over netplay's own socket
// layer so that one source serves the native and the Windows build: a router (an SSDP
// responder and a small HTTP server answering the description and the SOAP actions as
// the test sets it up) and discovery peers that answer a query with scripted datagrams.
// Each runs on a thread of its own; what it saw is read after stop().
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "netplay/net_platform.h"

const uint32_t LOOPBACK = 0x7F000001u;

// A UDP port on 127.0.0.1 that nothing holds just now.
int free_udp_port(void);

struct SsdpReply {
    int delay_ms;
    std::string text;  // "{PORT}" becomes the HTTP server's port
};

struct FakeRouter {
    // The script.
    std::vector<std::vector<SsdpReply>> ssdp;  // the replies to the first, second, ... search
    std::string description;                   // "{PORT}" becomes the HTTP server's port
    bool only_permanent = false;               // a lease other than 0 is refused with 725
    bool refuse_permanent = false;             // a lease of 0 is refused
    std::string existing_client;               // a mapping of the port to this client exists
    std::string external = "203.0.113.7";      // GetExternalIPAddress's answer; empty: 501

    // What it saw, in order.
    std::vector<std::string> searches;
    std::vector<std::string> requests;
    std::vector<std::string> actions;

    NetSocket udp = NET_INVALID, tcp = NET_INVALID;
    int udp_port = 0, http_port = 0;
    std::atomic<int> stopping{0}, running{0};

    bool start(void);  // also points the SSDP search at it
    void stop(void);
    ~FakeRouter() { stop(); }
    int count(const std::string &action) const;
};

// Answers the first query that reaches 127.0.0.1:port with each datagram of the script,
// from 127.0.0.1 (second = 0) or from 127.0.0.2 (second = 1).
struct PeerDatagram {
    int second;
    std::vector<uint8_t> bytes;
};
struct FakePeers {
    std::vector<PeerDatagram> script;
    NetSocket first = NET_INVALID, other = NET_INVALID;
    std::atomic<int> stopping{0}, running{0};
    bool start(int port);
    void stop(void);
    ~FakePeers() { stop(); }
};
