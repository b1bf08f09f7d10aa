// Fuzzes the core library's Pico speech chip and its state: the input is a list of steps,
// each a byte and its operands: a word to the FIFO's data port, a control word, output
// samples rendered (into a buffer or none), a decoder record (chunk 55) or Pico record
// (chunk 56) loaded, a new output rate, the Pico's reset. After every step the chip must
// hold its fields in their ranges, nothing past the FIFO may have changed and the
// accumulator must never have wrapped round.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_corelib.h"
#include "fuzz_corpus.h"
#include "lumo.h"
#include "pico.h"

namespace {

enum Step : uint8_t {
    STEP_DATA,     // 2 bytes: a word to 0x800010
    STEP_CONTROL,  // 2 bytes: a word to 0x800012
    STEP_RENDER,   // 2 bytes: sample count (low 11 bits) and stereo (bit 15)
    STEP_ADVANCE,  // 2 bytes: samples with no buffer
    STEP_DECODER,  // 52 bytes: chunk 55
    STEP_RECORD,   // 1 byte length (at most 160), then that many: chunk 56
    STEP_RATE,     // 2 bytes: the output rate / 2
    STEP_RESET,    // the Pico reset's steps
    STEP_COUNT
};

std::vector<int16_t> out(2 * 2048 + 2);
const int16_t kGuard = 0x5A5A;

// The bytes of the Pico record that no step writes but a record load.
struct Reserved {
    uint8_t r0[sizeof LumoPicohw.reserved0], r1[sizeof LumoPicohw.reserved1], r2[sizeof LumoPicohw.reserved2],
        r3[sizeof LumoPicohw.reserved3];
};
Reserved reserved_now(void)
{
    Reserved r;
    std::memcpy(r.r0, LumoPicohw.reserved0, sizeof r.r0);
    std::memcpy(r.r1, LumoPicohw.reserved1, sizeof r.r1);
    std::memcpy(r.r2, LumoPicohw.reserved2, sizeof r.r2);
    std::memcpy(r.r3, LumoPicohw.reserved3, sizeof r.r3);
    return r;
}

void check(const Reserved &kept, int32_t value_before)
{
    const Reserved now = reserved_now();
    if (std::memcmp(&now, &kept, sizeof now) != 0) __builtin_trap();  // written past the FIFO
    if (xpcm.step_index < 0 || xpcm.step_index > 15 || xpcm.filter < 0 || xpcm.filter > 3 || xpcm.status < 0 ||
        xpcm.status > 3 || xpcm.gain < 4 || xpcm.gain > 32 || xpcm.period < 0 || xpcm.period > 64 || xpcm.nibbles < 0 ||
        xpcm.nibbles > 256 || xpcm.silence > 64 || LumoPicohw.fifo_bytes < 0)
        __builtin_trap();
    // A nibble moves the accumulator by 214 at most: from near one end to the other is a wrap.
    if ((value_before > (1 << 30) && xpcm.value < -(1 << 30)) || (value_before < -(1 << 30) && xpcm.value > (1 << 30)))
        __builtin_trap();
    if (out[out.size() - 1] != kGuard || out[out.size() - 2] != kGuard) __builtin_trap();
}

void fresh_chip(void)
{
    std::memset(&xpcm, 0, sizeof xpcm);
    std::memset(&LumoPicohw, 0, sizeof LumoPicohw);
    LumoIn.sound_rate = 44100;
    LumoPicoPCMRerate();
    pico_fifo_pos_from_count();
    LumoPicoPCMReset();
}

std::vector<uint8_t> seed_speech(void)
{
    std::vector<uint8_t> s = {STEP_CONTROL, 0x40, 0x47};  // interrupts, filter 1, gain 4
    const uint8_t block[] = {0x41, 0x17, 0x71, 0x88, 0x85, 0x09, 0x12, 0x34, 0x56, 0x01, 0x00, 0x00};
    for (int round = 0; round < 8; round++) {
        for (size_t i = 0; i < sizeof block; i += 2) s.insert(s.end(), {STEP_DATA, block[i], block[i + 1]});
        s.insert(s.end(), {STEP_RENDER, (uint8_t)(round & 1 ? 0x80 : 0), (uint8_t)(37 + round)});
    }
    s.insert(s.end(), {STEP_RATE, 0x2B, 0x11, STEP_ADVANCE, 0x01, 0x00, STEP_RESET});
    return s;
}

std::vector<uint8_t> seed_state(void)
{
    std::vector<uint8_t> s = {STEP_DECODER};
    PicoPcmState p = {};
    p.value = 0x7FFFFF00;
    p.step_index = 15;
    p.gain = 32;
    p.start = 1;
    p.status = PCM_COMMAND;
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&p);
    s.insert(s.end(), b, b + sizeof p);
    for (int i = 0; i < 40; i++) s.insert(s.end(), {STEP_DATA, (uint8_t)(i ? 0x77 : 0x40), 0x77});
    s.insert(s.end(), {STEP_RENDER, 0x02, 0x00, STEP_RECORD, (uint8_t)sizeof LumoPicohw});
    LumoPicohwState r = {};
    r.fifo_bytes = 63;
    const uint8_t *h = reinterpret_cast<const uint8_t *>(&r);
    s.insert(s.end(), h, h + sizeof r);
    s.insert(s.end(), {STEP_DATA, 0xAB, 0xCD, STEP_RENDER, 0x01, 0x00});
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_corelib_start();
    fuzz_seed_corpus(*argc, *argv, {seed_speech(), seed_state()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_corelib_start();
    fresh_chip();
    out[out.size() - 1] = out[out.size() - 2] = kGuard;
    Reserved kept = reserved_now();
    for (size_t at = 0; at < size;) {
        const uint8_t step = data[at++] % STEP_COUNT;
        const size_t left = size - at;
        const uint32_t word = left >= 2 ? (uint32_t)data[at] << 8 | data[at + 1] : 0;
        const int32_t value_before = xpcm.value;
        switch (step) {
        case STEP_DATA:
        case STEP_CONTROL:
        case STEP_RENDER:
        case STEP_ADVANCE:
        case STEP_RATE:
            if (left < 2) return 0;
            at += 2;
            break;
        default: break;
        }
        switch (step) {
        case STEP_DATA: pico_fifo_write(word); break;
        case STEP_CONTROL: LumoPicoPCMControl(word); break;
        case STEP_RENDER: LumoPicoPCMUpdate(out.data(), (int)(word & 0x7FF), word >> 15); break;
        case STEP_ADVANCE: LumoPicoPCMUpdate(nullptr, (int)(word & 0x7FF), 0); break;
        case STEP_DECODER:
            if (left < sizeof xpcm) return 0;
            LumoPicoPCMLoad(data + at, (uint32_t)sizeof xpcm);
            at += sizeof xpcm;
            break;
        case STEP_RECORD: {
            const size_t length = left ? data[at] % 161 : 0;
            if (left < 1 + length) return 0;
            // The record's reserved bytes are the loaded ones from here on.
            if (lumo_pico_hw_load(data + at + 1, (uint32_t)length) == 1) kept = reserved_now();
            at += 1 + length;
            break;
        }
        case STEP_RATE:
            LumoIn.sound_rate = (int)(word * 2);
            LumoPicoPCMRerate();
            pico_fifo_pos_from_count();
            break;
        case STEP_RESET: LumoPicoPCMReset(); break;
        default: break;
        }
        check(kept, step == STEP_DECODER ? xpcm.value : value_before);
    }
    return 0;
}
