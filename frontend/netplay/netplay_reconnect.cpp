// Reconnection: when a running session's stream breaks, both sides hold their machines and
// for up to 60 s build a new stream, prove the code again, say where they stand and resend
// the inputs the other side has not had.
#include <cstring>

#include "core/byte_order.h"
#include "netplay_session.h"

namespace {

// Replaces a broken stream while the session itself stays alive. netplay_connection_lost starts
// the hold, netplay_reconnect_step then dials as guest or takes callers as host, and
// netplay_reconnect_message repeats the proof exchange before both sides trade RESUME messages.
// netplay_resume sends the missing inputs again and lifts the hold. A failed try comes through
// here: the stream is closed, partly filled buffers are emptied so that old bytes do not mix with
// a new stream, and the steps begin again, with the guest's next dial a second away.
void drop_stream(uint32_t now)
{
    NetplaySession &s = np();
    net_close(s.peer);
    s.peer = NET_INVALID;
    s.send_fill = s.receive_fill = 0;
    s.reconnect_step = 0;
    s.next_attempt = now + 1000;
}

void drop_guess(void)
{
    // A wrong proof on a new stream counts as a guess from its address, as during the
    // handshake.
    NetplaySession &s = np();
    if (s.role == NETPLAY_ROLE_HOST) netplay_host_backoff(s.peer_address);
    drop_stream(netplay_clock());
}

// What fits no step: an unproven caller of the host counts as a guess.
void drop_unexpected(void)
{
    NetplaySession &s = np();
    // Step 2 is reached only after a good proof, so from there on odd data costs the host's caller
    // the stream but is not counted as a guess.
    if (s.role == NETPLAY_ROLE_HOST && s.reconnect_step < 2) drop_guess();
    else drop_stream(netplay_clock());
}

}  // namespace

void netplay_connection_lost(void)
{
    NetplaySession &s = np();
    net_close(s.peer);
    net_close(s.pending);
    s.peer = s.pending = NET_INVALID;
    s.send_fill = s.receive_fill = 0;
    s.reconnect_step = 0;
    s.next_attempt = 0;
    // This can run again during a reconnection, when a resend in netplay_resume fails. The start
    // time is then kept, so repeated breaks share one time limit.
    if (!s.reconnecting) {
        s.reconnecting = 1;
        s.reconnect_start = netplay_clock();
        netplay_say("The connection was lost. Trying to get it back...", false);
    }
    // netplay_start_session closed the listener, so the host opens it again on the same port for
    // the guest to dial. One still open from an earlier break is kept.
    if (s.role == NETPLAY_ROLE_HOST && s.listener == NET_INVALID) {
        NetSocket listener;
        if (net_listen(s.port, &listener) != NET_LISTEN_OK) {
            netplay_fail("The connection was lost and could not be restored.", true);
            return;
        }
        s.listener = listener;
    }
}

void netplay_adopt_reconnect_peer(NetSocket sock)
{
    NetplaySession &s = np();
    net_close(s.peer);
    netplay_attach_stream(sock);
    s.reconnect_step = 0;
    // Starts the 8 seconds that netplay_reconnect_step gives this stream to get through the proofs
    // and RESUME.
    s.attempt_tick = netplay_clock();
}

// One step of the hold: it gives up once NETPLAY_RECONNECT_MS has passed, then looks after an open
// stream, and only without one lets the host take callers or the guest dial. The guest has one
// attempt in flight at a time, in pending.
void netplay_reconnect_step(uint32_t now)
{
    NetplaySession &s = np();
    if (now - s.reconnect_start > NETPLAY_RECONNECT_MS) {
        netplay_fail("The connection could not be restored, so the session was ended.", true);
        return;
    }
    bool host = s.role == NETPLAY_ROLE_HOST;
    if (s.peer != NET_INVALID) {
        if (now - s.attempt_tick > 8000) {
            drop_stream(now);
        } else if (host) {
            // A caller has proven the code: a further one is closed at once.
            NetSocket extra = net_accept(s.listener);
            if (extra != NET_INVALID) net_close(extra);
        }
        return;
    }
    if (host) {
        netplay_reconnect_callers(now);
        return;
    }
    if (s.pending != NET_INVALID) {
        int ready = net_connect_check(s.pending, 0);
        if (ready == 1) {
            NetSocket sock = s.pending;
            s.pending = NET_INVALID;
            netplay_adopt_reconnect_peer(sock);
            if (!netplay_send_hello()) drop_stream(now);
        } else if (ready < 0) {
            net_close(s.pending);
            s.pending = NET_INVALID;
            s.next_attempt = now + 1500;
        } else if (now - s.attempt_tick > 3000) {
            net_close(s.pending);
            s.pending = NET_INVALID;
            s.next_attempt = now + 1000;
        }
        return;
    }
    // The signed difference stays right across a clock wrap: with next_attempt 5000 and now 4500
    // it is -500, so the guest waits.
    if ((int32_t)(now - s.next_attempt) < 0) return;
    // Set before dialling, so an attempt that fails at once also waits 1.5 seconds.
    s.next_attempt = now + 1500;
    NetSocket sock;
    int rc = net_connect_start(s.host_address, s.port, &sock);
    if (rc == NET_CONNECT_DONE || rc == NET_CONNECT_PENDING) {
        // A connection made at once is parked here too; the next step finds it ready and sends the
        // hello.
        s.pending = sock;
        s.attempt_tick = now;
    }
}

void netplay_send_resume(void)
{
    NetplaySession &s = np();
    uint8_t p[8];
    put_le32(p, s.next_send_frame);
    put_le32(p + 4, s.next_remote_frame);
    if (netplay_queue_raw(NETPLAY_MSG_RESUME, p, 8)) netplay_flush();
}

// Reads from the second word of RESUME the first frame the other side lacks and sends local words
// from there. With next_send_frame 105 and a request for 102, frames 102, 103 and 104 go out; a
// request for 105 sends none.
void netplay_resume(const uint8_t *payload)
{
    NetplaySession &s = np();
    uint32_t a = s.next_send_frame;
    uint32_t i = get_le32(payload + 4);
    // A request beyond what was sent, or for more than 56 frames back, cannot be met from the
    // local ring.
    if (i > a || a - i > 56) {
        netplay_fail("The connection came back, but the two games could not be matched up again, so the "
                     "session was ended.",
                     true);
        return;
    }
    for (uint32_t f = i; f < a; f++) {
        uint8_t p[6];
        put_le32(p, f);
        put_le16(p + 4, s.local_ring[f % NETPLAY_RING]);
        if (!netplay_queue_raw(NETPLAY_MSG_INPUT, p, 6) || !netplay_flush()) {
            // reconnecting is still set here, so the hold goes on and a new stream is tried.
            netplay_connection_lost();
            return;
        }
    }
    s.reconnecting = 0;
    s.waiting = 0;
    // The time spent reconnecting does not count as a stall of the other player.
    s.wait_start = netplay_clock();
    if (s.role == NETPLAY_ROLE_HOST) {
        net_close(s.listener);
        s.listener = NET_INVALID;
    }
    netplay_say("The connection is back. Carrying on.", false);
}

void netplay_reconnect_message(int type, const uint8_t *payload, uint32_t length)
{
    NetplaySession &s = np();
    bool host = s.role == NETPLAY_ROLE_HOST;
    if ((type == NETPLAY_MSG_DISCONNECT || type == NETPLAY_MSG_END) && host && s.reconnect_step < 2) {
        // A caller that has not proven the code cannot end the session: it only leaves.
        drop_stream(netplay_clock());
        return;
    }
    if (type == NETPLAY_MSG_DISCONNECT) {
        netplay_fail("The other player disconnected.", false);
        return;
    }
    if (type == NETPLAY_MSG_END) {
        netplay_fail("The other player ended the session.", false);
        return;
    }
    if (host && s.reconnect_step == 0 && type == NETPLAY_MSG_HELLO && length == 17 && payload[0] == 1) {
        if (!netplay_answer_hello(payload)) {
            netplay_fail("Windows could not provide secure random numbers, so netplay cannot start.", true);
            return;
        }
        s.reconnect_step = 1;
    } else if (!host && s.reconnect_step == 0 && type == NETPLAY_MSG_HOST_REPLY && length == 48) {
        if (!netplay_answer_host_reply(payload)) {
            // The guest only drops this stream and dials again, whereas the handshake ends the
            // session on a wrong answer.
            drop_stream(netplay_clock());
            return;
        }
        s.reconnect_step = 1;
    } else if (host && s.reconnect_step == 1 && type == NETPLAY_MSG_GUEST_PROOF && length == 32) {
        if (!netplay_guest_proof_good(payload)) {
            static const char wrong[] = "Wrong session code.";
            // A guest that receives this END ends its session, as the branch for END above shows.
            netplay_send(NETPLAY_MSG_END, wrong, sizeof wrong - 1);
            netplay_flush();
            drop_guess();
            return;
        }
        netplay_backoff_forget(s.peer_address);
        netplay_send_resume();
        s.reconnect_step = 2;
    } else if (!host && s.reconnect_step == 1 && type == NETPLAY_MSG_RESUME && length == 8) {
        // RESUME must go before the inputs: the host at step 2 takes nothing else and would drop
        // the stream on an INPUT message.
        netplay_send_resume();
        netplay_resume(payload);
    } else if (host && s.reconnect_step == 2 && type == NETPLAY_MSG_RESUME && length == 8) {
        netplay_resume(payload);
    } else {
        drop_unexpected();
    }
}

void netplay_reconnect_bad_data(void) { drop_unexpected(); }
