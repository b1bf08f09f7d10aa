// The 32X's save-state chunks (ids 26-39) and the fix-ups after a load.
#include <cstring>

#include "fm68k.h"
#include "lumo.h"
#include "lumo32x.h"
#include "lumo32x_map.h"
#include "lumo_bytes.h"
#include "pwm.h"
#include "sh2_peri.h"
#include "state.h"

namespace {
// Turns the 32X side of the machine into numbered chunks and back, then brings derived state into
// line with what was loaded. Raw chunks are copied to and from the memory chunk_memory finds,
// while the CPU blocks and the event times are packed word by word. q32x_chunk_check reserves the
// memory block, so it belongs before q32x_chunk_load. Lumo32xStateLoaded does the fix-ups in two
// parts chosen by its flag: maps and poll state, or clocks, interrupts and events.
struct ChunkInfo {
    const char *name;
    uint32_t size;
};
}  // namespace

// Indexed by id less P32X_CHUNK_FIRST, so the rows must keep the order of the ids. A size is also
// the longest chunk a load accepts.
static const ChunkInfo chunks[P32X_CHUNK_LAST - P32X_CHUNK_FIRST + 1] = {
    {"MSH2", P32X_CPU_CHUNK_SIZE},
    {"MSH2 data", 4096},
    {"MSH2 peri", 512},
    {"SSH2", P32X_CPU_CHUNK_SIZE},
    {"SSH2 data", 4096},
    {"SSH2 peri", 512},
    {"32X system regs", 192},
    {"M68K BIOS", 256},
    {"MSH2 BIOS", 2048},
    {"SSH2 BIOS", 1024},
    {"SDRAM", 0x40000},
    {"DRAM", 0x40000},
    {"32X palette", 512},
    {"32X events", P32X_EVENT_CHUNK_SIZE},
};

enum : int32_t {
    FRAME_CYCLES_MAX = 313 * 488,  // the 68000 cycles of a PAL frame, the longest
};

static inline bool in_range(int id) { return id >= P32X_CHUNK_FIRST && id <= P32X_CHUNK_LAST; }

const char *q32x_chunk_name(int id) { return in_range(id) ? chunks[id - P32X_CHUNK_FIRST].name : nullptr; }

uint32_t q32x_chunk_size(int id) { return in_range(id) ? chunks[id - P32X_CHUNK_FIRST].size : 0; }

// Where a raw chunk lives; NULL for the packed ones (26, 29, 39).
static uint8_t *chunk_memory(int id)
{
    switch (id) {
    case 27: return sh2s[0].data_array;
    case 28: return reinterpret_cast<uint8_t *>(sh2s[0].peri_regs);
    case 30: return sh2s[1].data_array;
    case 31: return reinterpret_cast<uint8_t *>(sh2s[1].peri_regs);
    case 32: return reinterpret_cast<uint8_t *>(&Lumo32x);
    default: break;
    }
    // The chunks above live in global records; those below are inside the memory block and have no
    // address without it.
    if (!Lumo32xMem) return nullptr;
    switch (id) {
    case 33: return reinterpret_cast<uint8_t *>(Lumo32xMem->m68k_rom);
    case 34: return reinterpret_cast<uint8_t *>(Lumo32xMem->sh2_rom_m);
    case 35: return reinterpret_cast<uint8_t *>(Lumo32xMem->sh2_rom_s);
    case 36: return reinterpret_cast<uint8_t *>(Lumo32xMem->sdram);
    case 37: return reinterpret_cast<uint8_t *>(Lumo32xMem->dram);
    case 38: return reinterpret_cast<uint8_t *>(Lumo32xMem->pal);
    default: return nullptr;
    }
}

uint32_t q32x_chunk_save(int id, uint8_t *out)
{
    const uint32_t size = q32x_chunk_size(id);
    if (!size) return 0;
    std::memset(out, 0, size);
    // The comparison picks the CPU: id 26 gives sh2s[0] and id 29 gives sh2s[1].
    if (id == 26 || id == 29) {
        sh2_pack(&sh2s[id == 29], out);
        return size;
    }
    if (id == 39) {
        for (int i = 0; i < P32X_EVENT_COUNT; i++) put32(out + 4 * i, q32x_event_times[i]);
        return size;
    }
    const uint8_t *src = chunk_memory(id);
    if (!src) return 0;
    std::memcpy(out, src, size);
    return size;
}

int q32x_chunk_check(int id, uint32_t len)
{
    const uint32_t size = q32x_chunk_size(id);
    if (!size) return 0;
    if (len != size) log_event("unexpected len %i, wanted %i (%s)\n", (int)len, (int)size, q32x_chunk_name(id));
    // Only a longer chunk is refused; a shorter one is logged, accepted and later replaces just
    // the leading bytes.
    if (len > size) return 0;
    // The memory block must exist before anything is applied.
    return lumo32x_mem_reserve();
}

void q32x_chunk_load(int id, const uint8_t *data, uint32_t len)
{
    const uint32_t size = q32x_chunk_size(id);
    if (!size || len > size) return;
    if (!(LumoIn.hardware & HW_32X)) Lumo32xStartup();
    if (id == 26 || id == 29) {
        Sh2Context *sh = &sh2s[id == 29];
        uint8_t block[SH2_STATE_BLOCK_SIZE];
        // The block starts as the CPU's present state and the chunk is laid over it, so registers
        // past the end of a short chunk keep their values.
        sh2_pack(sh, block);
        std::memcpy(block, data, len < SH2_STATE_BLOCK_SIZE ? len : SH2_STATE_BLOCK_SIZE);
        sh2_unpack(sh, block);
        return;
    }
    if (id == 39) {
        // Only whole words count: with len 10, entries 0 and 1 are loaded and the last two bytes
        // are ignored.
        for (uint32_t i = 0; i < P32X_EVENT_COUNT && 4 * i + 4 <= len; i++) q32x_event_times[i] = get32(data + 4 * i);
        return;
    }
    uint8_t *dst = chunk_memory(id);
    if (!dst) return;
    std::memcpy(dst, data, len);
    // The FIFO count may stand one above the FIFO's size, because that extra word is the held
    // write Lumo32xStateLoaded looks for.
    if (id == 32) {
        // Fields that index arrays are held to their ranges.
        if (Lumo32x.dreq_fifo_count > P32X_DREQ_FIFO_WORDS + 1) Lumo32x.dreq_fifo_count = P32X_DREQ_FIFO_WORDS + 1;
        Lumo32x.dreq_block_words &= P32X_DREQ_BLOCK - 1;
        for (uint16_t &level : Lumo32x.pwm_fifo_level) {
            if (level > 3) level = 3;
        }
    }
}

// After a load ----------------------------------------------------------------------------------------
void Lumo32xMemStateLoaded(void)
{
    if (!Lumo32xMem) return;
    if (!Lumo.m.no_cartridge) bank_switch_rom_68k(Lumo32x.regs[2]);
    Lumo32xSwapDRAM((Lumo32x.vdp_regs[5] & P32X_FB_FS) ^ 1);
    std::memset(Lumo32xMem->pwm_fifo, 0, sizeof Lumo32xMem->pwm_fifo);
    std::memset(&m68k_poll, 0, sizeof m68k_poll);
    sh2_poll_reset(0);
    Lumo32x.pal_dirty = 1;
    for (Sh2Context &sh : sh2s) {
        sh.state_flags = 0;
        sh.poll_address = 0;
        sh.poll_time = 0;
        sh.poll_count = 0;
    }
}

void Lumo32xStateLoaded(int flag)
{
    if (flag) {
        Lumo32xMemStateLoaded();
        return;
    }
    // Clocks 500 cycles or more ahead of the aim, or more than a frame behind it, start
    // again at the aim. No save leaves a clock a frame behind; from one far behind the
    // SH-2s would catch up for minutes of 68000 time in the next frame.
    const uint32_t aim = Lumo.m68k_target;
    // The differences wrap and are read as signed: with the aim at 1000 a clock at 1500 restarts
    // and one at 1499 stays. One bad clock restarts both CPUs together.
    bool restart = false;
    for (const Sh2Context &sh : sh2s)
        restart |= (int32_t)(sh.m68k_time - 500 - aim) >= 0 || (int32_t)(aim - sh.m68k_time) > FRAME_CYCLES_MAX;
    if (restart) {
        sh2s[0].m68k_time = aim;
        sh2s[1].m68k_time = aim;
    }
    if (q32x_running()) q32x_update_irls(nullptr, aim);
    sh2_peripheral_state_loaded();
    // This may schedule the PWM event, so it comes before the events are run up to the aim.
    q32x_pwm_state_loaded();
    q32x_run_events(aim);
    q32x_m68k_poll_event(0, ~0u);
    for (Sh2Context &sh : sh2s) q32x_sh2_poll_event(sh.poll_address, &sh, SH2_IDLE_STATES, sh.m68k_time);
    // A write held on the full FIFO holds the 68000 again.
    if (Lumo32x.dreq_fifo_count > P32X_DREQ_FIFO_WORDS) LumoCpuFM68k.run_state |= RUN_BUS_WAIT;
    else LumoCpuFM68k.run_state &= (uint16_t)~RUN_BUS_WAIT;
}

// The work buffer must hold the largest chunk, and SDRAM alone takes 0x40000 bytes. A failed write
// ends the save with -1 and leaves the earlier chunks in the stream.
int q32x_state_save(uint8_t *work, void *stream)
{
    for (int id = P32X_CHUNK_FIRST; id <= P32X_CHUNK_LAST; id++) {
        uint32_t n = q32x_chunk_save(id, work);
        // A chunk whose memory is absent is still written, as zeros at its full size.
        if (!n) {
            n = q32x_chunk_size(id);
            std::memset(work, 0, n);
        }
        if (write_chunk(id, n, work, stream) != 1) return -1;
    }
    return 0;
}
