// Fuzzes core_state_load on a running Mega Drive, Master System or Mega CD (a Mega Drive
// program with the console forced and an idle program in the BIOS area), on the
// table-driven FM chips. The first byte picks the machine (bit 0 the Master System, bit 2
// the Mega CD) and the form of the rest: the raw stream, or the machine's own state with
// byte patches (offset, value) applied and cut to a length the input gives. A refused
// stream must leave the machine exactly as it was; an accepted one must run. Bit 3 of the
// first byte patches the state a machine of the cycle-exact FM chip saved.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core_state.h"
#include "machine.h"
#include "cd_hw/megacd.h"
#include "fuzz_machine.h"

namespace {

enum { KIND_MD = 0, KIND_8BIT = 1, KIND_MEGA_CD = 2 };

int machine_kind = -1;
// Each machine's own state (after three frames), as saved with the table-driven FM chip
// that runs and as saved by a machine of the cycle-exact chip.
std::vector<uint8_t> own_state[3][2];
// The machine as the state saves it now: a refused stream must leave exactly this.
std::vector<uint8_t> known;

// Saved into room made once, so that no input clears a buffer of the largest state's size.
void remember_machine(void)
{
    static std::vector<uint8_t> room(CORE_STATE_MAX_SIZE);
    known.assign(room.begin(), room.begin() + core_state_save(room.data()));
}

int kind_of(uint8_t mode) { return (mode & 4) ? KIND_MEGA_CD : (mode & 1); }

// The main CPU's reset vectors and a branch to itself at $200 of the BIOS area.
void idle_bios(void)
{
    uint16_t *w = reinterpret_cast<uint16_t *>(megacd_bios_area());
    std::memset(w, 0, MEGACD_BIOS_SIZE);
    w[0] = 0x00FF;
    w[1] = 0xFE00;
    w[3] = 0x0200;
    w[0x100] = 0x60FE;
}

// The machine of a kind with its program loaded and reset.
void load_machine(int kind, bool exact)
{
    fuzz_machine_fm_exact = exact;
    static const std::vector<uint8_t> md = fuzz_md_program(), eight_bit = fuzz_8bit_program();
    const std::vector<uint8_t> &image = kind == KIND_8BIT ? eight_bit : md;
    if (!fuzz_machine_load(image.data(), image.size(), kind == KIND_8BIT ? ".sms" : ".bin",
                           kind == KIND_MEGA_CD ? MODEL_MEGA_CD : 0))
        __builtin_trap();
    fuzz_machine_fm_exact = false;
    if (kind == KIND_MEGA_CD) {
        if (console_model != MODEL_MEGA_CD) __builtin_trap();
        idle_bios();
        core_reset();
    }
}

void build_machine(int kind, bool exact)
{
    load_machine(kind, exact);
    fuzz_machine_run(3);
    std::vector<uint8_t> &own = own_state[kind][exact];
    own.assign(CORE_STATE_MAX_SIZE, 0);
    own.resize((size_t)core_state_save(own.data()));
}

// The machines run the table-driven FM chips; the states of the cycle-exact ones are
// made once, by a machine of their own. A machine built before comes back from its own
// state instead of running its first frames again.
void use_machine(int kind)
{
    if (kind == machine_kind) return;
    if (own_state[kind][1].empty()) build_machine(kind, true);
    if (own_state[kind][0].empty()) {
        build_machine(kind, false);
    } else {
        load_machine(kind, false);
        const std::vector<uint8_t> &own = own_state[kind][0];
        if (core_state_load(own.data(), (uint32_t)own.size()) == 0) __builtin_trap();
    }
    machine_kind = kind;
    remember_machine();
}

uint32_t get24(const uint8_t *p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16); }

std::vector<uint8_t> patch(uint32_t at, uint8_t value)
{
    return {(uint8_t)at, (uint8_t)(at >> 8), (uint8_t)(at >> 16), value};
}

// The stream is placed at the end of one heap block, so that a read past it is caught
// without an allocation per input.
const size_t kStreamRoom = CORE_STATE_MAX_SIZE;
uint8_t *const stream_room = new uint8_t[kStreamRoom];
uint8_t *stream_at(size_t length) { return stream_room + kStreamRoom - length; }

// The state a refused stream leaves, saved to compare with the known one.
std::vector<uint8_t> after(CORE_STATE_MAX_SIZE);

}  // namespace

// Seeds, kept small so that every input runs fast: for each machine its own state and the
// cycle-exact chip's, as empty patch lists and with a few bytes changed; for the Mega CD
// patches of its drive, ASIC and PCM fields too; and a short raw stream.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The room of every machine's states is made here: a block kept by the input that
    // first builds a machine would make the fuzzer scan the whole memory for leaks.
    for (auto &kind : own_state)
        for (std::vector<uint8_t> &own : kind) own.reserve(CORE_STATE_MAX_SIZE);
    std::vector<std::vector<uint8_t>> seeds;
    for (int kind = 0; kind < 3; kind++) {
        const uint8_t mode = kind == KIND_MEGA_CD ? 4 : (uint8_t)kind;
        for (uint8_t exact : {0, 8}) {
            seeds.push_back({(uint8_t)(mode | exact), 0xFF, 0xFF, 0xFF});
            std::vector<uint8_t> p = {(uint8_t)(mode | exact), 0xFF, 0xFF, 0xFF};
            for (uint32_t at : {0x10u, 0x400u, 0x4000u}) {
                const std::vector<uint8_t> e = patch(at, 0x5A);
                p.insert(p.end(), e.begin(), e.end());
            }
            seeds.push_back(p);
        }
    }
    use_machine(KIND_MEGA_CD);
    const uint32_t block = (uint32_t)own_state[KIND_MEGA_CD][0].size() - 871576;
    std::vector<uint8_t> patches = {4, 0xFF, 0xFF, 0xFF};
    for (uint32_t at :
         {block + 19323 + 8, block + 19323 + 12, block + 526 + 4, block + 526 + 12, block + 19356 + 132}) {
        const std::vector<uint8_t> e = patch(at, 0x7F);
        patches.insert(patches.end(), e.begin(), e.end());
    }
    seeds.push_back(patches);
    use_machine(KIND_MD);
    std::vector<uint8_t> raw(own_state[KIND_MD][0].begin(), own_state[KIND_MD][0].begin() + 64);
    raw.insert(raw.begin(), 2);
    seeds.push_back(raw);
    fuzz_seed_corpus(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const int kind = kind_of(mode);
    use_machine(kind);
    data++;
    size--;

    uint8_t *stream;
    size_t length;
    if (mode & 2) {
        if (size > kStreamRoom) return 0;
        length = size;
        stream = stream_at(length);
        if (length) std::memcpy(stream, data, length);
    } else {
        // Patches on one of the machine's own states (bit 3 the cycle-exact chip's): a
        // 3-byte length, then 4-byte entries of a 3-byte offset and a value.
        const std::vector<uint8_t> &own = own_state[kind][(mode >> 3) & 1];
        length = own.size();
        if (size >= 3 && get24(data) < length) length = get24(data);
        stream = stream_at(length);
        std::memcpy(stream, own.data(), length);
        for (size_t i = 3; i + 4 <= size; i += 4) {
            const uint32_t at = get24(data + i);
            if (at < length) stream[at] = data[i + 3];
        }
    }

    const int32_t read = core_state_load(stream, (uint32_t)length);
    if (read < 0 || (uint32_t)read > length) __builtin_trap();
    if (read == 0) {
        const int32_t after_size = core_state_save(after.data());
        if ((size_t)after_size != known.size() || std::memcmp(known.data(), after.data(), known.size()) != 0)
            __builtin_trap();  // a refused stream changed the machine
        return 0;
    }
    fuzz_machine_run(1);
    // Back to a known machine for the next input.
    const std::vector<uint8_t> &own = own_state[kind][0];
    if (core_state_load(own.data(), (uint32_t)own.size()) == 0) __builtin_trap();
    remember_machine();
    return 0;
}
