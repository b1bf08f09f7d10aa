// MP3-soundtrack cartridges: a one-wire serial command port in the time area starts,
// stops and mixes MP3 tracks from the game's folder into the add-on sound buffer.
#pragma once

#include <cstdint>

struct Mp3CartState {
    uint8_t bit_pos;     // 0 idle, 1-8 data bits received + 1, 9 waiting for the stop bit
    uint8_t byte_count;  // bytes of the current packet (0-9)
    uint8_t packet[10];  // byte 3 the command, bytes 5-6 a big-endian argument
    uint8_t playing;
    uint8_t loop;
    uint8_t volume;  // 0-30
    uint8_t output_on;
    uint16_t track;  // 0 when none is open
    int16_t last_left;
    int16_t last_right;
};

enum : uint32_t { MP3_CART_STATE_BYTES = 30 };

extern Mp3CartState mp3_cart_state;

void mp3_cart_time_write(uint32_t address, uint32_t data);
void mp3_cart_serial_bit(int bit);
int mp3_cart_open_track(uint16_t track, int loop);
// The add-on buffer follows the output rate (rate) from the open track's sample rate.
void mp3_cart_set_rate(int rate);
void mp3_cart_reset(void);
void mp3_cart_update(int samples);
uint32_t mp3_cart_save_state(uint8_t *out);
// Returns MP3_CART_STATE_BYTES, or 0 with nothing changed when length is short of it.
uint32_t mp3_cart_load_state(const uint8_t *in, uint32_t length);
// Creates the add-on buffer (a tenth of a second at the output rate) when it is missing,
// clears it and sets its rates; false when it could not be made.
bool mp3_cart_create_buffer(void);
