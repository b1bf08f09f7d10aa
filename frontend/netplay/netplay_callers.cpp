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
    for (const NetplayCaller &c : s.callers) n += !caller_free(c) && c.address == address;
    return n;
}

// The session's stream fields hold the caller while its messages are handled; no
// session stream exists meanwhile (a proven caller closes every other). While a running
// session reconnects the caller's step is the reconnection step and the state stays.
void swap_in(NetplaySession &s, const NetplayCaller &c, bool reconnecting)
{
    s.peer = c.sock;
    s.peer_address = c.address;
    if (reconnecting) {
        s.attempt_tick = c.since;
        s.reconnect_step = c.step;
    } else {
        s.handshake_clock = c.since;
        s.step = c.step;
        s.state = NETPLAY_HANDSHAKING;
    }
    std::memcpy(s.guest_nonce, c.guest_nonce, 16);
    std::memcpy(s.host_nonce, c.host_nonce, 16);
    std::memcpy(s.receive, c.receive, c.receive_fill);
    s.receive_fill = c.receive_fill;
    s.send_fill = 0;
}

void swap_out(NetplaySession &s, NetplayCaller &c, bool reconnecting)
{
    int &step = reconnecting ? s.reconnect_step : s.step;
    c.step = step;
    std::memcpy(c.guest_nonce, s.guest_nonce, 16);
    std::memcpy(c.host_nonce, s.host_nonce, 16);
    std::memcpy(c.receive, s.receive, s.receive_fill);
    c.receive_fill = s.receive_fill;
    s.peer = NET_INVALID;
    s.peer_address = 0;
    s.receive_fill = s.send_fill = 0;
    step = 0;
}

// A seat for a caller from address: a free one, else the seat of the caller furthest
// from its proof (fewest steps, then longest waiting), closed without counting as a guess,
// so that callers who hold seats cannot keep the guest out. An address with its two
// callers gives up one of its own. Callers taken in this pass keep their seats; null when
// no seat can be had.
NetplayCaller *seat_for(NetplaySession &s, uint32_t address, const bool *taken_now)
{
    bool address_full = callers_from(s, address) >= NETPLAY_CALLERS_PER_ADDRESS;
    NetplayCaller *free_seat = nullptr, *evict = nullptr;
    for (int i = 0; i < NETPLAY_CALLERS; i++) {
        NetplayCaller &c = s.callers[i];
        if (caller_free(c)) {
            if (!free_seat) free_seat = &c;
            continue;
        }
        if (taken_now[i] || (address_full && c.address != address)) continue;
        if (!evict || c.step < evict->step || (c.step == evict->step && (int32_t)(c.since - evict->since) < 0))
            evict = &c;
    }
    if (free_seat && !address_full) return free_seat;
    if (evict) {
        net_close(evict->sock);
        caller_clear(*evict);
    }
    return evict;
}

NetplayBackoff *backoff_of(NetplaySession &s, uint32_t address)
{
    for (NetplayBackoff &b : s.backoffs)
        if (b.ms && b.address == address) return &b;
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
            if ((int32_t)(e.until - b->until) < 0) b = &e;
        }
        b->address = address;
        b->ms = 0;
    }
    b->ms = b->ms ? b->ms * 2 : (uint32_t)NETPLAY_BACKOFF_FIRST_MS;
    if (b->ms > NETPLAY_BACKOFF_MAX_MS) b->ms = NETPLAY_BACKOFF_MAX_MS;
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
    if (NetplayBackoff *b = backoff_of(np(), address)) *b = NetplayBackoff{};
}

int netplay_caller_count(void)
{
    int n = 0;
    for (const NetplayCaller &c : np().callers) n += !caller_free(c);
    return n;
}

void netplay_callers_close(void)
{
    NetplaySession &s = np();
    for (NetplayCaller &c : s.callers) {
        if (c.sock != s.peer) net_close(c.sock);
        caller_clear(c);
    }
}

// Every waiting connection is taken: a caller while a seat can be had for it and its
// address is not turned away, else closed at once. Without a code nothing proves who
// reconnects, so then only the guest's own address may.
void netplay_callers_accept(uint32_t now)
{
    NetplaySession &s = np();
    bool taken_now[NETPLAY_CALLERS] = {};
    for (int i = 0; i < NETPLAY_CALLERS; i++) {
        NetSocket sock = net_accept(s.listener);
        if (sock == NET_INVALID) return;
        uint32_t address = net_peer_address(sock);
        bool refused = netplay_backing_off(address, now) ||
                       (s.state == NETPLAY_RUNNING && !s.code[0] && address != s.guest_address);
        NetplayCaller *slot = refused ? nullptr : seat_for(s, address, taken_now);
        if (!slot) {
            net_close(sock);
            continue;
        }
        caller_clear(*slot);
        slot->sock = sock;
        slot->address = address;
        slot->since = now;
        taken_now[slot - s.callers] = true;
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
        if (caller_free(c)) continue;
        swap_in(s, c, false);
        netplay_receive();
        if (s.state == NETPLAY_HANDSHAKING && s.peer != NET_INVALID && s.step < 2 && now - c.since > NETPLAY_PROOF_MS)
            netplay_fail("The connection attempt timed out.", false);
        // Proven: its Info may even have come behind the proof and started the session.
        if (s.peer != NET_INVALID && (s.step >= 2 || s.state == NETPLAY_RUNNING)) {
            caller_clear(c);
            netplay_callers_close();
            netplay_watch_stream(s.peer);
            return;
        }
        if (s.peer == NET_INVALID) caller_clear(c);
        else swap_out(s, c, false);
        if (s.state == NETPLAY_IDLE) return;
    }
    s.state = netplay_caller_count() ? NETPLAY_HANDSHAKING : NETPLAY_HOSTING;
}

// The host while a running session reconnects: callers as in the handshake, each proving
// the code again on its own stream; the first to prove it becomes the new stream and the
// others are closed. A caller still unproven after its time is dropped but not slowed:
// silence guesses nothing, and the guest may share its address.
void netplay_reconnect_callers(uint32_t now)
{
    NetplaySession &s = np();
    netplay_callers_accept(now);
    for (NetplayCaller &c : s.callers) {
        if (caller_free(c)) continue;
        swap_in(s, c, true);
        netplay_receive();
        if (s.state != NETPLAY_RUNNING) return;
        if (s.peer != NET_INVALID && (s.reconnect_step >= 2 || !s.reconnecting)) {
            caller_clear(c);
            netplay_callers_close();
            netplay_watch_stream(s.peer);
            return;
        }
        if (s.peer != NET_INVALID && now - c.since > NETPLAY_PROOF_MS) {
            net_close(s.peer);
            s.peer = NET_INVALID;
        }
        if (s.peer == NET_INVALID) {
            caller_clear(c);
            s.receive_fill = s.send_fill = 0;
            s.reconnect_step = 0;
        } else {
            swap_out(s, c, true);
        }
    }
}
