// Fuzzes core_state_load on a running Mega Drive, Master System or Mega CD (a Mega Drive
// program with the console forced and an idle program in the BIOS area). The first byte
// picks the machine (bit 0 the Master System, bit 2 the Mega CD) and the form of the rest: the raw stream, or the machine's own state with
// byte patches (offset, value) applied and cut to a length the input gives. A refused
// stream must leave the machine exactly as it was; an accepted one must run.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core_state.h"
#include "machine.h"
#include "megacd.h"
#include "fuzz_machine.h"

namespace {

int machine_kind = -1;
std::vector<uint8_t> own_state;

enum { KIND_MD = 0, KIND_8BIT = 1, KIND_MEGA_CD = 2 };

int kind_of(uint8_t mode) { return (mode & 4) ? KIND_MEGA_CD : (mode & 1); }

// The main CPU's reset vectors and a branch to itself at $200 of the BIOS area.
void idle_bios(void) {
    uint16_t* w = reinterpret_cast<uint16_t*>(megacd_bios_area());
    std::memset(w, 0, MEGACD_BIOS_SIZE);
    w[0] = 0x00FF;
    w[1] = 0xFE00;
    w[3] = 0x0200;
    w[0x100] = 0x60FE;
}

void use_machine(int kind) {
    if (kind == machine_kind) return;
    const std::vector<uint8_t> image = kind == KIND_8BIT ? fuzz_8bit_program() : fuzz_md_program();
    if (!fuzz_machine_load(image.data(), image.size(), kind == KIND_8BIT ? ".sms" : ".bin",
                           kind == KIND_MEGA_CD ? MODEL_MEGA_CD : 0))
        __builtin_trap();
    if (kind == KIND_MEGA_CD) {
        if (console_model != MODEL_MEGA_CD) __builtin_trap();
        idle_bios();
        core_reset();
    }
    fuzz_machine_run(3);
    machine_kind = kind;
    own_state.assign(CORE_STATE_MAX_SIZE, 0);
    own_state.resize((size_t)core_state_save(own_state.data()));
}

uint32_t get24(const uint8_t* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16); }

}  // namespace

// Seeds: each machine's own state untouched, raw and as an empty patch list; for the
// Mega CD (whose state is longer than the inputs) patches of its drive, ASIC and PCM
// fields too.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::vector<std::vector<uint8_t>> seeds;
    for (int kind = 0; kind < 2; kind++) {
        use_machine(kind);
        std::vector<uint8_t> raw = own_state;
        raw.insert(raw.begin(), (uint8_t)(2 | kind));
        seeds.push_back(raw);
        seeds.push_back({(uint8_t)kind, 0xFF, 0xFF, 0xFF, 0x10, 0x00, 0x00, 0x00});
    }
    use_machine(KIND_MEGA_CD);
    const uint32_t block = (uint32_t)own_state.size() - 871576;
    std::vector<uint8_t> patches = {4, 0xFF, 0xFF, 0xFF};
    for (uint32_t at : {block + 19323 + 8, block + 19323 + 12, block + 526 + 4, block + 526 + 12, block + 19356 + 132}) {
        patches.insert(patches.end(), {(uint8_t)at, (uint8_t)(at >> 8), (uint8_t)(at >> 16), 0x7F});
    }
    seeds.push_back({4, 0xFF, 0xFF, 0xFF});
    seeds.push_back(patches);
    fuzz_seed_corpus(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    use_machine(kind_of(mode));
    data++;
    size--;

    std::vector<uint8_t> stream;
    if (mode & 2) {
        stream.assign(data, data + size);
    } else {
        // Patches on the machine's own state: a 3-byte length, then 4-byte entries of a
        // 3-byte offset and a value.
        stream = own_state;
        if (size >= 3) {
            const uint32_t length = get24(data);
            if (length < stream.size()) stream.resize(length);
            for (size_t i = 3; i + 4 <= size; i += 4) {
                const uint32_t at = get24(data + i);
                if (at < stream.size()) stream[at] = data[i + 3];
            }
        }
    }

    static std::vector<uint8_t> before(CORE_STATE_MAX_SIZE), after(CORE_STATE_MAX_SIZE);
    const int32_t before_size = core_state_save(before.data());
    // An exact-size heap copy, so that any read past the stream is caught.
    uint8_t* exact = new uint8_t[stream.size() ? stream.size() : 1];
    if (!stream.empty()) std::memcpy(exact, stream.data(), stream.size());
    const int32_t read = core_state_load(exact, (uint32_t)stream.size());
    delete[] exact;
    if (read < 0 || (uint32_t)read > stream.size()) __builtin_trap();
    if (read == 0) {
        const int32_t after_size = core_state_save(after.data());
        if (after_size != before_size || std::memcmp(before.data(), after.data(), (size_t)after_size) != 0)
            __builtin_trap();  // a refused stream changed the machine
        return 0;
    }
    fuzz_machine_run(1);
    // Back to a known machine for the next input.
    if (core_state_load(own_state.data(), (uint32_t)own_state.size()) == 0) __builtin_trap();
    return 0;
}
