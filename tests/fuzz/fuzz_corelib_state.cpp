// Fuzzes retro_unserialize of the core library on a running demo cartridge. The first byte
// picks the form of the rest: even, the raw stream; odd, the machine's own state (its
// records up to the end record, without the padding of the counted size) with byte patches
// (24-bit offset, value) applied. A refused stream must leave the machine exactly as it
// was; an accepted one must run a frame, and the own state must load again after it.
// A seed holds the 32X's chunks too: the state of the same game with the 32X started,
// whose SH-2s run at an eighth of their clock (fuzz_corelib_slow_sh2s).
#include <libretro.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <cstring>
#include <string>
#include <vector>

#include "draw.h"
#include "fuzz_corelib.h"
#include "fuzz_corpus.h"
#include "lumo.h"
#include "lumo32x.h"
#include "media_load.h"

namespace {

std::vector<uint8_t> own_state;
std::vector<uint16_t> picture(320 * 240);

size_t state_size;  // as counted once: the count takes a whole save

std::vector<uint8_t> serialized(void)
{
    std::vector<uint8_t> s(state_size);
    if (!retro_serialize(s.data(), s.size()))
        __builtin_trap();
    return s;
}

// The records of a state stream up to its end record, without those of the given ids (the
// padding of the counted size dropped too).
std::vector<uint8_t> records_without(const std::vector<uint8_t>& s, std::initializer_list<int> dropped)
{
    std::vector<uint8_t> out(s.begin(), s.begin() + 12);
    for (size_t at = 12; at + 5 <= s.size();) {
        const uint32_t length = (uint32_t)s[at + 1] | (uint32_t)s[at + 2] << 8 | (uint32_t)s[at + 3] << 16 |
                                (uint32_t)s[at + 4] << 24;
        if (length > s.size() - at - 5)
            break;
        if (std::find(dropped.begin(), dropped.end(), s[at]) == dropped.end())
            out.insert(out.end(), s.begin() + at, s.begin() + at + 5 + length);
        if (s[at] == 0 && length == 0)
            break;
        at += 5 + length;
    }
    return out;
}

void start(void)
{
    if (!own_state.empty())
        return;
    fuzz_corelib_start();
    fuzz_corelib_slow_sh2s();
    LumoDrawSetOutFormat(OUT_FORMAT_555, 0);
    LumoDrawSetOutBufMD(picture.data(), 320 * 2);
    const std::string path = std::string(VANTREL_TESTDATA) + "/md/sega-logo.bin";
    if (LumoLoadMedia(path.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr) != MEDIA_MD)
        __builtin_trap();
    LumoLoopPrepare();
    for (int i = 0; i < 60; i++)
        LumoFrame();
    state_size = retro_serialize_size();
    own_state = records_without(serialized(), {});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    start();
    std::vector<uint8_t> raw(1, 0);
    raw.insert(raw.end(), own_state.begin(), own_state.end());
    // Patches of the machine block, the VDP block and the I/O block's first bytes.
    std::vector<uint8_t> patched = {1, 0x10, 0x00, 0x00, 0xFF, 0x00, 0x02, 0x00, 0x7F};
    // With the 32X on for a frame: its chunks in the stream, all but SDRAM and DRAM, so that
    // the seed fits the length the fuzzer is run with. The own state, without them,
    // switches the 32X off again.
    Lumo32xStartup();
    LumoFrame();
    std::vector<uint8_t> with_32x(1, 0);
    const std::vector<uint8_t> s32x = records_without(serialized(), {36, 37});  // SDRAM, DRAM
    with_32x.insert(with_32x.end(), s32x.begin(), s32x.end());
    // The seed loads on the Mega Drive game and starts the 32X.
    if (!retro_unserialize(own_state.data(), own_state.size()) || (LumoIn.hardware & HW_32X) ||
        !retro_unserialize(s32x.data(), s32x.size()) || !(LumoIn.hardware & HW_32X) ||
        !retro_unserialize(own_state.data(), own_state.size()) || (LumoIn.hardware & HW_32X) ||
        records_without(serialized(), {}) != own_state)
        __builtin_trap();
    fuzz_seed_corpus(*argc, *argv, {raw, patched, with_32x, {0}});
    return 0;
}

// The stream of an input lies at the end of one heap block made once, so that a read past
// it still reaches past the block, without a block of its size made for every input.
uint8_t* stream_at(size_t length)
{
    static std::vector<uint8_t>* block;
    const size_t most = std::max<size_t>(own_state.size(), 1u << 20);
    if (!block)
        block = new std::vector<uint8_t>(most);
    return length <= most ? block->data() + most - length : nullptr;
}

// Whether the machine's state is its own state still, serialised into a buffer made once:
// its records up to the end record, which the serialiser writes last.
bool machine_is_own_state(void)
{
    static std::vector<uint8_t> now(state_size);
    if (!retro_serialize(now.data(), now.size()))
        __builtin_trap();
    return std::memcmp(now.data(), own_state.data(), own_state.size()) == 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    start();
    if (size == 0)
        return 0;
    size_t length = data[0] & 1 ? own_state.size() : size - 1;
    uint8_t* stream = stream_at(length);
    if (!stream)
        return 0;
    if (data[0] & 1) {
        std::memcpy(stream, own_state.data(), length);
        for (size_t i = 1; i + 4 <= size; i += 4) {
            const uint32_t at = (uint32_t)data[i] | (uint32_t)data[i + 1] << 8 | (uint32_t)data[i + 2] << 16;
            if (at < length)
                stream[at] = data[i + 3];
        }
    } else if (length) {
        std::memcpy(stream, data + 1, length);
    }
    if (!retro_unserialize(stream, length)) {
        if (!machine_is_own_state())
            __builtin_trap();  // a refused stream changed the machine
        return 0;
    }
    LumoFrame();
    if (!retro_unserialize(own_state.data(), own_state.size()))
        __builtin_trap();
    return 0;
}
