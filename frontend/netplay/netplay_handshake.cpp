// The handshake: both sides prove the session code with HMAC-SHA-256 over fresh nonces of
// this stream, then compare builds, games and shared settings; the host settles the delay.
#include <cstdio>
#include <cstring>

#include "core/byte_order.h"
#include "netplay_session.h"
#include "sha256.h"

namespace {

// Carries a new stream through a fixed exchange that ends with both sides in
// netplay_start_session. The guest opens with HELLO, the host answers with its nonce and proof,
// the guest returns its own proof, INFO then goes from host to guest and back, and START closes
// the exchange. netplay_handshake_message picks the handler from the role, the step counter and
// the message type; a handler that moves step on does so only after its checks pass. The nonces,
// step and delay live in the session from np(). The hello, reply and proof functions leave step
// alone, because the reconnection code calls them too.
const char no_random_text[] = "Windows could not provide secure random numbers, so netplay cannot start.";
const char unexpected_text[] = "Unexpected data during connection setup.";
const char wrong_code_text[] = "Wrong session code.";

// Sends a refusal without its terminator. Longer text is shortened through
// netplay_whole_characters rather than at a plain byte count. Callers go on to netplay_fail, so
// the flush comes first.
void send_end(const char *text)
{
    size_t n = std::strlen(text);
    if (n > NETPLAY_END_TEXT_MAX) n = netplay_whole_characters((const uint8_t *)text, NETPLAY_END_TEXT_MAX);
    netplay_send(NETPLAY_MSG_END, text, (uint32_t)n);
    netplay_flush();
}

void fill_list(NetplaySettingsList *list)
{
    // Cleared first, so that without a settings_fingerprint callback the list has a count of 0.
    std::memset(list, 0, sizeof *list);
    NetplaySession &s = np();
    if (s.callbacks.settings_fingerprint) s.callbacks.settings_fingerprint(list);
    // The count sizes the INFO message and bounds the loops over names and values, so it is held
    // to 0 through NETPLAY_SETTINGS_MAX: a reported 40 becomes 32 and -1 becomes 0.
    if (list->count < 0) list->count = 0;
    if (list->count > NETPLAY_SETTINGS_MAX) list->count = NETPLAY_SETTINGS_MAX;
}

void host_hello(const uint8_t *payload, uint32_t length)
{
    NetplaySession &s = np();
    // A hello is the byte 1 and a 16-byte nonce, 17 bytes in all. The length is tested first, so
    // an empty payload is never read.
    if (length != 17 || payload[0] != 1) {
        const char *t = "The other player has an incompatible version of the program.";
        send_end(t);
        netplay_fail(t, true);
        return;
    }
    if (!netplay_answer_hello(payload)) {
        send_end(no_random_text);
        netplay_fail(no_random_text, true);
        return;
    }
    s.step = 1;
}

// netplay_handshake_message has already checked for 48 bytes, so the nonce and the proof behind it
// are read without another test.
void guest_host_reply(const uint8_t *payload)
{
    if (!netplay_answer_host_reply(payload)) {
        send_end(wrong_code_text);
        netplay_fail("Wrong session code (the host's answer didn't match).", true);
        return;
    }
    np().step = 1;
}

void host_guest_proof(const uint8_t *payload)
{
    NetplaySession &s = np();
    if (!netplay_guest_proof_good(payload)) {
        send_end(wrong_code_text);
        netplay_fail("A player tried to join with the wrong session code.", true);
        return;
    }
    // The address becomes guest_address, and its backoff is dropped, only once the proof has
    // matched.
    netplay_backoff_forget(s.peer_address);
    s.guest_address = s.peer_address;
    // On false the refusal has already been sent and the session failed, so returning is enough.
    if (!netplay_check_can_start()) return;
    uint8_t info[NETPLAY_INFO_MIN + 4 * NETPLAY_SETTINGS_MAX];
    int n = netplay_build_info(info, s.delay);
    netplay_send(NETPLAY_MSG_INFO, info, (uint32_t)n);
    s.step = 2;
}

// One reason text serves both sides: it goes to the other player and is then shown here. When ok
// comes back false, the session has already been failed.
void check_info_or_end(const uint8_t *payload, uint32_t length, int *delay, bool *ok)
{
    char reason[NETPLAY_REASON_MAX];
    *ok = netplay_check_info(payload, length, delay, reason);
    if (!*ok) {
        send_end(reason);
        netplay_fail(reason, true);
    }
}

void guest_info(const uint8_t *payload, uint32_t length)
{
    NetplaySession &s = np();
    if (!netplay_check_can_start()) return;
    int delay = 0;
    bool ok = false;
    check_info_or_end(payload, length, &delay, &ok);
    if (!ok) return;
    if (delay < 1 || delay > 8) {
        netplay_fail("Bad input delay from the host.", true);
        return;
    }
    // The host's delay replaces the guest's own, and the INFO sent back repeats it.
    s.delay = delay;
    uint8_t info[NETPLAY_INFO_MIN + 4 * NETPLAY_SETTINGS_MAX];
    int n = netplay_build_info(info, s.delay);
    netplay_send(NETPLAY_MSG_INFO, info, (uint32_t)n);
    s.step = 2;
}

void host_info(const uint8_t *payload, uint32_t length)
{
    NetplaySession &s = np();
    int delay = 0;
    bool ok = false;
    check_info_or_end(payload, length, &delay, &ok);
    if (!ok) return;
    // START carries the host's own delay; the one read from the guest's INFO is not used.
    uint8_t d = (uint8_t)s.delay;
    netplay_send(NETPLAY_MSG_START, &d, 1);
    // START has to leave before netplay_start_session sends the start hash on the same stream, or
    // the guest would meet that hash at step 2 and fail.
    netplay_flush();
    netplay_start_session(s.delay);
}

}  // namespace

// Takes the guest's nonce from behind the leading byte and replies with 48 bytes: the host's
// nonce, then the host's proof over both nonces. False means that no nonce could be made and
// nothing was sent.
bool netplay_answer_hello(const uint8_t *hello)
{
    NetplaySession &s = np();
    std::memcpy(s.guest_nonce, hello + 1, 16);
    if (!netplay_make_nonce(s.host_nonce)) return false;
    uint8_t reply[48];
    std::memcpy(reply, s.host_nonce, 16);
    netplay_proof('H', s.guest_nonce, s.host_nonce, reply + 16);
    netplay_send(NETPLAY_MSG_HOST_REPLY, reply, sizeof reply);
    return true;
}

// Recomputes the host's proof from the guest's own nonce and the received one, and sends the
// guest's proof only if they match. On false the caller decides: the handshake fails the session,
// a reconnection drops the stream.
bool netplay_answer_host_reply(const uint8_t *reply)
{
    NetplaySession &s = np();
    std::memcpy(s.host_nonce, reply, 16);
    uint8_t expected[32];
    netplay_proof('H', s.guest_nonce, s.host_nonce, expected);
    if (!digest_equal(expected, reply + 16, 32)) return false;
    uint8_t proof[32];
    netplay_proof('G', s.host_nonce, s.guest_nonce, proof);
    netplay_send(NETPLAY_MSG_GUEST_PROOF, proof, sizeof proof);
    return true;
}

// Depends on both nonces still being those of this stream, as netplay_answer_hello stored them.
bool netplay_guest_proof_good(const uint8_t *proof)
{
    NetplaySession &s = np();
    uint8_t expected[32];
    netplay_proof('G', s.host_nonce, s.guest_nonce, expected);
    return digest_equal(expected, proof, 32);
}

bool netplay_make_nonce(uint8_t out[16])
{
    if (!netplay_random_source(out, 16)) {
        std::memset(out, 0, 16);
        return false;
    }
    return true;
}

// Computes the HMAC, keyed with the session code, over 33 bytes: the tag, then two 16-byte nonces.
// The host's proof uses 'H' with the guest's nonce first and the guest's uses 'G' with the host's
// first, so one side's proof does not pass as the other's.
void netplay_proof(uint8_t tag, const uint8_t first[16], const uint8_t second[16], uint8_t out[32])
{
    NetplaySession &s = np();
    uint8_t message[33];
    message[0] = tag;
    std::memcpy(message + 1, first, 16);
    std::memcpy(message + 17, second, 16);
    hmac_sha256(s.code, std::strlen(s.code), message, sizeof message, out);
}

// The program's own file is hashed once per process; each session takes the result.
void netplay_build_fingerprint(void)
{
    static uint8_t hash[32];
    static bool done;
    NetplaySession &s = np();
    if (s.build_hash_done) return;
    if (!done) {
        // Set before the file is opened, so a failed open or read is not tried again by a later
        // session.
        done = true;
        FILE *f = net_program_open();
        if (f) {
            Sha256Context c;
            sha256_init(&c);
            uint8_t chunk[16384];
            size_t n;
            while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) sha256_update(&c, chunk, n);
            // A read error also ends the loop above, so it is told apart from the end of the file
            // here; a digest of part of the file is not kept.
            bool failed = std::ferror(f) != 0;
            std::fclose(f);
            uint8_t digest[32];
            sha256_final(&c, digest);
            if (!failed) std::memcpy(hash, digest, 32);
        }
    }
    std::memcpy(s.build_hash, hash, 32);
    s.build_hash_done = 1;
}

// Writes the game hash at 0, the build hash at 32, the count at 64, the values from 65 and the
// delay last. With 3 settings the delay is at 77 and the length is 78, so NETPLAY_INFO_MIN must
// equal the 66 bytes that are there without settings. The buffer must hold NETPLAY_SETTINGS_MAX
// values.
int netplay_build_info(uint8_t *out, int delay)
{
    NetplaySettingsList list;
    fill_list(&list);
    netplay_build_fingerprint();
    std::memcpy(out, list.game_hash, 32);
    std::memcpy(out + 32, np().build_hash, 32);
    out[64] = (uint8_t)list.count;
    for (int i = 0; i < list.count; i++) put_le32(out + 65 + 4 * i, (uint32_t)list.values[i]);
    out[65 + 4 * list.count] = (uint8_t)delay;
    return NETPLAY_INFO_MIN + 4 * list.count;
}

// Compares the other side's INFO with a freshly built local list, from the broadest difference to
// the narrowest, and puts the first one found in reason, which must hold NETPLAY_REASON_MAX bytes.
// The delay is handed back without a range check.
bool netplay_check_info(const uint8_t *payload, uint32_t length, int *delay, char *reason)
{
    NetplaySession &s = np();
    NetplaySettingsList list;
    fill_list(&list);
    netplay_build_fingerprint();
    reason[0] = 0;
    // The first test makes byte 64 readable; the second ties the length to the count in it, so the
    // values and the delay lie inside the payload.
    if (length <= 64 || length != NETPLAY_INFO_MIN + 4u * payload[64]) {
        std::snprintf(reason, NETPLAY_REASON_MAX, "%s", "Bad handshake data from the other player.");
        return false;
    }
    uint32_t n = payload[64];
    *delay = payload[65 + 4 * n];
    if (std::memcmp(payload + 32, s.build_hash, 32) != 0) {
        std::snprintf(reason, NETPLAY_REASON_MAX, "%s",
                      "The other player is running a different build of the program.\n"
                      "Both players must use exactly the same Vantrel.exe (copy it from one PC to the other).");
        return false;
    }
    if (std::memcmp(payload, list.game_hash, 32) != 0) {
        std::snprintf(reason, NETPLAY_REASON_MAX, "%s",
                      "The two players have different game files loaded.\nBoth must open the same game.");
        return false;
    }
    // Must come before the loop, which indexes the local values with the other side's count.
    if ((int)n != list.count) {
        std::snprintf(reason, NETPLAY_REASON_MAX, "%s", "The emulation settings differ.");
        return false;
    }
    char names[160] = "";
    bool differ = false;
    for (uint32_t i = 0; i < n; i++) {
        if (get_le32(payload + 65 + 4 * i) == (uint32_t)list.values[i]) continue;
        const char *name = list.names[i] ? list.names[i] : "";
        size_t used = std::strlen(names);
        if (!differ) {
            if (std::strlen(name) <= 159) std::snprintf(names, sizeof names, "%s", name);
        } else if (used <= 159) {
            // A name that would not fit whole is left out: with 150 characters used, a 7-character
            // name makes 159 and fits, an 8-character one does not.
            if (used + 2 + std::strlen(name) <= 159) std::snprintf(names + used, sizeof names - used, ", %s", name);
        }
        differ = true;
    }
    if (differ) {
        std::snprintf(reason, NETPLAY_REASON_MAX,
                      "These settings differ between the two players: %s.\n"
                      "Set them the same on both PCs and connect again.",
                      names);
        return false;
    }
    return true;
}

bool netplay_check_can_start(void)
{
    NetplaySession &s = np();
    if (!s.callbacks.can_start) return true;
    char text[NETPLAY_END_TEXT_MAX + 1] = "";
    if (s.callbacks.can_start(text, (int)sizeof text)) return true;
    // Ends the text even if the callback filled the whole buffer.
    text[NETPLAY_END_TEXT_MAX] = 0;
    netplay_cut_end_text(text);
    send_end(text);
    netplay_fail(text, true);
    return false;
}

bool netplay_send_hello(void)
{
    NetplaySession &s = np();
    if (!netplay_make_nonce(s.guest_nonce)) return false;
    uint8_t hello[17];
    hello[0] = 1;
    std::memcpy(hello + 1, s.guest_nonce, 16);
    netplay_send(NETPLAY_MSG_HELLO, hello, sizeof hello);
    return true;
}

void netplay_handshake_message(int type, const uint8_t *payload, uint32_t length)
{
    NetplaySession &s = np();
    if (type == NETPLAY_MSG_END) {
        char text[NETPLAY_END_TEXT_MAX + 1];
        netplay_clean_end_text(payload, length, text, (int)sizeof text);
        // The fixed words take 42 characters, so the extra 64 bytes hold them and the terminator
        // without cutting the text.
        char message[NETPLAY_END_TEXT_MAX + 64];
        std::snprintf(message, sizeof message, "The other player refused the connection:\n\n%s", text);
        netplay_fail(message, true);
        return;
    }
    if (type == NETPLAY_MSG_DISCONNECT) {
        netplay_fail("The other player disconnected.", false);
        return;
    }
    bool host = s.role == NETPLAY_ROLE_HOST;
    // Messages of fixed size have their length checked in this chain, while the hello and INFO
    // handlers check their own. A START delay outside 1 to 8 falls back to the one accepted with
    // INFO. Whatever fits no branch ends the session.
    if (host && s.step == 0 && type == NETPLAY_MSG_HELLO) host_hello(payload, length);
    else if (!host && s.step == 0 && type == NETPLAY_MSG_HOST_REPLY && length == 48) guest_host_reply(payload);
    else if (host && s.step == 1 && type == NETPLAY_MSG_GUEST_PROOF && length == 32) host_guest_proof(payload);
    else if (!host && s.step == 1 && type == NETPLAY_MSG_INFO) guest_info(payload, length);
    else if (host && s.step == 2 && type == NETPLAY_MSG_INFO) host_info(payload, length);
    else if (!host && s.step == 2 && type == NETPLAY_MSG_START && length == 1)
        netplay_start_session(payload[0] >= 1 && payload[0] <= 8 ? payload[0] : s.delay);
    else netplay_fail(unexpected_text, true);
}
