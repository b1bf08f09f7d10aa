// Lockstep play: each side sends its pad word d frames ahead, a frame runs once the other
// side's word for it is in, and state hashes every 60 frames catch a drift.
#include <cstdio>
#include <cstring>

#include "core/byte_order.h"
#include "discovery.h"
#include "netplay_session.h"

namespace {

// Runs the two machines in step by feeding both the same pair of pad words for each frame. The
// caller asks netplay_frame_ready, then goes through netplay_begin_frame, netplay_exchange_input
// and netplay_end_frame, while netplay_running_message files what the other side sends. Two rings
// indexed by frame number hold the local and remote words, and next_remote_frame tells how far the
// remote ones reach. Hashes of the start state and of every 60th frame are compared once both
// sides' values are in, whichever comes first. The constant below marks a start hash in place of a
// frame number.
const uint32_t start_frame = 0xFFFFFFFFu;

void compare_start_hashes(void)
{
    // Both flags are cleared so that one pair of hashes is compared once.
    NetplaySession &s = np();
    s.start_local_set = s.start_remote_set = 0;
    if (s.start_hash_local != s.start_hash_remote)
        netplay_fail("The two games did not start out in the same state, so the session was ended.\n\n"
                     "Close the program on both PCs, start it again, load the same game and try again.\n\n"
                     "If it keeps happening: switch on Settings > Emulation > Enable Log on both, try again, "
                     "and keep both vantrel.log files.",
                     true);
}

// Called after either half of a slot is filled. It does nothing until both halves are valid and
// name the same frame, so a leftover hash from an earlier round is not held against a newer one. A
// match frees the slot.
void compare_slot(int i)
{
    NetplaySession &s = np();
    NetplayHashSlot &slot = s.slots[i];
    if (!slot.local_valid || !slot.remote_valid || slot.local_frame != slot.remote_frame) return;
    if (slot.local_hash == slot.remote_hash) {
        slot.local_valid = slot.remote_valid = 0;
        return;
    }
    char text[400];
    std::snprintf(text, sizeof text,
                  "The two games went out of sync (around frame %u), so the session was ended.\n\n"
                  "This can happen if something differs between the two PCs that the program can't see. "
                  "Both players should hard reset and connect again.",
                  (unsigned)slot.local_frame);
    netplay_fail(text, true);
}

void send_hash(uint32_t frame, uint64_t hash)
{
    uint8_t p[12];
    put_le32(p, frame);
    put_le64(p + 4, hash);
    netplay_send(NETPLAY_MSG_STATE_HASH, p, sizeof p);
}

}  // namespace

void netplay_start_session(int delay)
{
    NetplaySession &s = np();
    net_close(s.listener);
    s.listener = NET_INVALID;
    discovery_close();
    // The first frames have no words sent for them, so they run on these zeros: with a delay of 2,
    // frames 0 and 1 read zeros and the word sampled in frame 0 is used in frame 2. That is why
    // both next-frame counters start at the delay.
    std::memset(s.local_ring, 0, sizeof s.local_ring);
    std::memset(s.remote_ring, 0, sizeof s.remote_ring);
    s.delay = delay;
    s.frame = 0;
    s.next_remote_frame = (uint32_t)delay;
    s.next_send_frame = (uint32_t)delay;
    s.frame_begun = s.merged_done = s.waiting = 0;
    s.last_ping = 0;
    s.round_trip = 0;
    s.start_local_set = s.start_remote_set = 0;
    s.reconnecting = 0;
    s.state = NETPLAY_RUNNING;
    std::memset(s.slots, 0, sizeof s.slots);
    s.wait_start = netplay_clock();
    if (s.callbacks.session_started) s.callbacks.session_started();
    // The callback may have ended the session, in which case nothing is announced or sent.
    if (s.state != NETPLAY_RUNNING) return;
    char text[120];
    std::snprintf(text, sizeof text, "Netplay started: you are Player %d (input delay %d frame%s)",
                  s.role == NETPLAY_ROLE_HOST ? 1 : 2, delay, delay == 1 ? "" : "s");
    netplay_say(text, false);
    if (s.callbacks.state_hash) {
        s.start_hash_local = s.callbacks.state_hash();
        s.start_local_set = 1;
        send_hash(start_frame, s.start_hash_local);
        // The remote hash may already be in; otherwise netplay_running_message makes the
        // comparison when it arrives.
        if (s.start_remote_set) compare_start_hashes();
    }
}

void netplay_begin_frame(void)
{
    NetplaySession &s = np();
    s.frame_begun = 1;
    s.merged_done = 0;
}

// The first call in a frame sends the local pad for frame f + d and merges the words due now;
// later calls in that frame return the same merged pair, so a game that reads its pads repeatedly
// sees no change. Both sides pass their own pad in player1, whichever player they are.
void netplay_exchange_input(uint16_t *player1, uint16_t *player2)
{
    NetplaySession &s = np();
    if (s.state != NETPLAY_RUNNING || !s.frame_begun) return;
    if (!s.merged_done) {
        uint32_t f = s.frame, d = (uint32_t)s.delay;
        uint16_t local = s.local_ring[f % NETPLAY_RING];
        uint16_t remote = s.remote_ring[f % NETPLAY_RING];
        uint16_t pad = *player1;
        // Stored and counted before the send, so that if the stream breaks here netplay_resume can
        // send the word again.
        s.local_ring[(f + d) % NETPLAY_RING] = pad;
        s.next_send_frame = f + d + 1;
        uint8_t p[6];
        put_le32(p, f + d);
        put_le16(p + 4, pad);
        if (!netplay_send(NETPLAY_MSG_INPUT, p, sizeof p) && !s.reconnecting) netplay_connection_lost();
        // Player 1, the host, takes the low half and player 2 the high half on both PCs. With host
        // word 0x0001 and guest word 0x0002, each side gets 0x00020001.
        s.merged = s.role == NETPLAY_ROLE_HOST ? (uint32_t)remote << 16 | local : (uint32_t)local << 16 | remote;
        s.merged_done = 1;
    }
    *player1 = (uint16_t)s.merged;
    if (player2) *player2 = (uint16_t)(s.merged >> 16);
}

bool netplay_frame_ready(void)
{
    NetplaySession &s = np();
    if (s.state != NETPLAY_RUNNING || s.reconnecting) return false;
    // next_remote_frame is the first frame still missing, so frame can run only while it is below
    // it.
    if (s.next_remote_frame > s.frame) {
        s.waiting = 0;
        return true;
    }
    uint32_t now = netplay_clock();
    // The stall clock starts at the first call that finds the word missing. The unsigned
    // difference stays right when the clock wraps.
    if (!s.waiting) {
        s.waiting = 1;
        s.wait_start = now;
    } else if (now - s.wait_start > NETPLAY_STALL_MS) {
        netplay_fail("The other player stopped responding, so the session was ended.", true);
    }
    return false;
}

void netplay_end_frame(void)
{
    NetplaySession &s = np();
    if (s.state != NETPLAY_RUNNING) return;
    uint32_t f = s.frame;
    s.frame_begun = 0;
    // Taken after frames 59, 119, 179 and so on; frame 59 goes to slot 0 and frame 119 to slot 1
    // when there are that many slots.
    if (f % 60 == 59 && s.callbacks.state_hash) {
        uint64_t h = s.callbacks.state_hash();
        int i = (int)((f / 60) % NETPLAY_HASH_SLOTS);
        s.slots[i].local_frame = f;
        s.slots[i].local_hash = h;
        s.slots[i].local_valid = 1;
        send_hash(f, h);
        compare_slot(i);
        if (s.state != NETPLAY_RUNNING) return;
    }
    s.frame = f + 1;
}

void netplay_running_message(int type, const uint8_t *payload, uint32_t length)
{
    NetplaySession &s = np();
    switch (type) {
    case NETPLAY_MSG_INPUT: {
        if (length != 6) {
            netplay_fail("Bad data from the other player.", true);
            return;
        }
        uint32_t e = get_le32(payload);
        // Words must come without gaps or repeats. The other side cannot run past the words it has
        // from here: at frame 100 with a delay of 2 those reach at most frame 102, so its newest
        // word is for frame 104, well under the limit of 112.
        if (e != s.next_remote_frame || e >= s.frame + 2u * (uint32_t)s.delay + 8u) {
            netplay_fail("Lost sync with the other player (unexpected input frame).", true);
            return;
        }
        s.remote_ring[e % NETPLAY_RING] = get_le16(payload + 4);
        s.next_remote_frame = e + 1;
        s.waiting = 0;
        return;
    }
    case NETPLAY_MSG_STATE_HASH: {
        if (length != 12) {
            netplay_fail("Bad data from the other player.", true);
            return;
        }
        uint32_t e = get_le32(payload);
        uint64_t h = get_le64(payload + 4);
        if (e == start_frame) {
            s.start_hash_remote = h;
            s.start_remote_set = 1;
            if (s.start_local_set) compare_start_hashes();
            return;
        }
        int i = (int)((e / 60) % NETPLAY_HASH_SLOTS);
        s.slots[i].remote_frame = e;
        s.slots[i].remote_hash = h;
        s.slots[i].remote_valid = 1;
        compare_slot(i);
        return;
    }
    case NETPLAY_MSG_END: netplay_fail("The other player ended the session.", false); return;
    case NETPLAY_MSG_DISCONNECT: netplay_fail("The other player disconnected.", false); return;
    case NETPLAY_MSG_PING:
        // Sent back unchanged, because the sender measures the trip against its own clock.
        if (length == 4) netplay_send(NETPLAY_MSG_PONG, payload, 4);
        return;
    case NETPLAY_MSG_PONG: {
        if (length != 4) return;
        uint32_t sample = netplay_clock() - get_le32(payload);
        if (sample > 10000) sample = 0;
        // Zero means nothing has been measured yet, so a first sample of 0 is stored as 1. Later
        // samples count for a quarter: 40 followed by 80 gives 50.
        if (s.round_trip == 0) s.round_trip = sample ? sample : 1;
        else s.round_trip = (3 * s.round_trip + sample) / 4;
        return;
    }
    case NETPLAY_MSG_RESUME: return;
    default:
        // Every other type, 0 included, is not a message of a running session.
        netplay_fail("Unexpected data from the other player.", true);
    }
}
