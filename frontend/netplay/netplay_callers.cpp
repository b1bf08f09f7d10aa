// The host's callers before one proves the code: several are taken at once, each on its
// own stream, so that a silent or misbehaving caller holds no one else up; and the
// slowing of guesses, kept per address.
#include <cstring>

#include "netplay_session.h"

namespace {

bool caller_free(const NetplayCaller &c) { return c.sock == NET_INVALID; }

void caller_clear(NetplayCaller &c)
{
    c.sock = NET_INVALID;
    c.address = 0;
    c.step = 0;
    c.receive_fill = 0;
}

int callers_from(const NetplaySession &s, uint32_t address)
{
    int n = 0;
    for (const NetplayCaller &c : s.callers)
        n += !caller_free(c) && c.address == address;
    return n;
}

// The session's stream fields hold the caller while its messages are handled; no
// session stream exists meanwhile (a proven guest closes every caller).
void swap_in(NetplaySession &s, const NetplayCaller &c)
{
    s.peer = c.sock;
    s.peer_address = c.address;
    s.handshake_clock = c.since;
    s.step = c.step;
    std::memcpy(s.guest_nonce, c.guest_nonce, 16);
    std::memcpy(s.host_nonce, c.host_nonce, 16);
    std::memcpy(s.receive, c.receive, c.receive_fill);
    s.receive_fill = c.receive_fill;
    s.send_fill = 0;
    s.state = NETPLAY_HANDSHAKING;
}

void swap_out(NetplaySession &s, NetplayCaller &c)
{
    c.step = s.step;
    std::memcpy(c.guest_nonce, s.guest_nonce, 16);
    std::memcpy(c.host_nonce, s.host_nonce, 16);
    std::memcpy(c.receive, s.receive, s.receive_fill);
    c.receive_fill = s.receive_fill;
    s.peer = NET_INVALID;
    s.peer_address = 0;
    s.receive_fill = s.send_fill = 0;
    s.step = 0;
}

NetplayBackoff *backoff_of(NetplaySession &s, uint32_t address)
{
    for (NetplayBackoff &b : s.backoffs)
        if (b.ms && b.address == address)
            return &b;
    return nullptr;
}

}  // namespace

void netplay_host_backoff(uint32_t address)
{
    NetplaySession &s = np();
    uint32_t now = netplay_clock();
    NetplayBackoff *b = backoff_of(s, address);
    if (!b) {
        // A free slot, else the one whose time ran out longest ago.
        b = &s.backoffs[0];
        for (NetplayBackoff &e : s.backoffs) {
            if (!e.ms) {
                b = &e;
                break;
            }
            if ((int32_t)(e.until - b->until) < 0)
                b = &e;
        }
        b->address = address;
        b->ms = 0;
    }
    b->ms = b->ms ? b->ms * 2 : (uint32_t)NETPLAY_BACKOFF_FIRST_MS;
    if (b->ms > NETPLAY_BACKOFF_MAX_MS)
        b->ms = NETPLAY_BACKOFF_MAX_MS;
    b->until = now + b->ms;
}

bool netplay_backing_off(uint32_t address, uint32_t now)
{
    const NetplayBackoff *b = backoff_of(np(), address);
    return b && (int32_t)(b->until - now) > 0;
}

uint32_t netplay_backoff_ms(uint32_t address)
{
    const NetplayBackoff *b = backoff_of(np(), address);
    return b ? b->ms : 0;
}

void netplay_backoff_forget(uint32_t address)
{
    if (NetplayBackoff *b = backoff_of(np(), address))
        *b = NetplayBackoff{};
}

int netplay_caller_count(void)
{
    int n = 0;
    for (const NetplayCaller &c : np().callers)
        n += !caller_free(c);
    return n;
}

void netplay_callers_close(void)
{
    NetplaySession &s = np();
    for (NetplayCaller &c : s.callers) {
        if (c.sock != s.peer)
            net_close(c.sock);
        caller_clear(c);
    }
}

// Every waiting connection is taken: a caller while there is room for it and its address
// is not turned away, else closed at once.
void netplay_callers_accept(uint32_t now)
{
    NetplaySession &s = np();
    for (int i = 0; i < NETPLAY_CALLERS; i++) {
        NetSocket sock = net_accept(s.listener);
        if (sock == NET_INVALID)
            return;
        uint32_t address = net_peer_address(sock);
        NetplayCaller *slot = nullptr;
        for (NetplayCaller &c : s.callers)
            if (caller_free(c)) {
                slot = &c;
                break;
            }
        if (!slot || netplay_backing_off(address, now) || callers_from(s, address) >= NETPLAY_CALLERS_PER_ADDRESS) {
            net_close(sock);
            continue;
        }
        caller_clear(*slot);
        slot->sock = sock;
        slot->address = address;
        slot->since = now;
        net_set_nodelay(sock);
    }
}

// Each caller's stream is read and its messages handled by the handshake; a caller that
// has not proven the code in time is dropped. The first to prove it becomes the session's
// stream and the others are closed.
void netplay_callers_poll(uint32_t now)
{
    NetplaySession &s = np();
    for (NetplayCaller &c : s.callers) {
        if (caller_free(c))
            continue;
        swap_in(s, c);
        netplay_receive();
        if (s.state == NETPLAY_HANDSHAKING && s.peer != NET_INVALID && s.step < 2 &&
            now - c.since > NETPLAY_PROOF_MS)
            netplay_fail("The connection attempt timed out.", false);
        // Proven: its Info may even have come behind the proof and started the session.
        if (s.peer != NET_INVALID && (s.step >= 2 || s.state == NETPLAY_RUNNING)) {
            caller_clear(c);
            netplay_callers_close();
            netplay_watch_stream(s.peer);
            return;
        }
        if (s.peer == NET_INVALID)
            caller_clear(c);
        else
            swap_out(s, c);
        if (s.state == NETPLAY_IDLE)
            return;
    }
    s.state = netplay_caller_count() ? NETPLAY_HANDSHAKING : NETPLAY_HOSTING;
}
