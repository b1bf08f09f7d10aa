// The one session: hosting, joining on a connect thread, the per-pass poll, failing,
// stopping and the status text.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/host.h"
#include "discovery.h"
#include "netplay_session.h"
#include "upnp.h"
#include "sha256.h"

namespace {

// Runs a netplay session as a state machine that netplay_poll drives from idle through hosting or
// joining and the handshake to running. Hosting opens a listener and takes callers from it, while
// joining leaves the blocking connect to a thread whose socket netplay_join_poll then hands to the
// session. A failure either drops one caller and returns the host to waiting or goes through
// netplay_stop back to idle. The functions reach their state through np(), so netplay_use switches
// them all to another side. netplay_init has to come first, because it marks the sockets as unused
// and allocates the send queue.
NetplayContext program_context;

uint32_t platform_tick(void) { return net_tick(); }
bool platform_random(void *out, size_t length) { return net_random(out, length); }

void copy_error(char *out, int size, const char *text)
{
    if (out && size > 0) std::snprintf(out, (size_t)size, "%s", text);
}

// Wipes the whole buffer first so that a shorter code leaves no tail of an older one. A null code
// leaves an empty string, which means no code. The source must not be the same buffer, or it would
// be gone before the copy.
void keep_code(char *out, const char *code)
{
    secure_wipe(out, NETPLAY_CODE_MAX + 1);
    if (code) std::snprintf(out, NETPLAY_CODE_MAX + 1, "%s", code);
}

bool can_begin(char *error, int size)
{
    NetplaySession &s = np();
    if (s.state != NETPLAY_IDLE) {
        copy_error(error, size, "Netplay is already running. Stop it first.");
        return false;
    }
    if (s.callbacks.can_start) {
        char text[NETPLAY_END_TEXT_MAX + 1] = "";
        if (!s.callbacks.can_start(text, (int)sizeof text)) {
            // The callback's text is ended by force and then trimmed, so a message that filled the
            // buffer neither runs on nor stops inside a UTF-8 character.
            text[NETPLAY_END_TEXT_MAX] = 0;
            netplay_cut_end_text(text);
            copy_error(error, size, text);
            return false;
        }
    }
    // Networking is started on first use and stays up across sessions; only netplay_shutdown
    // undoes it.
    if (!s.sockets_started) {
        if (!net_startup()) {
            copy_error(error, size, "Windows networking could not be started.");
            return false;
        }
        s.sockets_started = 1;
    }
    return true;
}

// Makes a nonce and throws it away, so that a missing random source is reported before a port is
// opened or a connection started.
bool random_works(char *error, int size)
{
    uint8_t nonce[16];
    if (netplay_make_nonce(nonce)) return true;
    copy_error(error, size, "Windows could not provide secure random numbers, so netplay cannot start.");
    return false;
}

const char connect_failed_text[] =
    "Could not connect. Check the address and that the host is waiting for a player (and that the host's "
    "firewall allows this program).";

// Works only on the connect record and never on the session, so it needs no lock. The outcome goes
// into socket, connected and error, and the thread owns those fields until it sets thread_state to
// 2.
void connect_thread(void *arg)
{
    NetplayConnect *c = (NetplayConnect *)arg;
    c->connected = 0;
    NetSocket sock = NET_INVALID;
    const char *error = nullptr;
    int rc = net_connect_start(c->host, c->port, &sock);
    if (rc == NET_CONNECT_NO_ADDRESS) {
        error = "Could not find that address.";
    } else if (rc == NET_CONNECT_NO_SOCKET) {
        error = "Could not create a network socket.";
    } else if (rc == NET_CONNECT_REFUSED) {
        error = "Could not connect to that address.";
    } else if (rc == NET_CONNECT_PENDING) {
        int waited = 0, result = 0;
        // Each check counts as 100 ms, so at most 50 checks make up the 5 seconds, and a cancel is
        // noticed between two checks. A result of 1 means connected; another non-zero result ends
        // the wait as a failure.
        while (!c->cancel.load() && result == 0 && waited < 5000) {
            result = net_connect_check(sock, 100);
            waited += 100;
        }
        if (result != 1 || c->cancel.load()) {
            net_close(sock);
            sock = NET_INVALID;
            error = connect_failed_text;
        }
    }
    if (!error) {
        // A cancel can still arrive after the connection succeeded; the socket is then closed here
        // instead of being handed over.
        if (c->cancel.load()) {
            net_close(sock);
            error = connect_failed_text;
        } else {
            c->socket = sock;
            c->connected = 1;
        }
    }
    if (error) std::snprintf(c->error, sizeof c->error, "%s", error);
    // Must stay last: once the main thread sees 2 it reads the results and may reuse the record.
    c->thread_state.exchange(2);
}

void status_text(NetplaySession &s)
{
    uint32_t now = netplay_clock();
    switch (s.state) {
    case NETPLAY_HOSTING: {
        const char *suffix = "";
        if (s.upnp_wanted) {
            static const char *const upnp[4] = {"", " (opening the router port...)", " (router port open)",
                                                " (router port not opened)"};
            int status = upnp_status();
            // A status outside the table leaves the suffix empty instead of reading past the four
            // texts.
            if (status >= 0 && status < 4) suffix = upnp[status];
        }
        std::snprintf(s.status, sizeof s.status, "Netplay: waiting for Player 2 on port %d%s", s.port, suffix);
        break;
    }
    case NETPLAY_HANDSHAKING: std::snprintf(s.status, sizeof s.status, "Netplay: connecting..."); break;
    case NETPLAY_RUNNING: {
        int player = s.role == NETPLAY_ROLE_HOST ? 1 : 2;
        const char *waiting = s.waiting ? " (waiting for the other player)" : "";
        if (s.reconnecting) {
            // Unsigned subtraction keeps the elapsed time right when the tick wraps; 12500 ms
            // shows as 12 s.
            std::snprintf(s.status, sizeof s.status, "Netplay: connection lost, trying to get it back (%d s)...",
                          (int)((now - s.reconnect_start) / 1000));
        } else if (s.round_trip == 0) {
            std::snprintf(s.status, sizeof s.status, "Netplay: Player %d, delay %d%s", player, s.delay, waiting);
        } else {
            int suggested = netplay_suggested_delay(s.round_trip);
            const char *hint = suggested > s.delay   ? " (a higher delay is suggested)"
                               : suggested < s.delay ? " (a lower delay would do)"
                                                     : "";
            std::snprintf(s.status, sizeof s.status, "Netplay: Player %d, delay %d, ping %d ms%s%s", player, s.delay,
                          (int)s.round_trip, hint, waiting);
        }
        break;
    }
    default: s.status[0] = 0;
    }
}

}  // namespace

NetplayContext *netplay_context = &program_context;
uint32_t (*netplay_clock)(void) = platform_tick;
bool (*netplay_random_source)(void *out, size_t length) = platform_random;

void netplay_use(NetplayContext *context) { netplay_context = context ? context : &program_context; }

void netplay_say(const char *text, bool is_error)
{
    // Only the log line is cut, at 699 bytes; the callback gets the whole text.
    log_printf("Netplay: %.699s", text);
    NetplaySession &s = np();
    if (s.callbacks.message) s.callbacks.message(text, is_error ? 1 : 0);
}

void netplay_init(const NetplayShellHost *callbacks)
{
    NetplaySession &s = np();
    // The queue outlives the memset so that a second init reuses it instead of leaking it. This
    // reads the old pointer, so a context must be zeroed before its first init.
    uint8_t *queue = s.send_queue;
    std::memset(&s, 0, sizeof s);
    if (callbacks) s.callbacks = *callbacks;
    s.listener = s.peer = s.pending = s.discovery = NET_INVALID;
    for (NetplayCaller &caller : s.callers) caller.sock = NET_INVALID;
    // If the allocation fails the pointer stays null, and netplay_queue_raw then refuses every
    // message.
    s.send_queue = queue ? queue : (uint8_t *)std::malloc(NETPLAY_SEND_QUEUE);
    NetplayConnect &c = netplay_context->connect;
    c.socket = NET_INVALID;
}

void netplay_shutdown(void)
{
    NetplaySession &s = np();
    // Stopping comes first because it still sends a Disconnect, which needs both the queue and the
    // sockets released below.
    if (s.state != NETPLAY_IDLE) netplay_stop(nullptr);
    upnp_close_port();
    std::free(s.send_queue);
    s.send_queue = nullptr;
    if (s.sockets_started) net_cleanup();
    s.sockets_started = 0;
}

bool netplay_host(int port, const char *code, int delay, char *error, int error_size)
{
    NetplaySession &s = np();
    if (!can_begin(error, error_size) || !random_works(error, error_size)) return false;
    if (port < 1024 || port > 65535) {
        copy_error(error, error_size, "Choose a port between 1024 and 65535.");
        return false;
    }
    // The session is not changed until the listener is open, so the failures above and below leave
    // it idle.
    NetSocket listener;
    int rc = net_listen(port, &listener);
    if (rc == NET_LISTEN_NO_SOCKET) {
        copy_error(error, error_size, "Could not create a network socket.");
        return false;
    }
    if (rc != NET_LISTEN_OK) {
        copy_error(error, error_size,
                   "Could not listen on that port (is another program, or another copy of this one, using it?).");
        return false;
    }
    s.listener = listener;
    discovery_open();
    keep_code(s.code, code);
    s.port = port;
    s.upnp_seen = 0;
    s.state = NETPLAY_HOSTING;
    s.role = NETPLAY_ROLE_HOST;
    // The delay is clamped to 1 to 8 without an error: 0 becomes 1 and 12 becomes 8.
    s.delay = delay < 1 ? 1 : delay > 8 ? 8 : delay;
    // Slowed addresses and the last guest's address belong to the previous hosting and must not
    // carry over.
    std::memset(s.backoffs, 0, sizeof s.backoffs);
    s.guest_address = 0;
    if (s.upnp_wanted) {
        // Without a code anyone on the internet could join through the opened port.
        if (!s.code[0])
            upnp_refuse("Router port not opened: set a session code so that players outside your network can join.");
        else upnp_open_port(port);
    }
    return true;
}

bool netplay_join_start(const char *address, int port, const char *code, char *error, int error_size)
{
    NetplayConnect &c = netplay_context->connect;
    // A cancelled thread also counts as running until it reports 2, since it still uses the record
    // that would be overwritten below.
    if (c.thread_state.load() == 1) {
        copy_error(error, error_size, "A connection attempt is already going on. Try again in a moment.");
        return false;
    }
    // A finished attempt that netplay_join_poll never collected still owns its socket, so it is
    // closed before the record is reused.
    if (c.thread_state.load() == 2) {
        if (c.connected) net_close(c.socket);
        c.connected = 0;
        c.socket = NET_INVALID;
        secure_wipe(c.code, sizeof c.code);
        c.thread_state.exchange(0);
    }
    if (!can_begin(error, error_size) || !random_works(error, error_size)) return false;
    if (!address || !address[0]) {
        copy_error(error, error_size, "Enter the host's address.");
        return false;
    }
    if (port < 1 || port > 65535) {
        copy_error(error, error_size, "Enter a valid port.");
        return false;
    }
    std::snprintf(c.host, sizeof c.host, "%s", address);
    keep_code(c.code, code);
    c.port = port;
    c.cancel.store(0);
    c.error[0] = 0;
    c.connected = 0;
    c.socket = NET_INVALID;
    // Set before the thread starts; set afterwards, it could overwrite the 2 of a thread that had
    // already finished.
    c.thread_state.exchange(1);
    if (!net_thread_start(connect_thread, &c)) {
        c.thread_state.exchange(0);
        secure_wipe(c.code, sizeof c.code);
        copy_error(error, error_size, "Could not start the connection.");
        return false;
    }
    return true;
}

// Returns 0 while the thread is connecting, 1 once the handshake has begun and -1 on failure. A
// finished result is handed out once: taking it sets the record back to idle, so another call
// reports "Not connecting."
int netplay_join_poll(char *error, int error_size)
{
    NetplayConnect &c = netplay_context->connect;
    NetplaySession &s = np();
    int state = c.thread_state.load();
    if (state == 1) return 0;
    if (state == 0) {
        copy_error(error, error_size, "Not connecting.");
        return -1;
    }
    c.thread_state.exchange(0);
    if (!c.connected) {
        secure_wipe(c.code, sizeof c.code);
        copy_error(error, error_size, c.error[0] ? c.error : "Could not connect.");
        return -1;
    }
    keep_code(s.code, c.code);
    secure_wipe(c.code, sizeof c.code);
    std::snprintf(s.host_address, sizeof s.host_address, "%s", c.host);
    s.port = c.port;
    s.role = NETPLAY_ROLE_GUEST;
    // Ownership of the socket passes from the record to the session here, and the Hello can go out
    // only after the adoption has made it the peer.
    NetSocket sock = c.socket;
    c.socket = NET_INVALID;
    c.connected = 0;
    netplay_adopt_peer(sock);
    if (!netplay_send_hello()) {
        // netplay_close_all closes the socket and wipes the code but leaves state and role alone,
        // so both are reset by hand.
        netplay_close_all();
        s.state = NETPLAY_IDLE;
        s.role = NETPLAY_ROLE_NONE;
        copy_error(error, error_size, "Windows could not provide secure random numbers, so netplay cannot start.");
        return -1;
    }
    return 1;
}

// The thread never reads the code, so it is wiped at once.
void netplay_join_cancel(void)
{
    // Only raises a flag and does not wait. The thread still ends with state 2, which the next
    // join start or poll clears.
    NetplayConnect &c = netplay_context->connect;
    c.cancel.store(1);
    secure_wipe(c.code, sizeof c.code);
}

void netplay_watch_stream(NetSocket sock)
{
    NetplaySession &s = np();
    net_set_nodelay(sock);
    // One event serves every stream of the session and is made on first use. Without it the
    // polling still works, as netplay_receive skips the reset.
    if (!s.event) s.event = net_event_create();
    if (s.event) net_event_select(s.event, sock);
}

void netplay_attach_stream(NetSocket sock)
{
    NetplaySession &s = np();
    // The previous peer is overwritten without being closed, so the caller must have dealt with
    // it.
    s.peer = sock;
    s.peer_address = net_peer_address(sock);
    netplay_watch_stream(sock);
    // Leftover bytes of an earlier stream would otherwise be read as the start of a frame on the
    // new one.
    s.receive_fill = 0;
    s.send_fill = 0;
}

void netplay_adopt_peer(NetSocket sock)
{
    NetplaySession &s = np();
    netplay_attach_stream(sock);
    s.step = 0;
    s.state = NETPLAY_HANDSHAKING;
    // Starts the time limit that netplay_poll checks against NETPLAY_HANDSHAKE_MS.
    s.handshake_clock = netplay_clock();
}

void netplay_close_all(void)
{
    NetplaySession &s = np();
    netplay_callers_close();
    net_close(s.peer);
    net_close(s.pending);
    net_close(s.listener);
    s.peer = s.pending = s.listener = NET_INVALID;
    discovery_close();
    s.reconnecting = 0;
    if (s.event) net_event_close(s.event);
    s.event = nullptr;
    s.receive_fill = 0;
    s.frame_begun = s.merged_done = s.waiting = 0;
    s.send_fill = 0;
    s.step = 0;
    // A host that goes back to waiting still needs the code, which is why netplay_fail does not
    // come through here in that case.
    secure_wipe(s.code, sizeof s.code);
}

void netplay_fail(const char *text, bool is_error)
{
    NetplaySession &s = np();
    // A second failure after the session has ended is dropped, so it brings no further message.
    if (s.state == NETPLAY_IDLE) return;
    if (s.state == NETPLAY_HANDSHAKING && s.role == NETPLAY_ROLE_HOST && s.listener != NET_INVALID) {
        // Before the guest proved the code, every failure counts as a guess from its address.
        if (s.step < 2) netplay_host_backoff(s.peer_address);
        net_close(s.peer);
        s.peer = NET_INVALID;
        s.peer_address = 0;
        s.receive_fill = s.send_fill = 0;
        s.step = 0;
        s.state = NETPLAY_HOSTING;
    } else {
        // Stops without a reason, so that the text is said once, below, when the state has already
        // settled.
        netplay_stop(nullptr);
    }
    netplay_say(text, is_error);
}

void netplay_stop(const char *reason)
{
    NetplaySession &s = np();
    if (s.state == NETPLAY_IDLE) return;
    int was = s.state;
    if (s.peer != NET_INVALID) {
        netplay_queue_raw(NETPLAY_MSG_DISCONNECT, nullptr, 0);
        netplay_flush();
        // A flush that would block keeps the rest queued and reports success, so a second one
        // gives the Disconnect another chance.
        netplay_flush();
        net_shutdown_send(s.peer);
        // Reading on until the other side closes, for about 100 ms at most, keeps unread data from
        // turning the close into a TCP reset that could discard the Disconnect. It uses net_tick
        // because a clock put in by a test may stand still.
        uint32_t start = net_tick();
        uint8_t scrap[256];
        while (net_tick() - start < 100) {
            int n = net_recv(s.peer, scrap, sizeof scrap);
            if (n == NET_IO_WOULD_BLOCK) {
                net_sleep(5);
                continue;
            }
            if (n <= 0) break;
        }
    }
    netplay_close_all();
    s.status[0] = 0;
    s.state = NETPLAY_IDLE;
    s.role = NETPLAY_ROLE_NONE;
    upnp_close_port();
    // Called after the state is idle again, and only for a session that was running, not for a
    // failed handshake.
    if (was == NETPLAY_RUNNING && s.callbacks.session_ended) s.callbacks.session_ended();
    if (reason && reason[0]) netplay_say(reason, false);
}

void netplay_poll(void)
{
    NetplaySession &s = np();
    if (s.state == NETPLAY_IDLE) return;
    uint32_t now = netplay_clock();
    if (s.role == NETPLAY_ROLE_HOST && s.upnp_wanted) {
        int status = upnp_status();
        // Each change of status is handled once; without upnp_seen the message would repeat on
        // every pass.
        if (status != s.upnp_seen) {
            s.upnp_seen = status;
            if (status == UPNP_OPEN || status == UPNP_FAILED) netplay_say(upnp_status_text(), false);
        }
    }
    // Until a caller has proven the code the host keeps taking callers.
    bool proven = s.state == NETPLAY_HANDSHAKING && s.peer != NET_INVALID;
    if (s.role == NETPLAY_ROLE_HOST && (s.state == NETPLAY_HOSTING || (s.state == NETPLAY_HANDSHAKING && !proven))) {
        if (s.discovery != NET_INVALID) discovery_answer_queries();
        netplay_callers_accept(now);
        netplay_callers_poll(now);
        return;
    }
    if (s.state == NETPLAY_HANDSHAKING && s.role == NETPLAY_ROLE_HOST) {
        // While a proven guest is in the handshake, another connection is taken and closed at once
        // instead of being left waiting in the listener.
        NetSocket extra = net_accept(s.listener);
        if (extra != NET_INVALID) net_close(extra);
    }
    if (s.state == NETPLAY_RUNNING && s.reconnecting) {
        netplay_reconnect_step(now);
        // The reconnection step may give up and stop the session, which leaves nothing to poll.
        if (s.state == NETPLAY_IDLE) return;
    }
    if (s.peer != NET_INVALID) netplay_receive();
    if (s.state == NETPLAY_RUNNING && !s.reconnecting) {
        // The unsigned difference survives a wrap: with last_ping 800 ms before it and now at 200,
        // it is 1000 and the ping goes out.
        if (now - s.last_ping >= 1000) {
            // Low byte first, whatever the machine's byte order: tick 0x01020304 goes out as 04 03
            // 02 01.
            uint8_t tick[4] = {(uint8_t)now, (uint8_t)(now >> 8), (uint8_t)(now >> 16), (uint8_t)(now >> 24)};
            s.last_ping = now;
            netplay_send(NETPLAY_MSG_PING, tick, 4);
        }
        return;
    }
    if (s.state == NETPLAY_HANDSHAKING && now - s.handshake_clock > NETPLAY_HANDSHAKE_MS)
        netplay_fail("The connection attempt timed out.", false);
}

int netplay_state(void) { return np().state; }
int netplay_active(void) { return np().state == NETPLAY_RUNNING; }
// Null when idle and until a stream has been watched. The handle is closed with the session, so
// fetch it anew rather than keep it.
void *netplay_socket_event(void) { return np().state == NETPLAY_IDLE ? nullptr : np().event; }
// netplay_init clears this, and the port is opened only in netplay_host, so it must be set between
// the two.
void netplay_set_upnp(int on) { np().upnp_wanted = on ? 1 : 0; }

const char *netplay_status_text(void)
{
    status_text(np());
    // Points into the session, so the text changes with the next call.
    return np().status;
}

int netplay_suggested_delay(uint32_t round_trip)
{
    // Gives 1 to 4: a round trip of 60 ms makes (30 + 21) / 17 = 3, 0 ms makes 1, and 200 ms makes
    // 7, which is capped at 4.
    uint32_t d = (round_trip / 2 + 21) / 17;
    return d > 4 ? 4 : (int)d;
}
