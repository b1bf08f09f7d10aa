// Fuzzes retro_unserialize of the core library on a running demo cartridge. The first byte
// picks the form of the rest: odd, the machine's own state (its records up to the end
// record, without the padding of the counted size) with byte patches (24-bit offset,
// value) applied; even with bit 1 set, an edit of the own state (24-bit offset, 24-bit
// count of bytes taken out there, then the bytes put in their place); even otherwise, the
// raw stream. A refused stream must leave the machine exactly as it was; an accepted one
// must run a frame, and the own state must load again after it. A seed holds the 32X's
// chunks too, put in before the end record: with them the game's state starts the 32X,
// whose SH-2s run at an eighth of their clock (fuzz_corelib_slow_sh2s).
// The seeds are edits and patches of the own state rather than whole streams, so that an
// input is a few bytes and not a state's 150 KB, which the fuzzer copies for every run.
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
    if (!retro_serialize(s.data(), s.size())) __builtin_trap();
    return s;
}

// The records of a state stream up to its end record whose ids keep() takes (the padding of
// the counted size dropped); with the header when asked.
template <typename Keep> std::vector<uint8_t> records_where(const std::vector<uint8_t> &s, bool header, Keep keep)
{
    std::vector<uint8_t> out(s.begin(), s.begin() + (header ? 12 : 0));
    for (size_t at = 12; at + 5 <= s.size();) {
        const uint32_t length =
            (uint32_t)s[at + 1] | (uint32_t)s[at + 2] << 8 | (uint32_t)s[at + 3] << 16 | (uint32_t)s[at + 4] << 24;
        if (length > s.size() - at - 5) break;
        if (keep(s[at])) out.insert(out.end(), s.begin() + at, s.begin() + at + 5 + length);
        if (s[at] == 0 && length == 0) break;
        at += 5 + length;
    }
    return out;
}

std::vector<uint8_t> records_without(const std::vector<uint8_t> &s, std::initializer_list<int> dropped)
{
    return records_where(s, true,
                         [&](int id) { return std::find(dropped.begin(), dropped.end(), id) == dropped.end(); });
}

bool has_record(const std::vector<uint8_t> &s, int id)
{
    return !records_where(s, false, [&](int i) { return i == id; }).empty();
}

void put24(std::vector<uint8_t> &v, uint32_t n)
{
    for (int i = 0; i < 3; i++) v.push_back((uint8_t)(n >> (8 * i)));
}

uint32_t get24(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16; }

// An input of the edit form: count bytes at offset at replaced by those given.
std::vector<uint8_t> edit(uint32_t at, uint32_t count, const std::vector<uint8_t> &bytes)
{
    std::vector<uint8_t> v = {2};
    put24(v, at);
    put24(v, count);
    v.insert(v.end(), bytes.begin(), bytes.end());
    return v;
}

void start(void)
{
    if (!own_state.empty()) return;
    fuzz_corelib_start();
    fuzz_corelib_slow_sh2s();
    LumoDrawSetOutFormat(OUT_FORMAT_555, 0);
    LumoDrawSetOutBufMD(picture.data(), 320 * 2);
    const std::string path = std::string(VANTREL_TESTDATA) + "/md/sega-logo.bin";
    if (LumoLoadMedia(path.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr) != MEDIA_MD) __builtin_trap();
    LumoLoopPrepare();
    for (int i = 0; i < 60; i++) LumoFrame();
    state_size = retro_serialize_size();
    own_state = records_without(serialized(), {});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    start();
    // The own state as it is: an edit that changes nothing.
    const std::vector<uint8_t> own = edit(0, 0, {});
    // Patches of the machine block, the VDP block and the I/O block's first bytes.
    std::vector<uint8_t> patched = {1, 0x10, 0x00, 0x00, 0xFF, 0x00, 0x02, 0x00, 0x7F};
    // With the 32X on for a frame: its chunks, all but SDRAM and DRAM, put in before the
    // own state's end record. The own state, without them, switches the 32X off again.
    Lumo32xStartup();
    LumoFrame();
    const std::vector<uint8_t> chunks_32x = records_where(serialized(), false, [&](int id) {
        return id != 36 && id != 37 && !has_record(own_state, id);  // SDRAM, DRAM
    });
    const uint32_t end_record = (uint32_t)own_state.size() - 5;
    const std::vector<uint8_t> with_32x = edit(end_record, 0, chunks_32x);
    std::vector<uint8_t> s32x(own_state.begin(), own_state.begin() + end_record);
    s32x.insert(s32x.end(), chunks_32x.begin(), chunks_32x.end());
    s32x.insert(s32x.end(), own_state.end() - 5, own_state.end());
    // The seed loads on the Mega Drive game and starts the 32X.
    if (chunks_32x.empty() || !retro_unserialize(own_state.data(), own_state.size()) || (LumoIn.hardware & HW_32X) ||
        !retro_unserialize(s32x.data(), s32x.size()) || !(LumoIn.hardware & HW_32X) ||
        !retro_unserialize(own_state.data(), own_state.size()) || (LumoIn.hardware & HW_32X) ||
        records_without(serialized(), {}) != own_state)
        __builtin_trap();
    fuzz_seed_corpus(*argc, *argv, {own, patched, with_32x, {0}});
    return 0;
}

// The stream of an input lies at the end of one heap block made once, so that a read past
// it still reaches past the block, without a block of its size made for every input.
uint8_t *stream_at(size_t length)
{
    static std::vector<uint8_t> *block;
    const size_t most = std::max<size_t>(own_state.size(), 1u << 20);
    if (!block) block = new std::vector<uint8_t>(most);
    return length <= most ? block->data() + most - length : nullptr;
}

// Whether the machine's state is its own state still, serialised into a buffer made once:
// its records up to the end record, which the serialiser writes last.
bool machine_is_own_state(void)
{
    static std::vector<uint8_t> now(state_size);
    if (!retro_serialize(now.data(), now.size())) __builtin_trap();
    return std::memcmp(now.data(), own_state.data(), own_state.size()) == 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    start();
    if (size == 0) return 0;
    const bool edited = (data[0] & 3) == 2;
    // The edit form: at and count kept inside the own state.
    const uint32_t at = edited && size >= 4 ? std::min<uint32_t>(get24(data + 1), (uint32_t)own_state.size()) : 0;
    const uint32_t count =
        edited && size >= 7 ? std::min<uint32_t>(get24(data + 4), (uint32_t)own_state.size() - at) : 0;
    const size_t put = edited && size > 7 ? size - 7 : 0;
    size_t length = data[0] & 1 ? own_state.size() : edited ? own_state.size() - count + put : size - 1;
    uint8_t *stream = stream_at(length);
    if (!stream) return 0;
    if (edited) {
        std::memcpy(stream, own_state.data(), at);
        if (put) std::memcpy(stream + at, data + 7, put);
        std::memcpy(stream + at + put, own_state.data() + at + count, own_state.size() - at - count);
    } else if (data[0] & 1) {
        std::memcpy(stream, own_state.data(), length);
        for (size_t i = 1; i + 4 <= size; i += 4) {
            const uint32_t to = get24(data + i);
            if (to < length) stream[to] = data[i + 3];
        }
    } else if (length) {
        std::memcpy(stream, data + 1, length);
    }
    if (!retro_unserialize(stream, length)) {
        if (!machine_is_own_state()) __builtin_trap();  // a refused stream changed the machine
        return 0;
    }
    LumoFrame();
    if (!retro_unserialize(own_state.data(), own_state.size())) __builtin_trap();
    return 0;
}
