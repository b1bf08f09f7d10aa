// Fuzzes the netplay message stream as a session receives it, in every state and step:
// the first byte picks the state, role and step, the second the delay and how the bytes
// are split into receives. Any stream is taken or refused without reading past a buffer,
// and the buffers stay within their sizes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_corpus.h"
#include "netplay/netplay_session.h"

int log_printf(const char *, ...) { return 0; }

namespace {

uint32_t now = 1000;
// Time moves 7 units per reading, not with the real clock, so timeouts depend on how often the
// session asks. The value carries over from one input to the next.
uint32_t fake_clock(void) { return now += 7; }
bool fake_random(void *out, size_t length)
{
    std::memset(out, 0x5A, length);
    return true;
}
int can_start(char *, int) { return 1; }
const char *const names[2] = {"A", "B"};
void settings(NetplaySettingsList *list)
{
    list->count = 2;
    list->names[0] = names[0];
    list->names[1] = names[1];
    list->values[0] = 1;
    list->values[1] = 2;
}
uint64_t state_hash(void) { return 0x1234; }
void message(const char *, int) {}
const NetplayShellHost callbacks = [] {
    NetplayShellHost h = {};
    h.can_start = can_start;
    h.settings_fingerprint = settings;
    h.state_hash = state_hash;
    h.message = message;
    return h;
}();

// A descriptor number nothing holds: sends and receives fail at once, as on a dead stream.
const NetSocket dead_stream = 1000000;

// Frames a message as a 16-bit little-endian length, the type and the payload. The length counts
// the type byte too: a 17-byte payload of type 1 starts 18, 0, 1.
std::vector<uint8_t> msg(int type, std::vector<uint8_t> payload)
{
    std::vector<uint8_t> out = {(uint8_t)(payload.size() + 1), (uint8_t)((payload.size() + 1) >> 8), (uint8_t)type};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<uint8_t> seed(uint8_t mode, uint8_t split, std::vector<std::vector<uint8_t>> msgs)
{
    std::vector<uint8_t> out = {mode, split};
    for (auto &m : msgs) out.insert(out.end(), m.begin(), m.end());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    netplay_clock = fake_clock;
    netplay_random_source = fake_random;
    netplay_init(&callbacks);
    std::vector<uint8_t> hello(17, 3);
    hello[0] = 1;
    fuzz_seed_corpus(
        *argc, *argv,
        {seed(0, 0, {msg(1, hello), msg(3, std::vector<uint8_t>(32, 1))}),
         seed(3, 5, {msg(2, std::vector<uint8_t>(48, 2)), msg(8, {'n', 'o'})}),
         seed(4, 63, {msg(4, std::vector<uint8_t>(74, 0)), msg(5, {2})}),
         seed(7, 1, {msg(6, {2, 0, 0, 0, 1, 0}), msg(7, std::vector<uint8_t>(12, 0xFF)), msg(10, {1, 2, 3, 4})}),
         seed(8, 2, {msg(1, hello), msg(12, std::vector<uint8_t>(8, 0))}),
         seed(9, 1, {msg(2, std::vector<uint8_t>(48, 0)), msg(12, {0, 0, 0, 0, 2, 0, 0, 0})})});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) return 0;
    netplay_init(&callbacks);
    NetplaySession &s = np();
    // Modes 0-2 are a host's handshake steps and 3-5 a guest's; 6 and 7 are a running host and
    // guest, 8 and 9 the same two reconnecting.
    int mode = data[0] % 10;
    int delay = 1 + (data[1] & 7);
    // Gives 1 to 64 bytes per receive. Bit 2 counts in both values: a second byte of 63 means
    // delay 8 and chunks of 16.
    uint32_t chunk = 1 + (data[1] >> 2);
    s.role = (mode < 3 || mode == 6 || mode == 8) ? NETPLAY_ROLE_HOST : NETPLAY_ROLE_GUEST;
    s.delay = delay;
    s.port = 0;
    s.peer = dead_stream;
    if (mode < 6) {
        s.state = NETPLAY_HANDSHAKING;
        s.step = mode % 3;
    } else {
        netplay_start_session(delay);
        s.state = NETPLAY_RUNNING;
        if (mode >= 8) {
            s.reconnecting = 1;
            // The tens of the first byte pick the step, out of three for a host and two for a
            // guest: 28 is mode 8 at step 2.
            s.reconnect_step = (data[0] / 10) % (mode == 8 ? 3 : 2);
            s.next_send_frame = data[0];
        }
    }
    // Set again after the session start, so the loop begins with this descriptor whatever that
    // call left in the field.
    s.peer = dead_stream;
    size_t at = 2;
    while (at < size && s.state != NETPLAY_IDLE && s.peer != NET_INVALID) {
        uint32_t room = NETPLAY_RECEIVE_BUFFER - s.receive_fill;
        uint32_t n = (uint32_t)(size - at);
        if (n > chunk) n = chunk;
        // Keeps the copy inside the receive buffer. With no room left n would be 0 and the loop
        // could not advance, which is why a full buffer is failed after parsing.
        if (n > room) n = room;
        std::memcpy(s.receive + s.receive_fill, data + at, n);
        s.receive_fill += n;
        at += n;
        netplay_parse_messages();
        // Parsing gets the first chance to take messages out; a buffer still full afterwards holds
        // nothing it could finish.
        if (s.state != NETPLAY_IDLE && s.receive_fill > NETPLAY_RECEIVE_BUFFER - 1)
            netplay_fail("Bad data from the other player.", true);
        if (s.receive_fill > NETPLAY_RECEIVE_BUFFER || s.send_fill > NETPLAY_SEND_QUEUE) std::abort();
    }
    // The number stands for no open socket, so it is cleared before the stop can act on it. A peer
    // the session already changed is left as it is.
    if (s.peer == dead_stream) s.peer = NET_INVALID;
    netplay_stop(nullptr);
    return 0;
}
