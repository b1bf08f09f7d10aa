// The Mega CD hardware's block of the core save state, after the "SCD!" marker. Older
// versions laid it out differently, so the loader is given the stream's signature.
#pragma once

#include <cstdint>

// What megacd_save_state writes.
uint32_t megacd_state_size(void);
uint32_t megacd_save_state(uint8_t *buffer);

// The block's size in a stream with this signature (the 16 bytes the stream starts
// with): a 1.7.5 stream holds the older, 8 bytes shorter CD drive block.
uint32_t megacd_stream_state_size(const uint8_t *signature);

// Returns the bytes read, or 0 when length is short of the block or the block does not
// fit the loaded disc (the caller then puts the machine back).
uint32_t megacd_load_state(const uint8_t *buffer, uint32_t length, const uint8_t *signature);
