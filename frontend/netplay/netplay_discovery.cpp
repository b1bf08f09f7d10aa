// LAN discovery: the datagrams, the joiner's 700 ms search and the host's answers.
#include <cstdio>
#include <cstring>

#include "base/utf8_text.h"
#include "discovery.h"
#include "net_address.h"
#include "netplay_session.h"

namespace {

const uint8_t magic[4] = {'V', 'N', 'N', 'P'};
enum { QUERY_MARK = '?', ANSWER_MARK = '!', HOST_ADDRESSES_MAX = 16 };

// Checks the six-byte header shared by both messages: magic, mark, version. The length test comes
// first so that a short datagram is never read past its end; extra bytes are allowed.
bool starts(const uint8_t *data, int length, uint8_t mark)
{
    return length >= 6 && std::memcmp(data, magic, 4) == 0 && data[4] == mark && data[5] == DISCOVERY_VERSION;
}

void copy_field(char *out, const uint8_t *field, int keep)
{
    std::memcpy(out, field, (size_t)keep);
    // The sender may have filled the field without a terminator, so one is set here; out needs
    // keep + 1 bytes.
    out[keep] = 0;
}

// Queries are answered only for the local network, and only so often: an answer is
// fifteen times a query's size and names the computer and its game.
bool may_answer(NetplaySession &s, uint32_t sender)
{
    if (!net_address_is_local(sender)) return false;
    uint32_t now = netplay_clock();
    // One window serves all senders together. It restarts once a second has passed, and the
    // unsigned difference stays right when the clock wraps.
    if (s.answer_count == 0 || now - s.answer_window >= 1000) {
        s.answer_window = now;
        s.answer_count = 0;
    }
    if (s.answer_count >= DISCOVERY_ANSWERS_PER_SECOND) return false;
    s.answer_count++;
    return true;
}

}  // namespace

// Queries are sent to the port held here and the host binds the same one, so both sides need equal
// values to find each other.
NetEndpoints net_endpoints = {DISCOVERY_PORT, 0xEFFFFFFAu, 1900};

void discovery_build_query(uint8_t out[DISCOVERY_QUERY_BYTES])
{
    std::memcpy(out, magic, 4);
    out[4] = QUERY_MARK;
    out[5] = DISCOVERY_VERSION;
}

bool discovery_is_query(const uint8_t *data, int length) { return starts(data, length, QUERY_MARK); }

void discovery_build_answer(uint8_t out[DISCOVERY_ANSWER_BYTES], int port, bool code_required, const char *computer,
                            const char *game)
{
    // Clearing everything first terminates short names and keeps leftover memory out of the
    // datagram.
    std::memset(out, 0, DISCOVERY_ANSWER_BYTES);
    std::memcpy(out, magic, 4);
    out[4] = ANSWER_MARK;
    out[5] = DISCOVERY_VERSION;
    // The port goes low byte first: 55455 is 0xD89F, sent as 0x9F then 0xD8. discovery_read_answer
    // joins them the same way.
    out[6] = (uint8_t)port;
    out[7] = (uint8_t)(port >> 8);
    out[8] = code_required ? 1 : 0;
    std::snprintf((char *)out + 9, DISCOVERY_NAME_FIELD, "%s", computer ? computer : "");
    char name[DISCOVERY_GAME_FIELD];
    std::snprintf(name, sizeof name, "%s", game ? game : "");
    // Cutting the name to the field can split a multi-byte character, so the broken tail is
    // removed before copying.
    utf8_trim_partial(name);
    std::memcpy(out + 41, name, std::strlen(name));
}

bool discovery_read_answer(const uint8_t *data, int length, uint32_t sender, NetplayFoundHost *out)
{
    if (length < DISCOVERY_ANSWER_BYTES || !starts(data, length, ANSWER_MARK)) return false;
    std::memset(out, 0, sizeof *out);
    // The address comes from the datagram's sender, not its contents, so the joiner gets one that
    // reached it.
    net_address_text(sender, out->address);
    out->port = (uint16_t)(data[6] | data[7] << 8);
    copy_field(out->computer, data + 9, DISCOVERY_NAME_FIELD - 1);
    copy_field(out->game, data + 41, DISCOVERY_GAME_FIELD - 1);
    out->code_required = data[8];
    return true;
}

// The caller must have room for one more entry at hosts[count]. A PC answering from two addresses
// with the same port, computer and game is listed once, under whichever address answered first.
int discovery_add_host(NetplayFoundHost *hosts, int count, const NetplayFoundHost &host)
{
    for (int i = 0; i < count; i++) {
        const NetplayFoundHost &h = hosts[i];
        if (h.port != host.port) continue;
        if (std::strcmp(h.address, host.address) == 0 ||
            (std::strcmp(h.computer, host.computer) == 0 && std::strcmp(h.game, host.game) == 0))
            return count;
    }
    hosts[count] = host;
    return count + 1;
}

void discovery_send_query(NetSocket s, const char *address)
{
    uint32_t to;
    if (!net_parse_ipv4(address, &to)) return;
    uint8_t query[DISCOVERY_QUERY_BYTES];
    discovery_build_query(query);
    net_send_to(s, to, net_endpoints.discovery_port, query, sizeof query);
}

int netplay_find_hosts(NetplayFoundHost *hosts, int capacity)
{
    NetplaySession &s = np();
    if (!s.sockets_started) {
        if (!net_startup()) return 0;
        s.sockets_started = 1;
    }
    if (!hosts || capacity <= 0) return 0;
    NetSocket sock = net_udp_open();
    if (sock == NET_INVALID) return 0;
    net_set_broadcast(sock);
    net_set_blocking(sock, false);
    discovery_send_query(sock, "255.255.255.255");
    // Loopback finds a host running on this same PC.
    discovery_send_query(sock, "127.0.0.1");
    uint32_t mine[HOST_ADDRESSES_MAX];
    int n = net_host_addresses(mine, HOST_ADDRESSES_MAX);
    for (int i = 0; i < n; i++) {
        char text[16];
        net_address_text(mine[i] | 0xFF, text);
        discovery_send_query(sock, text);
    }
    int count = 0;
    uint32_t start = net_tick();
    while (net_tick() - start < DISCOVERY_SEARCH_MS && count < capacity) {
        // A timeout or an error goes back to the loop test, so short waits keep the search close
        // to its time limit.
        if (net_wait_readable(sock, DISCOVERY_WAIT_MS) <= 0) continue;
        uint8_t data[DISCOVERY_DATAGRAM_MAX];
        uint32_t from = 0;
        int got = net_recv_from(sock, data, sizeof data, &from, nullptr);
        NetplayFoundHost host;
        if (got > 0 && discovery_read_answer(data, got, from, &host)) count = discovery_add_host(hosts, count, host);
    }
    net_close(sock);
    return count;
}

void discovery_open(void)
{
    NetplaySession &s = np();
    // Closing first makes a repeated open release the old socket, and leaves the field NET_INVALID
    // if opening fails below.
    discovery_close();
    NetSocket sock = net_udp_open();
    if (sock == NET_INVALID) return;
    if (!net_udp_bind(sock, 0, net_endpoints.discovery_port, true)) {
        net_close(sock);
        return;
    }
    net_set_blocking(sock, false);
    s.discovery = sock;
    s.answer_count = 0;
}

void discovery_close(void)
{
    NetplaySession &s = np();
    net_close(s.discovery);
    s.discovery = NET_INVALID;
}

void discovery_answer_queries(void)
{
    NetplaySession &s = np();
    // A flood of datagrams does not hold the pass up: what is left waits for the next one.
    for (int i = 0; i < 64; i++) {
        uint8_t data[DISCOVERY_DATAGRAM_MAX];
        uint32_t from = 0;
        int from_port = 0;
        int got = net_recv_from(s.discovery, data, sizeof data, &from, &from_port);
        if (got < 0) break;
        // The query test comes first so that unrelated datagrams do not use up the answers allowed
        // per second.
        if (!discovery_is_query(data, got) || !may_answer(s, from)) continue;
        char computer[DISCOVERY_NAME_FIELD];
        net_computer_name(computer, sizeof computer);
        const char *game = s.callbacks.game_name ? s.callbacks.game_name() : nullptr;
        uint8_t answer[DISCOVERY_ANSWER_BYTES];
        discovery_build_answer(answer, s.port, s.code[0] != 0, computer, game);
        // The answer goes to the port the query came from, because the joiner's socket is not
        // bound to the discovery port.
        net_send_to(s.discovery, from, from_port, answer, sizeof answer);
    }
}
