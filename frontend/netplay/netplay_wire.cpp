// The stream's framing: a 16-bit little-endian length (payload + 1), a type byte and up to
// 511 payload bytes; the send queue and the receive buffer.
#include <cstring>

#include "core/byte_order.h"
#include "netplay_session.h"

// Turns messages into frames on the session's peer stream and cuts received bytes back into
// messages, and also trims and cleans texts meant for display. Sending appends a frame to the send
// queue, and netplay_flush passes on as much as the socket takes. Receiving fills a buffer, from
// which whole frames are taken and handed on according to the session's state. A handler may stop
// the session or replace the stream, so the loops test state and peer again on each round.
bool netplay_queue_raw(int type, const void *payload, uint32_t length)
{
    NetplaySession &s = np();
    if (s.peer == NET_INVALID || !s.send_queue || length > NETPLAY_PAYLOAD_MAX) return false;
    // A frame is queued whole or not at all, since half a frame would put the stream out of step.
    if (s.send_fill + 3 + length > NETPLAY_SEND_QUEUE) return false;
    uint8_t *p = s.send_queue + s.send_fill;
    // The length counts the type byte: a Ping with 4 payload bytes starts 05 00 0A and takes 7
    // bytes.
    put_le16(p, length + 1);
    p[2] = (uint8_t)type;
    if (length) std::memcpy(p + 3, payload, length);
    s.send_fill += 3 + length;
    return true;
}

bool netplay_send(int type, const void *payload, uint32_t length)
{
    if (!netplay_queue_raw(type, payload, length)) return false;
    return netplay_flush();
}

bool netplay_flush(void)
{
    NetplaySession &s = np();
    while (s.send_fill > 0 && s.peer != NET_INVALID) {
        int n = net_send(s.peer, s.send_queue, (int)s.send_fill);
        // A full socket is no failure: the rest stays queued for a later flush, so true does not
        // mean that everything was sent.
        if (n == NET_IO_WOULD_BLOCK) return true;
        if (n <= 0) return false;
        std::memmove(s.send_queue, s.send_queue + n, s.send_fill - (uint32_t)n);
        s.send_fill -= (uint32_t)n;
    }
    return true;
}

uint32_t netplay_whole_characters(const uint8_t *text, uint32_t length)
{
    uint32_t lead = length, back = 0;
    // Steps back over continuation bytes to the lead byte, which tells how long the character
    // should be. For "ab" followed by E2 82, the lead E2 needs 3 bytes but only 2 are there, so
    // the result is 2.
    while (lead > 0 && back < 4 && (text[lead - 1] & 0xC0) == 0x80) {
        lead--;
        back++;
    }
    if (lead == 0) return length;
    uint8_t c = text[lead - 1];
    uint32_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length - (lead - 1) < need ? lead - 1 : length;
}

void netplay_clean_end_text(const uint8_t *text, uint32_t length, char *out, int size)
{
    if (size <= 0) return;
    if (length > NETPLAY_END_TEXT_MAX) length = netplay_whole_characters(text, NETPLAY_END_TEXT_MAX);
    int o = 0;
    for (uint32_t i = 0; i < length && o < size - 1; i++) {
        uint8_t c = text[i];
        if (c < 0x20 || c == 0x7F) continue;
        // U+200E/U+200F, U+202A-U+202E, U+2066-U+2069 in UTF-8: marks that turn text round.
        if (c == 0xE2 && i + 2 < length) {
            uint8_t b = text[i + 1], d = text[i + 2];
            if ((b == 0x80 && (d == 0x8E || d == 0x8F || (d >= 0xAA && d <= 0xAE))) ||
                (b == 0x81 && d >= 0xA6 && d <= 0xA9)) {
                // Skips two bytes here and the third through the loop, so the whole mark is
                // dropped.
                i += 2;
                continue;
            }
        }
        out[o++] = (char)c;
    }
    out[o] = 0;
}

void netplay_cut_end_text(char *text)
{
    size_t n = std::strlen(text);
    if (n > NETPLAY_END_TEXT_MAX) n = NETPLAY_END_TEXT_MAX;
    text[netplay_whole_characters((const uint8_t *)text, (uint32_t)n)] = 0;
}

static void dispatch(int type, const uint8_t *payload, uint32_t length)
{
    NetplaySession &s = np();
    // A reconnecting session is still in the running state, so that case must be tested before
    // plain running.
    if (s.state == NETPLAY_HANDSHAKING) netplay_handshake_message(type, payload, length);
    else if (s.state == NETPLAY_RUNNING && s.reconnecting) netplay_reconnect_message(type, payload, length);
    else if (s.state == NETPLAY_RUNNING) netplay_running_message(type, payload, length);
}

// Bad framing on a reconnection's new stream only loses that stream: whoever connected
// may not end the session with it.
static void bad_data(void)
{
    NetplaySession &s = np();
    if (s.state == NETPLAY_RUNNING && s.reconnecting) netplay_reconnect_bad_data();
    else netplay_fail("Bad data from the other player.", true);
}

void netplay_parse_messages(void)
{
    NetplaySession &s = np();
    uint8_t payload[NETPLAY_PAYLOAD_MAX];
    while (s.state != NETPLAY_IDLE && s.peer != NET_INVALID) {
        if (s.receive_fill < 2) return;
        uint32_t length = get_le16(s.receive);
        // Allows 1 to 512; a zero would make the payload size below wrap round.
        if (length == 0 || length > NETPLAY_PAYLOAD_MAX + 1) {
            bad_data();
            return;
        }
        if (s.receive_fill < length + 2) return;
        int type = s.receive[2];
        uint32_t size = length - 1;
        // The message is copied out and removed from the buffer before it is handled, because a
        // handler may attach a new stream and empty that buffer.
        std::memcpy(payload, s.receive + 3, size);
        std::memmove(s.receive, s.receive + length + 2, s.receive_fill - (length + 2));
        s.receive_fill -= length + 2;
        dispatch(type, payload, size);
    }
}

void netplay_receive(void)
{
    NetplaySession &s = np();
    // Reset before reading, so that data arriving during the loop signals the event again.
    if (s.event) net_event_reset(s.event);
    while (s.state != NETPLAY_IDLE && s.peer != NET_INVALID) {
        // Parsing leaves at most 513 bytes of an unfinished frame, so there is room for 511 more.
        int n = net_recv(s.peer, s.receive + s.receive_fill, NETPLAY_RECEIVE_BUFFER - (int)s.receive_fill);
        if (n > 0) {
            s.receive_fill += (uint32_t)n;
            netplay_parse_messages();
            if (s.state != NETPLAY_IDLE && s.receive_fill > NETPLAY_RECEIVE_BUFFER - 1) {
                bad_data();
                return;
            }
            continue;
        }
        if (n == NET_IO_CLOSED) {
            if (s.state == NETPLAY_RUNNING) netplay_connection_lost();
            else netplay_fail("The other player closed the connection.", false);
            return;
        }
        if (n == NET_IO_WOULD_BLOCK) {
            // With nothing left to read, this retries what an earlier full socket left in the
            // queue.
            if (!netplay_flush()) {
                if (s.state == NETPLAY_RUNNING) netplay_connection_lost();
                else netplay_fail("Lost the connection to the other player.", true);
            }
            return;
        }
        if (s.state == NETPLAY_RUNNING) netplay_connection_lost();
        else netplay_fail("Lost the connection to the other player.", true);
        return;
    }
}
