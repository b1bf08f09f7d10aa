// The Mega CD's save-state chunks: what each holds, the check a whole stream passes before
// anything is changed, the reading with values held to their ranges, and the fix-ups
// after loading.
#include <cstring>

#include "cpu_glue.h"
#include "lumo.h"
#include "lumo_bytes.h"
#include "mcd.h"
#include "mcd_cd.h"
#include "megasd.h"
#include "state.h"

// Saves the Mega CD as the chunks listed in lmcd_chunks and loads them back in stages.
// lmcd_chunk_check judges a chunk's id and length without changing the machine, and
// lmcd_chunk_load then copies the chunk into the live state. lmcd_state_load_begin has to run
// before the chunks, because it zeroes the event times and drops any held sub CPU record.
// lmcd_state_loaded has to run after them, because it unpacks that record and settles registers,
// clocks and events that depend on more than one chunk.
enum : uint32_t {
    LAG_LIMIT = 208333,  // a frame of sub cycles
    PCM_LAG_LIMIT = 250000,
    MSD_STATE_SIZE = 2104,
    OLD_CDC_ID = 19,
    OLD_SCD_ID = 21,
};

// The order here is the order lmcd_state_save writes. A null size_name means lmcd_chunk_check does
// not compare the length, so lmcd_chunk_load deals with a short or odd one itself.
const McdChunkInfo lmcd_chunks[13] = {
    {12, "S68K state", CPU_RECORD_SIZE, "sizeof(buff_s68k)"},
    {13, "PRG_RAM", MCD_PRG_SIZE, "sizeof(Lumo_mcd->prg_ram)"},
    {14, "WORD_RAM", MCD_WRAM_SIZE, "sizeof(Lumo_mcd->word_ram2M)"},
    {15, "PCM_RAM", MCD_PCM_RAM_SIZE, "sizeof(Lumo_mcd->pcm_ram)"},
    {16, "BRAM", MCD_BRAM_SIZE, "sizeof(Lumo_mcd->bram)"},
    {17, "GATE ARRAY regs", 0x200, "sizeof(Lumo_mcd->s68k_regs)"},
    {18, "PCM state", sizeof(McdPcm), "sizeof(Lumo_mcd->pcm)"},
    {23, "MCD state", sizeof(McdMisc), "sizeof(Lumo_mcd->m)"},
    {50, nullptr, 0x40, "0x40"},
    {51, nullptr, MCD_GFX_CONTEXT_SIZE, nullptr},
    {52, nullptr, CDC_CONTEXT_SIZE, nullptr},
    {53, nullptr, CDD_CONTEXT_SIZE, nullptr},
    {57, nullptr, MSD_STATE_SIZE, "sizeof(Lumo_msd)"},
};

// Chunk 12 waits here until lmcd_state_loaded, so the sub CPU is unpacked only once the other
// chunks are in place.
static uint8_t kept_s68k[CPU_RECORD_SIZE];
static bool have_s68k;

static const McdChunkInfo *chunk_info(int id)
{
    for (const McdChunkInfo &c : lmcd_chunks)
        if (c.id == id) return &c;
    return nullptr;
}

// The fixed-size areas a chunk is copied into (the others are read field by field).
static uint8_t *chunk_area(int id)
{
    McdState *mcd = Lumo_mcd;
    switch (id) {
    case 13: return reinterpret_cast<uint8_t *>(mcd->prg_ram);
    case 14: return reinterpret_cast<uint8_t *>(mcd->word_ram2M);
    case 15: return mcd->pcm_ram;
    case 16: return mcd->bram;
    case 17: return mcd->s68k_regs;
    case 18: return reinterpret_cast<uint8_t *>(&mcd->pcm);
    case 23: return reinterpret_cast<uint8_t *>(&mcd->m);
    default: return nullptr;
    }
}

// Returns the bytes written, or 0 without a Mega CD or for an unknown id. The caller's buffer must
// hold the full table size of the chunk.
uint32_t lmcd_chunk_save(int id, uint8_t *out)
{
    McdState *mcd = Lumo_mcd;
    const McdChunkInfo *info = chunk_info(id);
    if (!mcd || !info) return 0;
    switch (id) {
    case 12: SekPackCpu(out, 1); break;
    case 14:
        // Both modes are saved in one layout, so loading can copy chunk 14 to word_ram2M without
        // knowing the mode. With j = 1, bank 0's word goes to w[2] and bank 1's to w[3].
        if (mcd->s68k_regs[3] & MCD_MODE_1M) {
            // The 2M layout: bank 0 word j at 4j, bank 1 word j at 4j + 2.
            uint16_t *w = reinterpret_cast<uint16_t *>(out);
            for (uint32_t j = 0; j < MCD_WRAM_BANK / 2; j++) {
                w[2 * j] = mcd->word_ram1M[0][j];
                w[2 * j + 1] = mcd->word_ram1M[1][j];
            }
        } else {
            std::memcpy(out, mcd->word_ram2M, MCD_WRAM_SIZE);
        }
        break;
    case 23:
        // Refreshed in the live state just before the copy, so the chunk carries the vector word
        // the BIOS image holds now.
        mcd->m.hint_vector_copy = mcd->bios_image[0x72 / 2];
        std::memcpy(out, &mcd->m, sizeof mcd->m);
        break;
    case 50:
        std::memset(out, 0, 0x40);
        for (int i = 0; i < MCD_EV_COUNT; i++) put32(out + 4 * i, lmcd_event_times[i]);
        break;
    case 51: gfx_context_save(out); break;
    case 52: cdc_context_save(out); break;
    case 53: cdd_context_save(out); break;
    case 57: msd_state_save(out); break;
    default: std::memcpy(out, chunk_area(id), info->size); break;
    }
    return info->size;
}

void lmcd_state_load_begin(void)
{
    // A stream without chunk 50 leaves these at zero, which lmcd_state_loaded takes as a tick that
    // still has to be scheduled.
    std::memset(lmcd_event_times, 0, sizeof lmcd_event_times);
    lmcd_event_time_next = 0;
    have_s68k = false;
}

// Returns 0 for an id that belongs elsewhere, -1 to refuse the stream and 1 to accept the chunk.
int lmcd_chunk_check(int id, uint32_t len, uint32_t offset)
{
    bool context = id == OLD_CDC_ID || id == OLD_SCD_ID || (id >= 51 && id <= 53);
    bool ours = (id >= 12 && id <= 18) || id == 23 || context || id == 50 || id == 57;
    if (!ours) return 0;
    // Ids from 50 up pass even without a Mega CD; lmcd_chunk_load then ignores them.
    if (id <= 23 && (!(LumoIn.hardware & HW_MCD) || !Lumo_mcd)) {
        log_event("load_state @ %x: cd chunk in non CD state?\n", offset);
        return -1;
    }
    if (context && len > MCD_CONTEXT_LIMIT) {
        log_event("load_state @ %x: chunk size over limit.\n", offset);
        return -1;
    }
    const McdChunkInfo *info = chunk_info(id);
    // A short chunk is logged but accepted, and only a longer one fails. Chunk 50 with 0x30 bytes
    // loads, with 0x44 it does not.
    if (info && info->size_name && len != info->size) {
        log_event("unexpected len %i, wanted %i (%s)\n", (int)len, (int)info->size, info->size_name);
        if (len > info->size) {
            log_event("load_state @ %x: failed.\n", offset);
            return -1;
        }
    }
    return 1;
}

void lmcd_chunk_load(int id, const uint8_t *data, uint32_t len)
{
    McdState *mcd = Lumo_mcd;
    const McdChunkInfo *info = chunk_info(id);
    if (!mcd) return;
    switch (id) {
    case 12:
        // Cleared first, so the missing end of a short record reads as zeros and not as an earlier
        // record.
        std::memset(kept_s68k, 0, sizeof kept_s68k);
        std::memcpy(kept_s68k, data, len < sizeof kept_s68k ? len : sizeof kept_s68k);
        have_s68k = true;
        return;
    case 50:
        // Takes only whole entries: a length of 10 fills times 0 and 1, as the third would need 12
        // bytes.
        for (int i = 0; i < MCD_EV_COUNT && (uint32_t)(4 * i + 4) <= len; i++)
            lmcd_event_times[i] = get32(data + 4 * i);
        return;
    case 51:
        if (len == MCD_GFX_CONTEXT_SIZE) gfx_context_load(data);
        else log_event("load_state: chunk %d has bad len %d/%d\n", id, (int)len, (int)MCD_GFX_CONTEXT_SIZE);
        return;
    case 57: msd_state_load(data, len); return;
    case 52:
    case 53: {
        // A short context fills the start of what is there.
        static uint8_t context[CDC_CONTEXT_SIZE];
        uint32_t size = id == 52 ? cdc_context_save(context) : cdd_context_save(context);
        std::memcpy(context, data, len < size ? len : size);
        if (id == 52) cdc_context_load(context);
        else cdd_context_load(context);
        return;
    }
    case OLD_CDC_ID:
    case OLD_SCD_ID: {
        static uint8_t old[MCD_CONTEXT_LIMIT];
        std::memset(old, 0, sizeof old);
        std::memcpy(old, data, len < sizeof old ? len : sizeof old);
        if (id == OLD_CDC_ID) cdc_context_load_old(old);
        else cdd_context_load_old(old);
        return;
    }
    default: break;
    }
    uint8_t *area = chunk_area(id);
    // A short chunk leaves the rest of the area as it was.
    if (area && info) std::memcpy(area, data, len < info->size ? len : info->size);
    if (id == 23) {
        mcd->m.sub_reset_busreq &= 3;
        mcd->m.wram_2m_bits &= 3;
    }
}

void lmcd_state_loaded(void)
{
    McdState *mcd = Lumo_mcd;
    if (!mcd) return;
    // Without chunk 12 in the stream the sub CPU keeps its present registers.
    if (have_s68k) {
        kept_s68k[0x4C] &= 7;  // the pending level
        kept_s68k[0x4D] &= 1;  // stopped
        SekUnpackCpu(kept_s68k, 1);
        have_s68k = false;
    }
    mcd->m.sub_reset_busreq &= 3;
    // The graphics ASIC's size registers keep the bits the sub CPU can write (the line
    // count only counts down from its low byte).
    mcd->s68k_regs[0x62] &= 1;
    mcd->s68k_regs[0x64] = 0;
    lmcd_state_loaded_mem();
    if (cdd.status == CD_STOP) mcd->s68k_regs[0x36] = 1;

    std::memset(&mcd->pcm_mix, 0, sizeof mcd->pcm_mix);
    mcd->pcm_mix.regs_written = 1;

    uint32_t main_now = lmcd_cycles_m68k_to_s68k(Lumo.m68k_target);
    // The signed difference stays right when the 32-bit clocks wrap: 5 less 0xFFFFFFFB is 10. A
    // sub CPU too far behind jumps to the main CPU's time; one that is ahead gives a negative lag
    // and is left alone.
    if ((int32_t)(main_now - SekCycleAimS68k) >= (int32_t)LAG_LIMIT) SekCycleAimS68k = SekCycleCntS68k = main_now;
    // Read after the possible jump, so the events below are scheduled from the corrected clock.
    uint32_t now = SekCycleCntS68k;
    if (!lmcd_event_times[MCD_EV_TICK]) {
        lmcd_event_schedule(now, MCD_EV_TICK, MCD_TICK_CYCLES);
        // A register value of 4 gives five timer units, and 0 means no timer runs.
        if (mcd->s68k_regs[0x31]) lmcd_event_schedule(now, MCD_EV_TIMER, (mcd->s68k_regs[0x31] + 1u) * MCD_TIMER_UNIT);
    }
    if ((int32_t)(main_now - mcd->pcm.clock) >= (int32_t)PCM_LAG_LIMIT) mcd->pcm.clock = main_now;
    if (mcd->m.legacy_sync_flag) {
        mcd->m.run_flags |= MCD_RUN_SYNC;
        mcd->m.legacy_sync_flag = 0;
    }
    msd_state_loaded();
    lmcd_event_time_next = 0;
    lmcd_run_events(now);
}

int lmcd_state_save(uint8_t *work, void *stream)
{
    // Every chunk is packed into the same work buffer, which must fit the largest. The first
    // failed write ends the save with -1, leaving the earlier chunks in the stream.
    for (const McdChunkInfo &c : lmcd_chunks)
        if (write_chunk(c.id, lmcd_chunk_save(c.id, work), work, stream) != 1) return -1;
    return 0;
}
