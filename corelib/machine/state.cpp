// The chunked save state: the writer, and the reader in two passes (every record read and
// checked into a store of its own, then applied with the fix-ups after the last one).
#include "state.h"

#include <cstdlib>
#include <cstring>

#include "cart.h"
#include "cpu_glue.h"
#include "io_chip.h"
#include "lumo.h"
#include "lumo_bytes.h"
#include "lumo_systems.h"
#include "sn76496.h"
#include "sound.h"
#include "vdp.h"
#include "ym2612.h"
#include "ym2612_port.h"

// Turns the running machine into a chunked byte stream and back. On a save, state_save and
// save_chunks pick the records, chunk_data packs a part into the shared work block or points
// straight at its memory, and write_chunk sends it out through areaWrite. On a load, read_stream
// gathers checked records in a LoadPass, and apply_stream changes the machine once the whole
// stream has passed. The CPU records and the VDP extra block are held back until the other records
// are in. The caller sets the callbacks before each call, and the buffers kept between calls last
// until state_free_buffers.
StateAreaRead areaRead;
StateAreaWrite areaWrite;
StateAreaEof areaEof;
StateAreaSeek areaSeek;
StateAreaClose areaClose;

namespace {

enum : uint32_t {
    WORK_SIZE = STATE_CHUNK_MAX,  // the longest chunk a part packs (the Mega CD's program RAM)
    YM_OLD_SIZE = 0x200 + 4,
};

enum : int {
    // These numbers are the id bytes in the stream, so changing one makes existing states load
    // wrongly or lose that record.
    CHUNK_M68K = 1,
    CHUNK_RAM = 2,
    CHUNK_VRAM = 3,
    CHUNK_ZRAM = 4,
    CHUNK_CRAM = 5,
    CHUNK_VSRAM = 6,
    CHUNK_MISC = 7,
    CHUNK_VIDEO = 8,
    CHUNK_Z80 = 9,
    CHUNK_PSG = 10,
    // The lists in save_chunks leave this one out, as they store CHUNK_YM_STATE and
    // CHUNK_YM_TIMERS instead, but the reader still takes it.
    CHUNK_YM_OLD = 11,
    CHUNK_IOPORTS = 24,
    CHUNK_SMS = 25,
    CHUNK_SMS_FM = 54,
    CHUNK_PICO_PCM = 55,
    CHUNK_PICO_HW = 56,
    CHUNK_VDP_EXTRA = 58,
    CHUNK_YM_TIMERS = 59,
    CHUNK_YM_STATE = 60,
    CHUNK_IO_BLOCK = 61,
};

// Chunks of a fixed length: a longer one is refused, a shorter one fills the start of its
// destination. Chunks 25 and 56 have their loaders report a short length themselves.
struct FixedChunk {
    uint8_t id;
    uint32_t size;
    const char *size_name;
    bool loader_reports;
};
const FixedChunk fixed_chunks[] = {
    {CHUNK_M68K, CPU_RECORD_SIZE, "sizeof(buff_m68k)", false},
    {CHUNK_RAM, sizeof LumoMem.ram, "sizeof(LumoMem.ram)", false},
    {CHUNK_VRAM, sizeof LumoMem.vram, "sizeof(LumoMem.vram)", false},
    {CHUNK_ZRAM, sizeof LumoMem.zram, "sizeof(LumoMem.zram)", false},
    {CHUNK_CRAM, sizeof LumoMem.cram, "sizeof(LumoMem.cram)", false},
    {CHUNK_VSRAM, sizeof LumoMem.vsram, "sizeof(LumoMem.vsram)", false},
    {CHUNK_MISC, sizeof Lumo.m, "sizeof(Lumo.m)", false},
    {CHUNK_VIDEO, sizeof Lumo.video, "sizeof(Lumo.video)", false},
    {CHUNK_Z80, CPU_RECORD_SIZE, "sizeof(buff_z80)", false},
    {CHUNK_PSG, SN76496_STATE_SIZE, "28*4", false},
    {CHUNK_YM_OLD, YM_OLD_SIZE, "0x200+4", false},
    {CHUNK_IOPORTS, sizeof LumoMem.ioports, "sizeof(LumoMem.ioports)", false},
    {CHUNK_SMS, sizeof Lumo.ms, "sizeof(Lumo.ms)", true},
    {CHUNK_PICO_HW, PICO_HW_STATE_SIZE, "sizeof(LumoPicohw)", true},
};

const FixedChunk *fixed_chunk(int id)
{
    for (const FixedChunk &c : fixed_chunks)
        if (c.id == id) return &c;
    return nullptr;
}

// Where a raw chunk is copied from and to.
uint8_t *raw_area(int id)
{
    // An id listed here also needs a row in fixed_chunks: chunk_data takes the size from that row
    // without a null test, and apply_chunk copies by the stored length, which was bounded only by
    // that row's check.
    switch (id) {
    case CHUNK_RAM: return reinterpret_cast<uint8_t *>(LumoMem.ram);
    case CHUNK_VRAM: return reinterpret_cast<uint8_t *>(LumoMem.vram);
    case CHUNK_ZRAM: return LumoMem.zram;
    case CHUNK_CRAM: return reinterpret_cast<uint8_t *>(LumoMem.cram);
    case CHUNK_VSRAM: return reinterpret_cast<uint8_t *>(LumoMem.vsram);
    case CHUNK_MISC: return reinterpret_cast<uint8_t *>(&Lumo.m);
    case CHUNK_VIDEO: return reinterpret_cast<uint8_t *>(&Lumo.video);
    case CHUNK_IOPORTS: return LumoMem.ioports;
    default: return nullptr;
    }
}

bool is_mcd_chunk(int id) { return (id >= 12 && id <= 23) || (id >= 50 && id <= 53) || id == 57; }
bool is_32x_chunk(int id) { return id >= P32X_CHUNK_FIRST && id <= P32X_CHUNK_LAST; }
bool is_sms_family(void) { return (LumoIn.hardware & HW_SMS) != 0; }

// The table ends at the first row with a null ptr, and carthw_chunks itself may be null when there
// is no table. With a duplicate id the first row wins.
const CarthwStateChunk *carthw_row(int id)
{
    for (const CarthwStateChunk *row = carthw_chunks; row && row->ptr; row++)
        if (row->id == id) return row;
    return nullptr;
}

// Writing ---------------------------------------------------------------------------------------
bool put_bytes(const void *data, size_t n, void *stream)
{
    // Zero bytes count as written without a call. With no areaWrite set, any other length fails,
    // which ends the save with -1.
    return !n || (areaWrite && areaWrite(data, 1, n, stream) == n);
}

// The data of chunk id, packed into work where a part packs it; NULL when there is none.
const uint8_t *chunk_data(int id, uint8_t *work, uint32_t *length)
{
    uint32_t n = 0;
    const uint8_t *p = work;
    if (id == CHUNK_MISC) {
        // A loaded state always has its palette rebuilt: the flag is stored as set, so that
        // a state saved again after its load comes out the same.
        LumoMisc m = Lumo.m;
        m.palette_dirty = 1;
        std::memcpy(work, &m, sizeof m);
        *length = sizeof m;
        return work;
    }
    if (uint8_t *raw = raw_area(id)) {
        *length = fixed_chunk(id)->size;
        return raw;
    }
    switch (id) {
    case CHUNK_M68K:
        SekPackCpu(work, 0);
        n = CPU_RECORD_SIZE;
        break;
    case CHUNK_Z80:
        z80_pack(work);
        n = CPU_RECORD_SIZE;
        break;
    case CHUNK_PSG: n = sn76496_save_state(work); break;
    case CHUNK_SMS:
        p = reinterpret_cast<const uint8_t *>(&Lumo.ms);
        n = sizeof Lumo.ms;
        break;
    // The record has no data, just its five head bytes. Its presence in the stream is the message:
    // on load it makes apply_chunk call fm_chunk_load.
    case CHUNK_SMS_FM: p = nullptr; break;
    case CHUNK_PICO_PCM: n = LumoSystems.pico.pcm_save(work); break;
    case CHUNK_PICO_HW: n = LumoSystems.pico.hw_save(work); break;
    case CHUNK_VDP_EXTRA: n = LumoVideoSave(work); break;
    case CHUNK_YM_TIMERS: n = (uint32_t)ym2612_pack_timers(work); break;
    case CHUNK_YM_STATE: n = (uint32_t)YM2612LumoStateSave3(work, (int)WORK_SIZE); break;
    case CHUNK_IO_BLOCK: n = io_ports_pack(work); break;
    default: break;
    }
    *length = n;
    return p;
}

bool save_chunk(int id, uint8_t *work, void *stream)
{
    uint32_t n = 0;
    const uint8_t *p = chunk_data(id, work, &n);
    return write_chunk(id, n, p, stream) == 1;
}

bool save_list(const int *ids, int count, uint8_t *work, void *stream)
{
    for (int i = 0; i < count; i++)
        if (!save_chunk(ids[i], work, stream)) return false;
    return true;
}

bool save_chunks(uint8_t *work, void *stream)
{
    // The Master System family chooses its own ids, at most the 10 that fit here, and returns
    // before the idle-patch handling and the Mega CD and 32X parts.
    if (is_sms_family()) {
        int ids[10];
        return save_list(ids, LumoSystems.ms.state_chunks(ids), work, stream);
    }
    // No patched opcode goes into the state: the patches are undone and detection starts
    // again. With nothing patched there is nothing to undo, and detection keeps its start.
    const bool patched = idle_patch_count > 0;
    if (patched) SekFinishIdleDet();
    static const int md[] = {CHUNK_M68K, CHUNK_RAM, CHUNK_VSRAM, CHUNK_IOPORTS, CHUNK_IO_BLOCK};
    static const int pico[] = {CHUNK_PICO_PCM, CHUNK_PICO_HW};
    // Records are applied in stream order, so on load the chip's state goes in before its timers.
    static const int fm[] = {CHUNK_YM_STATE, CHUNK_YM_TIMERS};
    bool ok = save_list(md, 5, work, stream);
    if (ok && (LumoIn.hardware & HW_PICO)) ok = save_list(pico, 2, work, stream);
    else if (ok) ok = save_list(fm, 2, work, stream);
    // This stands before the test of ok so that detection also starts again after a write that
    // failed. By now the 68000 record and its RAM are already out, without patches.
    if (patched && !(LumoIn.option_word & OPT_NO_IDLE_PATCH)) SekInitIdleDet();
    if (!ok) return false;
    static const int common[] = {CHUNK_PSG,  CHUNK_Z80,  CHUNK_ZRAM,      CHUNK_VRAM,
                                 CHUNK_CRAM, CHUNK_MISC, CHUNK_VDP_EXTRA, CHUNK_VIDEO};
    // The Pico stores PSG, then skips Z80 and ZRAM (entries 1 and 2) and goes on with the five
    // entries from VRAM to VIDEO. Reordering the array changes what this line stores.
    if (LumoIn.hardware & HW_PICO) ok = save_list(common, 1, work, stream) && save_list(common + 3, 5, work, stream);
    else ok = save_list(common, 8, work, stream);
    if (ok && (LumoIn.hardware & HW_MCD) && LumoSystems.mcd.made()) ok = LumoSystems.mcd.state_save(work, stream) == 0;
    if (ok && (LumoIn.hardware & HW_32X)) ok = LumoSystems.p32x.state_save(work, stream) == 0;
    return ok;
}

// Reading ---------------------------------------------------------------------------------------
struct StoredChunk {
    uint8_t id;
    uint32_t length;
    // An offset and not a pointer, because grow may move the store while later records are still
    // being read.
    size_t at;  // offset of its data in the store
};

// What pass 1 collects: the data of all kept records end to end in one block, and a list that says
// which record lies where. Both blocks are borrowed from the kept buffers and may be replaced by
// grow, so state_load has to take them back afterwards.
struct LoadPass {
    void *stream;
    uint32_t offset;  // bytes consumed, for the messages
    uint8_t *data;
    size_t data_used, data_cap;
    StoredChunk *chunks;
    size_t count, cap;
    bool end_record;
    bool seen_32x;
};

size_t read_bytes(LoadPass &pass, void *to, size_t n)
{
    size_t got = n ? areaRead(to, 1, n, pass.stream) : 0;
    pass.offset += (uint32_t)got;
    return got;
}

bool grow(void **block, size_t *cap, size_t need, size_t unit)
{
    // Capacities double from 16 units, so a need of 100 from an empty block goes 16, 32, 64, 128,
    // and many small records cause few reallocations. When realloc fails, the old block and its
    // capacity stay as they were and still belong to the caller.
    if (need <= *cap) return true;
    size_t n = *cap ? *cap : 16;
    while (n < need) n *= 2;
    void *p = std::realloc(*block, n * unit);
    if (!p) return false;
    *block = p;
    *cap = n;
    return true;
}

// The length check of a chunk of a fixed length; false when it is refused.
bool fixed_length_ok(const FixedChunk &c, uint32_t length, uint32_t offset)
{
    // For chunk 11, whose size is 0x200 + 4 = 516, a length of 516 passes silently, 512 is logged
    // but accepted, and 517 is logged and refused. A row with loader_reports set accepts the short
    // length without a message here.
    if (length == c.size || (length < c.size && c.loader_reports)) return true;
    log_event("unexpected len %i, wanted %i (%s)\n", (int)length, (int)c.size, c.size_name);
    if (length > c.size) {
        log_event("load_state @ %x: failed.\n", offset);
        return false;
    }
    return true;
}

// 1 keep the chunk, 0 skip it, -1 refuse the stream.
int check_chunk(LoadPass &pass, int id, uint32_t length)
{
    const uint32_t at = pass.offset;
    if (is_mcd_chunk(id) || id == 19 || id == 21) {
        // A result of 0 does not settle the matter: the id goes on through the tests below and is
        // skipped as unknown if none of them claims it.
        int r = LumoSystems.mcd.chunk_check(id, length, at);
        if (r != 0) return r;
    }
    if (is_32x_chunk(id)) {
        // Remembered for apply_stream, which shuts the 32X down when the stream held no record for
        // it.
        pass.seen_32x = true;
        return LumoSystems.p32x.chunk_check(id, length) ? 1 : -1;
    }
    if (const FixedChunk *c = fixed_chunk(id)) return fixed_length_ok(*c, length, at) ? 1 : -1;
    switch (id) {
    case CHUNK_VDP_EXTRA:
        if (length > VDP_EXTRA_SIZE) {
            log_event("unexpected len %i, wanted %i (%s)\n", (int)length, (int)VDP_EXTRA_SIZE, "VDP extra block");
            log_event("load_state @ %x: failed.\n", at);
            return -1;
        }
        return 1;
    case CHUNK_SMS_FM:
    case CHUNK_PICO_PCM:
    case CHUNK_YM_TIMERS:
    case CHUNK_YM_STATE:
    case CHUNK_IO_BLOCK:
        // These have no exact length to compare with, so only the upper limit is tested here and
        // the loaders are given the actual length.
        if (length > STATE_CONTEXT_MAX) {
            log_event("load_state @ %x: chunk size over limit.\n", at);
            return -1;
        }
        return 1;
    default: break;
    }
    if (const CarthwStateChunk *row = carthw_row(id)) {
        // A shorter record is logged and accepted, and the memcpy in apply_chunk then fills just
        // the start of the row's memory. A longer one would run past that memory, so it is
        // refused.
        if (length != (uint32_t)row->size)
            log_event("unexpected len %i, wanted %i (%s)\n", (int)length, (int)row->size, "chwc->size");
        if (length > (uint32_t)row->size) {
            log_event("load_state @ %x: failed.\n", at);
            return -1;
        }
        return 1;
    }
    log_event("load_state: skipping unknown chunk %i of size %i\n", id, (int)length);
    return 0;
}

bool skip_bytes(LoadPass &pass, uint32_t length)
{
    if (!length) return true;
    if (areaSeek) {
        // Origin 1 is the current position. Without a seek callback the loop below reads the bytes
        // away instead, a length of 600 as 256, 256 and 88.
        areaSeek(pass.stream, (int32_t)length, 1);
        pass.offset += length;
        return true;
    }
    uint8_t scrap[256];
    while (length) {
        size_t n = length < sizeof scrap ? length : sizeof scrap;
        if (read_bytes(pass, scrap, n) != n) return true;  // the stream ended inside the skipped chunk
        length -= (uint32_t)n;
    }
    return true;
}

// After the end record a host may have left the rest of a buffer it was told to size
// for the state zeroed; anything else there is no part of a state.
bool only_zeros_follow(LoadPass &pass)
{
    uint8_t b;
    // The end test is optional. Without it, the read that returns no byte ends the loop.
    while (!(areaEof && areaEof(pass.stream)) && read_bytes(pass, &b, 1) == 1)
        if (b) return false;
    return true;
}

// Pass 1: every record read and checked; false (logged) when the stream is refused.
bool read_stream(LoadPass &pass)
{
    char header[STATE_HEADER_SIZE];
    // Both the name and the version are read, but just the first eight bytes decide, so a
    // different version number does not refuse the stream.
    if (read_bytes(pass, header, sizeof header) != sizeof header ||
        (std::memcmp(header, "LumoSEXT", 8) != 0 && std::memcmp(header, "LumoSMCD", 8) != 0)) {
        log_event("load_state @ %x: bad header\n", pass.offset);
        return false;
    }
    // A "LumoSEXT" stream must close with the end record, while a "LumoSMCD" stream may simply
    // stop between two records.
    const bool always_ends = std::memcmp(header, "LumoSEXT", 8) == 0;
    for (;;) {
        if (areaEof && areaEof(pass.stream)) break;
        uint8_t id;
        if (read_bytes(pass, &id, 1) != 1) break;
        uint8_t len_bytes[4];
        if (read_bytes(pass, len_bytes, 4) != 4) {
            log_event("load_state @ %x: areaRead: premature EOF\n\n", pass.offset);
            return false;
        }
        const uint32_t length = get32(len_bytes);
        // Tested before the length is used for anything, so a damaged length can neither make the
        // store grow by gigabytes nor turn negative in the cast for the seek.
        if (length > STATE_CHUNK_MAX) {
            log_event("load_state @ %x: bad length\n", pass.offset);
            return false;
        }
        // Both must be zero. A record with no data but a nonzero id, such as chunk 54, is an
        // ordinary record.
        if (id == 0 && length == 0) {
            pass.end_record = true;
            if (!only_zeros_follow(pass)) {
                log_event("load_state @ %x: data after the end record\n", pass.offset);
                return false;
            }
            break;
        }
        int keep = check_chunk(pass, id, length);
        if (keep < 0) return false;
        if (keep == 0) {
            skip_bytes(pass, length);
            continue;
        }
        if (!grow(reinterpret_cast<void **>(&pass.data), &pass.data_cap, pass.data_used + length, 1) ||
            !grow(reinterpret_cast<void **>(&pass.chunks), &pass.cap, pass.count + 1, sizeof(StoredChunk))) {
            log_event("load_state @ %x: out of memory\n", pass.offset);
            return false;
        }
        size_t got = read_bytes(pass, pass.data + pass.data_used, length);
        if (got != length) {
            // A last record of length 1 whose byte is missing counts as the end of the stream and
            // is not added to the list. "LumoSEXT" is then refused below for want of the end
            // record, while "LumoSMCD" goes on to the main CPU test.
            if (length == 1 && got == 0) break;
            log_event("load_state @ %x: areaRead: premature EOF\n\n", pass.offset);
            return false;
        }
        pass.chunks[pass.count++] = StoredChunk{id, length, pass.data_used};
        pass.data_used += length;
    }
    if (always_ends && !pass.end_record) {
        log_event("load_state @ %x: no end record\n", pass.offset);
        return false;
    }
    // apply_stream unpacks the main CPU's record whether or not one was read, so without this test
    // the CPU would be loaded from zeros.
    const int main_cpu = is_sms_family() ? CHUNK_Z80 : CHUNK_M68K;
    bool have_main = false;
    for (size_t i = 0; i < pass.count && !have_main; i++) have_main = pass.chunks[i].id == main_cpu;
    if (!have_main) {
        log_event("load_state: no chunk %d of the main cpu\n", main_cpu);
        return false;
    }
    return true;
}

// What pass 2 keeps for the closing steps.
struct Applied {
    uint8_t m68k[CPU_RECORD_SIZE];
    uint8_t z80[CPU_RECORD_SIZE];
    // Points into the pass's store, which stays in place during pass 2 because nothing grows it
    // any more. It remains null, with length 0, when the stream had no such record.
    const uint8_t *vdp_extra;
    uint32_t vdp_extra_length;
    bool io_block;
};

void keep_record(uint8_t *record, const uint8_t *data, uint32_t length)
{
    // A short record is padded with zeros, and a second record of the same CPU replaces the first
    // completely.
    std::memset(record, 0, CPU_RECORD_SIZE);
    std::memcpy(record, data, length < (uint32_t)CPU_RECORD_SIZE ? length : (uint32_t)CPU_RECORD_SIZE);
}

void apply_chunk(Applied &a, int id, const uint8_t *data, uint32_t length)
{
    // The length was checked in pass 1 and is no greater than the area. After a short record, the
    // rest of the area keeps what it held before the load.
    if (uint8_t *raw = raw_area(id)) {
        std::memcpy(raw, data, length);
        return;
    }
    switch (id) {
    case CHUNK_M68K: keep_record(a.m68k, data, length); return;
    case CHUNK_Z80: keep_record(a.z80, data, length); return;
    case CHUNK_PSG: {
        // A short block overlays the start of the present registers.
        uint8_t regs[SN76496_STATE_SIZE];
        sn76496_save_state(regs);
        std::memcpy(regs, data, length);
        sn76496_load_state(regs, sizeof regs);
        return;
    }
    case CHUNK_YM_OLD:
        std::memcpy(ym2612.regs, data, length < sizeof ym2612.regs ? length : sizeof ym2612.regs);
        // The word after the registers is there only in a full record of 516 bytes. With 512
        // bytes, addr_a1 keeps its present value.
        if (length >= YM_OLD_SIZE) ym2612.addr_a1 = (int32_t)(get32(data + sizeof ym2612.regs) & 1);
        ym2612_unpack_state_old();
        return;
    case CHUNK_SMS: LumoSystems.ms.state_chunk_load(data, length); return;
    case CHUNK_SMS_FM:
        if (is_sms_family()) LumoSystems.ms.fm_chunk_load();
        return;
    case CHUNK_PICO_PCM: LumoSystems.pico.pcm_load(data, length); return;
    case CHUNK_PICO_HW: LumoSystems.pico.hw_load(data, length); return;
    case CHUNK_VDP_EXTRA:
        a.vdp_extra = data;
        a.vdp_extra_length = length;
        return;
    case CHUNK_YM_TIMERS: ym2612_unpack_timers(data, (int)length); return;
    case CHUNK_YM_STATE: YM2612LumoStateLoad3(data, (int)length); return;
    case CHUNK_IO_BLOCK:
        // Set only when the block was accepted. Otherwise apply_stream gives the pad time stamps
        // new values.
        if (io_ports_unpack(data, length)) a.io_block = true;
        return;
    default: break;
    }
    if (is_mcd_chunk(id) || id == 19 || id == 21) {
        LumoSystems.mcd.chunk_load(id, data, length);
    } else if (is_32x_chunk(id)) {
        LumoSystems.p32x.chunk_load(id, data, length);
    } else if (const CarthwStateChunk *row = carthw_row(id)) {
        std::memcpy(row->ptr, data, length);
    }
}

// Pass 2: the checked records applied in their order, then the fix-ups.
void apply_stream(const LoadPass &pass)
{
    // Starts zeroed, so a Mega Drive or Pico stream without a Z80 record has z80_unpack load an
    // all-zero one.
    Applied a = {};
    LumoSystems.mcd.load_begin();
    LumoSystems.p32x.load_begin();
    for (size_t i = 0; i < pass.count; i++) {
        const StoredChunk &c = pass.chunks[i];
        apply_chunk(a, c.id, pass.data + c.at, c.length);
    }

    // Has to follow the loop, since the VDP extra record may stand before the video memory and
    // registers in the stream. In the order save_chunks writes, VIDEO comes after it.
    LumoVideoLoad(a.vdp_extra, a.vdp_extra_length);
    if ((LumoIn.hardware & HW_32X) && !pass.seen_32x) LumoSystems.p32x.shutdown();
    if (is_sms_family()) LumoSystems.ms.loaded();
    if (LumoIn.hardware & HW_32X) LumoSystems.p32x.mem_loaded();
    if (LumoLoadStateHook) LumoLoadStateHook();
    if (!is_sms_family()) SekUnpackCpu(a.m68k, 0);  // the sub 68000's record waits for the Mega CD's loaded step
    z80_unpack(a.z80);
    if (LumoIn.hardware & HW_32X) LumoSystems.p32x.loaded();
    if (LumoIn.hardware & HW_MCD) LumoSystems.mcd.loaded();
    if (!is_sms_family()) {
        // The two bits are worked out again and not taken from the stored status. A state with a
        // vertical interrupt pending and the display off ends with both set, and one with nothing
        // pending and the display on ends with both clear.
        uint32_t status = Lumo.video.status & ~(VDP_ST_VINT_HAPPENED | VDP_ST_VBLANK);
        if (Lumo.video.pending_ints & VDP_PEND_VINT) status |= VDP_ST_VINT_HAPPENED;
        if (!vdp_display_on(Lumo.video)) status |= VDP_ST_VBLANK;
        Lumo.video.status = status;
    }
    if (!a.io_block) {
        // Without an accepted I/O block, the stamps of the three ports would still hold times from
        // before the load, which mean nothing against the loaded clock. They start from the
        // present 68000 time, read after the CPU records are unpacked.
        const int32_t now = (int32_t)lumo_m68k_now();
        for (int p = 0; p < 3; p++) padTHTimeout[p] = padTHLatency[p] = padTLLatency[p] = now;
    }
    Lumo.m.palette_dirty = 1;
}

}  // namespace

int write_chunk(int id, uint32_t length, const void *data, void *stream)
{
    uint8_t head[5];
    head[0] = (uint8_t)id;
    put32(head + 1, length);
    // Ten bytes of data make a record of 15. With length 0 only the head is written and data may
    // be null, as for the end record. If the data write fails, the head is already in the stream.
    return put_bytes(head, sizeof head, stream) && (!length || put_bytes(data, length, stream)) ? 1 : 0;
}

// One work buffer for every save, and the chunk buffers of loads grown to the longest
// stream read so far: run-ahead and rewind save every frame, and blocks this size mapped
// and unmapped each time cost more than the save. Freed when the machine exits.
static uint8_t *work;
// Each block and its capacity belong together: grow trusts the capacity, so one that outlived its
// block would let a load write through a null or freed pointer.
static uint8_t *kept_data;
static StoredChunk *kept_chunks;
static size_t kept_data_cap, kept_cap;

// The pointers and capacities are cleared as well, so a save or load after this simply allocates
// again, and a second call does no harm.
void state_free_buffers(void)
{
    std::free(work);
    std::free(kept_data);
    std::free(kept_chunks);
    work = kept_data = nullptr;
    kept_chunks = nullptr;
    kept_data_cap = kept_cap = 0;
}

int state_save(void *stream)
{
    // Allocated on the first save and kept. A failed allocation returns before anything is
    // written, and the next save tries again.
    if (!work) work = static_cast<uint8_t *>(std::malloc(WORK_SIZE));
    if (!work) return -1;
    uint8_t header[STATE_HEADER_SIZE];
    std::memcpy(header, "LumoSEXT", 8);
    put32(header + 8, STATE_VERSION);
    bool ok = put_bytes(header, sizeof header, stream) && save_chunks(work, stream);
    if (ok) {
        // The cartridge's own records come last, copied straight from the memory each row names.
        // After any failed write no end record follows, so the partial stream is refused on load.
        for (const CarthwStateChunk *row = carthw_chunks; ok && row && row->ptr; row++)
            ok = write_chunk(row->id, (uint32_t)row->size, row->ptr, stream) == 1;
    }
    ok = ok && write_chunk(0, 0, nullptr, stream) == 1;
    return ok ? 0 : -1;
}

int state_load(void *stream)
{
    if (!areaRead) return -1;
    // The counts start at zero, so the kept blocks lend just their room and old contents are
    // overwritten. The blocks stay in use until apply_stream returns, so nothing it calls, such as
    // LumoLoadStateHook, may start another load.
    LoadPass pass = {};
    pass.stream = stream;
    pass.data = kept_data;
    pass.data_cap = kept_data_cap;
    pass.chunks = kept_chunks;
    pass.cap = kept_cap;
    bool ok = read_stream(pass);
    if (ok) apply_stream(pass);
    // Taken back after a refused stream too: realloc may have moved the blocks before the error,
    // and the old kept pointers would then point at freed memory.
    kept_data = pass.data;
    kept_data_cap = pass.data_cap;
    kept_chunks = pass.chunks;
    kept_cap = pass.cap;
    return ok ? 0 : -1;
}
