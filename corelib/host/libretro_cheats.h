// Cheat codes: Game Genie, Action Replay and plain address:value codes, in the Mega Drive
// or the Master System form by the running machine, kept as one list of patches that is
// applied once a frame.
#pragma once

#include <cstdint>

struct LumoPatch {
    char code[64];      // the "+" part as given, at most 63 characters
    uint32_t active;    // the host's enabled flag
    uint32_t addr;      // 68000 address; Z80 address, or 0xFF0000 + folded RAM address
    uint16_t data;      // 8 bits used by Master System codes
    uint16_t data_old;  // the word found at addr when the code was added
    uint8_t comp;       // Master System compare byte, 0 for none
};
extern LumoPatch *LumoPatches;  // NULL when there are none
extern int LumoPatchCount;

struct DecodedPatch {
    uint32_t addr;
    uint16_t data;
    uint8_t comp;
    bool valid;  // every value, 0xFFFF too, is a valid one
};
// Decodes one code for the running machine.
void decode(const char *code, DecodedPatch *out);

// Once a frame before the machine's frame, while LumoPatches is not NULL: active patches
// write their values (into the cartridge image or through the 68000's word writes);
// disabled image patches put the image's word back; disabled RAM patches write nothing.
void LumoPatchApply(void);
