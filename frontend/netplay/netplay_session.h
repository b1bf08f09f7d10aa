// The session record and the parts of netplay that work on it.
#pragma once

#include <atomic>
#include <cstdint>

#include "net_platform.h"
#include "netplay.h"

enum NetplayMessageType {
    NETPLAY_MSG_HELLO = 1,
    NETPLAY_MSG_HOST_REPLY = 2,
    NETPLAY_MSG_GUEST_PROOF = 3,
    NETPLAY_MSG_INFO = 4,
    NETPLAY_MSG_START = 5,
    NETPLAY_MSG_INPUT = 6,
    NETPLAY_MSG_STATE_HASH = 7,
    NETPLAY_MSG_END = 8,
    NETPLAY_MSG_DISCONNECT = 9,
    NETPLAY_MSG_PING = 10,
    NETPLAY_MSG_PONG = 11,
    NETPLAY_MSG_RESUME = 12,
};

enum {
    NETPLAY_PAYLOAD_MAX = 511,
    NETPLAY_SEND_QUEUE = 65536,
    NETPLAY_RECEIVE_BUFFER = 1024,
    NETPLAY_END_TEXT_MAX = 200,
    NETPLAY_REASON_MAX = 301,
    NETPLAY_RING = 64,
    NETPLAY_HASH_SLOTS = 4,
    NETPLAY_STATUS_MAX = 160,
    NETPLAY_INFO_MIN = 66,
    NETPLAY_HANDSHAKE_MS = 15000,
    NETPLAY_STALL_MS = 120000,
    NETPLAY_RECONNECT_MS = 60000,
    NETPLAY_BACKOFF_FIRST_MS = 1000,
    NETPLAY_BACKOFF_MAX_MS = 60000,
    NETPLAY_BACKOFF_ADDRESSES = 16,  // addresses whose guesses are slowed, the oldest replaced
    NETPLAY_CALLERS = 8,             // callers the host proves at once
    NETPLAY_CALLERS_PER_ADDRESS = 2,
    NETPLAY_PROOF_MS = 5000,  // a caller proves the code within this, or is dropped
};

// A caller whose proof the host still waits for: its stream and the handshake fields of
// its own, swapped into the session while its messages are handled.
struct NetplayCaller {
    NetSocket sock;
    uint32_t address;
    uint32_t since;
    int step;
    uint8_t guest_nonce[16], host_nonce[16];
    uint8_t receive[NETPLAY_RECEIVE_BUFFER];
    uint32_t receive_fill;
};

// Online guessing of the code is slowed per address: after each failed proof from an
// address (in the handshake also a stream that ends or falls silent before its proof), the
// host turns that address away for a doubling time; other addresses are not held up.
struct NetplayBackoff {
    uint32_t address;  // host order
    uint32_t ms;       // 0: a free slot
    uint32_t until;
};

struct NetplayHashSlot {
    uint32_t local_frame, remote_frame;
    uint64_t local_hash, remote_hash;
    int local_valid, remote_valid;
};

struct NetplaySession {
    NetplayShellHost callbacks;
    int has_callbacks;
    int sockets_started;
    int state;
    int role;
    int port;
    int delay;
    char code[NETPLAY_CODE_MAX + 1];

    NetSocket listener, peer, pending;
    uint32_t peer_address;   // the stream's other end (host order), 0 when unknown
    NetSocket discovery;     // UDP, the host's answers to LAN discovery
    uint32_t answer_window;  // start of the second the answers are counted in
    int answer_count;
    void *event;

    uint8_t receive[NETPLAY_RECEIVE_BUFFER];
    uint32_t receive_fill;
    uint8_t *send_queue;
    uint32_t send_fill;

    int step;
    uint32_t handshake_clock;
    uint8_t guest_nonce[16], host_nonce[16];
    uint8_t build_hash[32];
    int build_hash_done;

    uint32_t frame;
    int frame_begun, merged_done;
    uint16_t local_ring[NETPLAY_RING], remote_ring[NETPLAY_RING];
    uint32_t next_remote_frame;
    uint32_t next_send_frame;
    uint32_t merged;
    uint32_t wait_start;
    int waiting;
    uint32_t last_ping;
    uint32_t round_trip;

    NetplayHashSlot slots[NETPLAY_HASH_SLOTS];
    uint64_t start_hash_local, start_hash_remote;
    int start_local_set, start_remote_set;

    int reconnecting;
    uint32_t reconnect_start, next_attempt, attempt_tick;
    int reconnect_step;
    char host_address[NETPLAY_ADDRESS_MAX + 1];
    uint32_t guest_address;  // where the guest played from, for a code-less reconnection

    NetplayCaller callers[NETPLAY_CALLERS];
    NetplayBackoff backoffs[NETPLAY_BACKOFF_ADDRESSES];

    int upnp_wanted;
    int upnp_seen;
    char status[NETPLAY_STATUS_MAX];
};

// The connect thread's hand-over record.
struct NetplayConnect {
    std::atomic<int> thread_state;  // 0 idle, 1 connecting, 2 finished
    std::atomic<int> cancel;
    char host[NETPLAY_ADDRESS_MAX + 1];
    char code[NETPLAY_CODE_MAX + 1];
    int port;
    NetSocket socket;
    int connected;
    char error[200];
};

// One netplay side. The program has one; tests run two in one process and switch.
struct NetplayContext {
    NetplaySession session;
    NetplayConnect connect;  // not cleared with the session: a cancelled thread may still run
};
extern NetplayContext *netplay_context;
void netplay_use(NetplayContext *context);
inline NetplaySession &np(void) { return netplay_context->session; }

// The tick and the random source; tests put their own in.
extern uint32_t (*netplay_clock)(void);
extern bool (*netplay_random_source)(void *out, size_t length);

// Local addresses: the text of up to 107 characters before the last address; the cache.
void netplay_format_addresses(const uint32_t *addresses, int count, char *out, size_t size);
void netplay_forget_local_addresses(void);

// Session
void netplay_fail(const char *text, bool is_error);
void netplay_say(const char *text, bool is_error);
void netplay_close_all(void);
void netplay_adopt_peer(NetSocket s);
// The stream becomes the session's: Nagle off, its events on the session's event, both
// buffers empty.
void netplay_attach_stream(NetSocket s);
// Nagle off and the stream's events on the session's event.
void netplay_watch_stream(NetSocket s);
// A failed guess from the address; whether the address is turned away now; its current
// time (0 when none); a good proof forgets the address.
void netplay_host_backoff(uint32_t address);
bool netplay_backing_off(uint32_t address, uint32_t now);
uint32_t netplay_backoff_ms(uint32_t address);
void netplay_backoff_forget(uint32_t address);
// The host's callers: accepted while no proven guest holds the handshake, each proving
// the code on its own stream; the first that proves it becomes the session's stream.
void netplay_callers_accept(uint32_t now);
void netplay_callers_poll(uint32_t now);
// The same callers while a running session reconnects, proving the code again.
void netplay_reconnect_callers(uint32_t now);
void netplay_callers_close(void);
int netplay_caller_count(void);

// Wire
bool netplay_send(int type, const void *payload, uint32_t length);
bool netplay_flush(void);
bool netplay_queue_raw(int type, const void *payload, uint32_t length);  // no flush
void netplay_parse_messages(void);
void netplay_receive(void);
// The other side's End text, safe to show: at most 200 bytes, cut between UTF-8
// characters, no control or direction-override characters.
void netplay_clean_end_text(const uint8_t *text, uint32_t length, char *out, int size);
// length, or less so that a UTF-8 character cut at the end is left out whole.
uint32_t netplay_whole_characters(const uint8_t *text, uint32_t length);
// A text cut to at most 200 bytes between UTF-8 characters, in place.
void netplay_cut_end_text(char *text);

// Handshake
bool netplay_make_nonce(uint8_t out[16]);
void netplay_proof(uint8_t tag, const uint8_t first[16], const uint8_t second[16], uint8_t out[32]);
void netplay_build_fingerprint(void);
int netplay_build_info(uint8_t *out, int delay);
bool netplay_check_info(const uint8_t *payload, uint32_t length, int *delay, char *reason);
bool netplay_check_can_start(void);
bool netplay_send_hello(void);
// The proof exchange, shared by the handshake and reconnection: the host answers a Hello
// with a fresh nonce and its proof (false: no random numbers); the guest checks the
// host's proof and sends its own (false: wrong code); the host checks the guest's proof.
bool netplay_answer_hello(const uint8_t *hello);
bool netplay_answer_host_reply(const uint8_t *reply);
bool netplay_guest_proof_good(const uint8_t *proof);
void netplay_handshake_message(int type, const uint8_t *payload, uint32_t length);

// Lockstep
void netplay_start_session(int delay);
void netplay_running_message(int type, const uint8_t *payload, uint32_t length);
int netplay_suggested_delay(uint32_t round_trip);

// Reconnection
void netplay_connection_lost(void);
void netplay_reconnect_step(uint32_t now);
void netplay_adopt_reconnect_peer(NetSocket s);
void netplay_reconnect_message(int type, const uint8_t *payload, uint32_t length);
// Bytes on the new stream that frame no message: the stream goes as for an unexpected one.
void netplay_reconnect_bad_data(void);
void netplay_send_resume(void);
void netplay_resume(const uint8_t *payload);
