// The VDP's ports: the control and data ports, register writes, the status and HV counter
// reads, the debug port, the light-gun latch, the sprite-table cache and the DMA kinds.
#include "vdp.h"

#include <algorithm>
#include <cstring>

#include "cart.h"
#include "cpu_glue.h"
#include "draw.h"
#include "fm68k.h"
#include "lumo.h"
#include "lumo_systems.h"
#include "memmap.h"
#include "vdp_fifo.h"

// Turns port accesses into changes of video memory, registers and command state, and charges the
// 68000 for the time they take. The control port collects a two-word command, CommandChange
// decodes it into a type and an address, and data writes or a DMA then move words through shared
// write helpers. LumoVideoSync has to run before a visible change is stored, so that earlier lines
// are drawn with the old state. A DMA moves its data at once and leaves its duration to the access
// queue in VdpFIFO. VRAM writes inside the sprite table also go to VdpSATCache, and a new path
// into VRAM has to do the same.
uint32_t SATaddr, SATmask;
uint16_t VdpSATCache[512];
// Display switches that LumoVideoSync still has to draw, -1 for none. reg_write sets one of the
// two lines and clears the other.
int lineenabled = -1, linedisabled = -1, lineoffset = -1;

// reg_write tests bit r of this mask. Register 15 is outside it: it changes the address step and
// not the picture.
enum : uint32_t {
    SYNCED_REGS = 0x738FF,  // 0-7, 11-13, 16-18
};
// Line cycles into a line up to which a change still shows on that line.
enum : int {
    SYNC_REG = 93,
    SYNC_REG5 = 105,
    SYNC_DISPLAY = 470,
    SYNC_DMA = 93,
};
// The horizontal blanking in line cycles, first and last, in H32 and H40.
enum : int {
    HBLANK_FIRST_H32 = 39,
    HBLANK_LAST_H32 = 123,
    HBLANK_FIRST_H40 = 34,
    HBLANK_LAST_H40 = 119,
};

static inline int hblank_first(const LumoVideo &v) { return vdp_is_h40(v) ? HBLANK_FIRST_H40 : HBLANK_FIRST_H32; }
static inline int hblank_last(const LumoVideo &v) { return vdp_is_h40(v) ? HBLANK_LAST_H40 : HBLANK_LAST_H32; }

// VRAM words are held in host order, so on a little-endian host byte index n is the console's byte
// n ^ 1.
static inline uint8_t *vram_bytes(void) { return (uint8_t *)LumoMem.vram; }

// Takes wait cycles out of the 68000's current slice; a wait of zero or less changes nothing.
static inline void charge(int cycles)
{
    if (cycles > 0) LumoCpuFM68k.cycles_left -= cycles;
}

// Sync threshold of a data write by access type; -1 for types that store nothing. 128 KB
// mode writes go to VRAM and take its threshold.
static int write_threshold(int type)
{
    switch (type) {
    case 1:
    case 0x81: return 30;
    case 3: return 103;
    case 5: return 13;
    default: return -1;
    }
}

// Sprite table -------------------------------------------------------------------------------
static void sat_address(void)
{
    const LumoVideo &v = Lumo.video;
    SATaddr = ((uint32_t)(v.reg[5] << 9) & 0xFFFF) | (((uint32_t)v.reg[6] << 11) & 0x10000);
    SATmask = ~0x1FFu;
    if (vdp_is_h40(v)) {
        SATaddr &= ~0x200u;
        SATmask = ~0x3FFu;
    }
}

// The XOR leaves the bits in which the two addresses differ; inside the table these all lie below
// the mask.
static inline bool in_sat(uint32_t a) { return ((a ^ SATaddr) & SATmask) == 0; }

// A word written at VDP address a (17 bits) that lies in the sprite table goes to the cache.
static inline void sat_store(uint32_t a, uint16_t word)
{
    if (!in_sat(a)) return;
    // With the table at 0xB800, address 0xB80C gives 8 + 2 * 2 = 12, cache word 6: the third word
    // of sprite 1.
    const uint32_t off = ((a ^ SATaddr) & ~7u) + ((a >> 1) & 3) * 2;
    VdpSATCache[(off >> 1) & 511] = word;
    draw_sprites_dirty = 1;
}

// A byte written at host index a: the cache takes the VRAM word that holds it.
static inline void sat_store_byte(uint32_t a) { sat_store(a, LumoMem.vram[(a & 0xFFFF) >> 1]); }

void LumoVideoCacheSAT(int reload)
{
    sat_address();
    if (reload) {
        // 640 bytes are 80 sprites of 8 bytes. The mask lets a table near the top of VRAM wrap to
        // address 0.
        const uint32_t from = ((uint32_t)Lumo.video.reg[5] << 9) & 0xFFFF;
        for (uint32_t i = 0; i < 640; i += 2) VdpSATCache[i >> 1] = LumoMem.vram[((from + i) & 0xFFFF) >> 1];
    }
    draw_sprites_dirty = 1;
}

// Drawing catch-up -------------------------------------------------------------------------
void LumoVideoSync(int skip)
{
    LumoVideo &v = Lumo.video;
    int last = (v.reg[1] & VDP_R1_V30) ? 239 : 223;
    // With the full-frame option or on a skipped frame nothing is drawn here, but the frame can
    // still be marked as changed below.
    if (!(LumoIn.option_word & OPT_FULL_FRAME) && !LumoIn.skip_frame) {
        const int line = (int)Lumo.m.scanline - (skip > 0);
        if (line <= last) {
            last = line;
            draw_mid_frame_sync = 1;
        }
        const int pos = vdp_hcounter(lineoffset > 0 ? lineoffset : 0);
        const int h = lineoffset > 0 ? pos : 1;
        // A waiting display switch splits the catch-up: the lines up to it are drawn with the
        // switch position, then the rest follow. The test against draw_next_line passes over a
        // switch on a line already drawn.
        if (linedisabled >= 0 && linedisabled <= last && linedisabled >= draw_next_line) {
            LumoSyncVideo(linedisabled, h, 0);
            linedisabled = -1;
        }
        if (lineenabled >= 0 && lineenabled <= last && lineenabled >= draw_next_line) {
            LumoSyncVideo(lineenabled, 0, h);
            lineenabled = -1;
        }
        if (draw_next_line <= last) LumoSyncVideo(last, 0, 0);
    }
    // A negative skip catches up without marking the frame as changed.
    if (skip >= 0) draw_frame_changed = 1;
}

// Command -------------------------------------------------------------------------------------
void CommandChange(void)
{
    LumoVideo &v = Lumo.video;
    const uint32_t cmd = v.command;
    uint32_t type = ((cmd >> 2) & 0x0C) | (cmd >> 30);
    // In 128 KB mode a VRAM write becomes type 0x81, which the switches on v.type handle apart
    // from type 1.
    if (type == 1) type = (v.reg[1] & VDP_R1_VRAM128) | 1;
    v.type = (uint8_t)type;
    v.addr = (uint16_t)(((cmd & 3) << 14) | ((cmd >> 16) & 0x3FFF));
    v.addr_u = (uint8_t)((cmd >> 2) & 1);
}

// When a port is used after just the first command word, that word takes effect together with the
// low half of the previous command.
static inline void decode_pending(void)
{
    if (Lumo.video.pending) {
        CommandChange();
        Lumo.video.pending = 0;
    }
}

static inline uint32_t dest(void) { return (uint32_t)Lumo.video.addr_u << 16 | Lumo.video.addr; }

static inline void set_dest(uint32_t d)
{
    Lumo.video.addr = (uint16_t)d;
    Lumo.video.addr_u = (uint8_t)((d >> 16) & 1);
}

// Both operands are small enough that the sum overflows into bit 17 at most once, so clearing that
// bit is the 17-bit wrap: 0x1FFFF + 2 gives 1.
static inline uint32_t step(uint32_t d) { return (d + Lumo.video.reg[15]) & ~0x20000u; }

// The same wrap as step, on the split address: a carry out of 16 bits flips bit 16.
static void advance_addr(void)
{
    LumoVideo &v = Lumo.video;
    const uint32_t a = (uint32_t)v.addr + v.reg[15];
    if (a > 0xFFFF) v.addr_u ^= 1;
    v.addr = (uint16_t)a;
}

// Memory writes ----------------------------------------------------------------------------------
static void VideoWriteVRAM128(uint32_t a, uint16_t d)
{
    const uint32_t i = ((a >> 9) & 2) | ((a >> 1) & 1) | (a & 0x3FC) | ((a >> 1) & 0xFC00);
    vram_bytes()[i & 0xFFFF] = (uint8_t)d;
    if (in_sat(i)) draw_sprites_dirty = 1;
    sat_store(a, d);
}

// An odd address writes the aligned word with its bytes swapped: 0x1234 at 0x1001 leaves 0x3412 at
// 0x1000. The sprite cache gets the swapped word, as VRAM does.
static void write_vram_word(uint32_t a, uint16_t w)
{
    if (a & 1) w = (uint16_t)(w << 8 | w >> 8);
    LumoMem.vram[(a & 0xFFFF) >> 1] = w;
    sat_store(a, w);
}

// Keeps three bits per colour component and wraps the address every 128 bytes. Rewriting the same
// colour leaves the palette flag alone.
static void write_cram(uint32_t a, uint16_t w)
{
    uint16_t &e = LumoMem.cram[(a >> 1) & 63];
    const uint16_t n = w & 0x0EEE;
    if (e != n) Lumo.m.palette_dirty = 1;
    e = n;
}

// 64 entries of 11 bits are stored, while VideoRead returns entry 0 for index 40 and up.
static void write_vsram(uint32_t a, uint16_t w) { LumoMem.vsram[(a >> 1) & 63] = w & 0x07FF; }

// DMA ----------------------------------------------------------------------------------------------
static int dma_length(void)
{
    const int n = Lumo.video.reg[19] | Lumo.video.reg[20] << 8;
    return n ? n : 0x10000;
}

// Leaves the registers as a finished transfer does: length 0 and the source moved on. Register 23
// is not touched, so a source that runs past 0xFFFF continues at 0 in the same bank.
static void dma_done(uint32_t d, uint32_t source_end)
{
    LumoVideo &v = Lumo.video;
    set_dest(d);
    v.reg[19] = v.reg[20] = 0;
    v.reg[21] = (uint8_t)source_end;
    v.reg[22] = (uint8_t)(source_end >> 8);
}

// Called by data_write once a fill is armed, after the triggering word has been stored and the
// address stepped.
static void DmaFill(uint16_t w)
{
    LumoVideo &v = Lumo.video;
    const int len = dma_length();
    // The armed flag is exchanged for the queued one here; left set, it would make the next data
    // write start another fill.
    charge(LumoVideoFIFOWrite(len, FQ_BGDMA, VDP_ST_WRITES_QUEUED | VDP_ST_FILL_ARMED,
                              VDP_ST_FILL_QUEUED | VDP_ST_DMA_BUSY));
    uint32_t d = dest();
    switch (v.type) {
    case 1:
        for (int i = 0; i < len; i++) {
            // VRAM takes the upper byte of w, one byte per step. The cache update reads the whole
            // word back from VRAM, so it has to follow the store.
            vram_bytes()[d & 0xFFFF] = (uint8_t)(w >> 8);
            sat_store_byte(d);
            d = step(d);
        }
        break;
    case 3:
        for (int i = 0; i < len; i++) {
            LumoMem.cram[(d >> 1) & 63] = w & 0x0EEE;
            d = step(d);
        }
        Lumo.m.palette_dirty = 1;
        break;
    case 5:
        for (int i = 0; i < len; i++) {
            LumoMem.vsram[(d >> 1) & 63] = w & 0x07FF;
            d = step(d);
        }
        break;
    case 0x81:
        for (int i = 0; i < len; i++) {
            VideoWriteVRAM128(d, w);
            d = step(d);
        }
        break;
    // Other types store nothing, but the address still moves by len steps; set_dest drops the bits
    // above 16.
    default: d = (d + (uint32_t)len * v.reg[15]) & ~0x20000u; break;
    }
    // The source counter runs on by len as well, though a fill reads no source.
    dma_done(d, (uint32_t)(v.reg[21] | v.reg[22] << 8) + (uint32_t)len);
}

// Copies VRAM to VRAM in bytes, whatever the access type. Each byte needs a read and a write,
// hence the 2 * len accesses queued.
static void DmaCopy(int len)
{
    LumoVideo &v = Lumo.video;
    charge(LumoVideoFIFOWrite(2 * len, FQ_BGDMA, VDP_ST_WRITES_QUEUED, VDP_ST_FILL_QUEUED | VDP_ST_DMA_BUSY));
    const uint32_t src = (uint32_t)(v.reg[21] | v.reg[22] << 8);
    uint8_t *vb = vram_bytes();
    uint32_t d = dest();
    // The ascending byte order matters when the areas overlap: with the destination one above the
    // source and a step of 1, the first byte repeats through the whole range. A block move would
    // give another result.
    for (int i = 0; i < len; i++) {
        vb[d & 0xFFFF] = vb[(src + (uint32_t)i) & 0xFFFF];
        sat_store_byte(d);
        d = step(d);
    }
    dma_done(d, src + (uint32_t)len);
}

// The source window of a 68000-side DMA: DMA_WINDOW (base and byte mask), DMA_CELL_VIEW
// (the Mega CD's cell-arranged word RAM, base its bank) or DMA_NO_SOURCE.
enum DmaSource { DMA_NO_SOURCE, DMA_WINDOW, DMA_CELL_VIEW };

// The 128 KB source window from window_start, a page at a time: a page of memory as the
// 68000 reads it, ROM under a page served by handlers, else open bus.
static const uint16_t *dma_gather(uint32_t window_start)
{
    // Shared by all calls, so the returned pointer holds its contents until the next gather.
    static uint16_t window[0x10000];
    for (uint32_t page = 0; page < 2; page++) {
        const uint32_t a = window_start + (page << 16);
        uint16_t *out = window + (page << 15);
        const LumoMapEntry e = m68k_read16_map[(a >> 16) & 0xFF];
        if (!lumo_map_is_handler(e)) std::memcpy(out, (const void *)(lumo_map_base(e) + a), 0x10000);
        else {
            // ROM bytes left in this page: with a ROM of 0x28000 bytes the page at 0x20000 gets
            // 0x8000 bytes of ROM and 0x8000 of 0xFF. A page past the end is 0xFF throughout.
            const uint32_t n = Lumo.rom && a < Lumo.rom_size ? std::min<uint32_t>(Lumo.rom_size - a, 0x10000) : 0;
            if (n) std::memcpy(out, Lumo.rom + (a >> 1), n);
            std::memset((uint8_t *)out + n, 0xFF, 0x10000 - n);
        }
    }
    return window;
}

// Tries work RAM, the Mega CD, the hook, the memory map and plain ROM, in that order. *base is the
// start of the window and not the first source word; the caller finds that with *source and *mask.
// The hook can replace *source, so the end value for the registers has to come from the original
// source.
static DmaSource dma_window(uint32_t s, uint32_t *source, const uint16_t **base, uint32_t *mask)
{
    if (s >= 0xE00000) {
        *base = LumoMem.ram;
        *mask = 0xFFFF;
        return DMA_WINDOW;
    }
    if (LumoIn.hardware & HW_MCD) {
        const int w = LumoSystems.mcd.dma_window(s, source, base, mask);
        if (w) return w == MCD_DMA_CELL_VIEW ? DMA_CELL_VIEW : DMA_WINDOW;
    }
    if (LumoDmaHook) {
        const uint32_t n = LumoDmaHook(s, dma_length(), base, mask);
        if (n) {
            *source = n;
            return DMA_WINDOW;
        }
    }
    const LumoMapEntry e = m68k_read16_map[(s >> 16) & 0xFF];
    if (!lumo_map_is_handler(e)) {
        // The source counter wraps within 128 KB, two pages: one mapping over both is read
        // in place, two apart are gathered.
        const LumoMapEntry pair = m68k_read16_map[((s >> 16) & 0xFF) ^ 1];
        // Map bases are added to the full 68000 address, so equal bases mean that both pages lie
        // next to each other in host memory.
        if (lumo_map_is_handler(pair) || lumo_map_base(pair) != lumo_map_base(e)) *base = dma_gather(s & 0xFE0000);
        else *base = (const uint16_t *)(lumo_map_base(e) + (s & 0xFE0000));
        *mask = 0x1FFFF;
        return DMA_WINDOW;
    }
    if (Lumo.rom && s < Lumo.rom_size) {
        // ROM behind a handler page is read in place when the whole 128 KB window lies inside it.
        // Otherwise it is copied and padded, so that no read passes its end.
        const uint32_t start = s & 0xFE0000;
        *base = start + 0x20000 <= Lumo.rom_size ? Lumo.rom + (start >> 1) : dma_gather(start);
        *mask = 0x1FFFF;
        return DMA_WINDOW;
    }
    return DMA_NO_SOURCE;
}

// A DMA from the cell-arranged view of a 1M word RAM bank: each source word through the
// arrangement, within the bank's 128 KB. VRAM takes every word; CRAM and VSRAM stop at
// their end. Returns the destination address after the last word.
static uint32_t dma_cell_view(int len, uint32_t src, const uint16_t *bank, uint32_t d)
{
    LumoVideo &v = Lumo.video;
    uint32_t s = (src << 1) & 0x1FFFE;
    switch (v.type) {
    case 1:
        for (int n = 0; n < len; n++, s = (s + 2) & 0x1FFFE) {
            write_vram_word(d, bank[lmcd_cell_address(s) >> 1]);
            d = step(d);
        }
        break;
    case 3:
    case 5:
        if (v.type == 3) Lumo.m.palette_dirty = 1;
        d &= 0x7F;
        // With a step of 2 from address 0, 64 words go in. A step of 0 keeps the address in place,
        // and len ends the loop.
        for (int n = 0; n < len && d < 0x80; n++, s = (s + 2) & 0x1FFFE) {
            const uint16_t w = bank[lmcd_cell_address(s) >> 1];
            if (v.type == 3) write_cram(d, w);
            else write_vsram(d, w);
            d += v.reg[15];
        }
        break;
    default: break;
    }
    return d;
}

// Transfers from 68000 memory; source counts words, and s is the same place as a byte address. The
// cost is queued first, then the words move at once. Each way out passes through dma_done, so the
// registers advance even when nothing was stored.
static void DmaSlow(int len, uint32_t source)
{
    LumoVideo &v = Lumo.video;
    // Read before the charge below, because it places the start of a colour run on the line.
    const int c = vdp_line_cycle();
    // A VRAM word goes as two byte accesses and so takes two slots.
    const int kind = FQ_M68K_DMA | (v.type == 1 ? (int)FQ_BYTE : 0);
    charge(LumoVideoFIFOWrite(len, kind, VDP_ST_FILL_QUEUED, VDP_ST_WRITES_QUEUED | VDP_ST_DMA_BUSY));
    // With no more than four words outstanding the FIFO holds them all, and the busy flag can fall
    // straight away.
    if ((v.status & VDP_ST_DMA_BUSY) && VdpFIFO.fifo_total <= 4) vdp_fifo_status();

    const uint32_t s = (source << 1) & 0xFFFFFE;
    const uint32_t source_end = source + (uint32_t)len;
    uint32_t src = source;
    const uint16_t *base = nullptr;
    uint32_t mask = 0;
    uint32_t d = dest();
    const DmaSource window = dma_window(s, &src, &base, &mask);
    if (window == DMA_NO_SOURCE) {
        log_access("DmaSlow[%i] %06x->%04x: invalid src\n", v.type, s, d);
        dma_done(d, source_end);
        return;
    }
    if (window == DMA_CELL_VIEW) {
        dma_done(dma_cell_view(len, src, base, d), source_end);
        return;
    }
    // base points to words, so the byte mask is halved; the index wraps inside the window.
    const uint32_t wm = mask >> 1;
    uint32_t i = src & wm;
    void (*put)(uint32_t, uint16_t) = nullptr;
    switch (v.type) {
    case 1: put = write_vram_word; break;
    case 3:
        Lumo.m.palette_dirty = 1;
        if (v.reg[15] == 0 && !vdp_display_on(v) && ((v.addr >> 1) & 63) == (v.reg[7] & 0x3F)) {
            // The backdrop colour changed word by word: a run of colours across the line.
            LumoVideoSync(1);
            // H values just before the line's start are high, and read as signed they turn
            // negative. H40 starts at 165, so 200 becomes -56 and then -3, while 25 becomes 30 and
            // 100 stays.
            int p = vdp_hcounter(c);
            if (p >= VdpFIFO.fifo_hcounts[0] - 4) p = (int8_t)p;
            p = p <= 12 ? -3 : p <= 40 ? 30 : p;
            LumoDrawBgcDMA(base, src, mask, len, p);
            // With a step of 0 all words hit the same entry, so the last one is what remains. put
            // stays null, which skips the loop below.
            write_cram(d, base[(i + (uint32_t)len - 1) & wm]);
        } else {
            put = write_cram;
        }
        break;
    case 5: put = write_vsram; break;
    case 0x81: put = VideoWriteVRAM128; break;
    case 0: break;
    default: log_access("DMA with bad type %i\n", v.type); break;
    }
    if (put) {
        for (int n = 0; n < len; n++, i = (i + 1) & wm) {
            put(d, base[i]);
            d = step(d);
        }
    }
    dma_done(d, source_end);
}

// Starts the DMA that register 23 selects. The queue is brought up to the current cycle first; a
// transfer that is still busy after that is dropped together with everything queued.
static void CommandDma(void)
{
    LumoVideo &v = Lumo.video;
    VdpFIFORecord &f = VdpFIFO;
    LumoVideoFIFOSync(vdp_line_cycle());
    if (v.status & VDP_ST_DMA_BUSY) {
        v.status &= ~VDP_ST_FILL_ARMED;
        std::memset(f.fifo_queue, 0, sizeof f.fifo_queue);
        f.fifo_ql = f.fifo_qx = 0;
        f.fifo_total = 0;
    }
    const int len = dma_length();
    switch (v.reg[23] >> 6) {
    // A fill is just armed here. The next data port write supplies its value, and data_write then
    // runs it.
    case 2: v.status |= VDP_ST_FILL_ARMED | VDP_ST_DMA_BUSY; break;
    case 3: DmaCopy(len); break;
    // Registers 21, 22 and 23 holding 0x00, 0x80 and 0x7F give word address 0x7F8000, byte address
    // 0xFF0000.
    default: DmaSlow(len, (uint32_t)(v.reg[21] | v.reg[22] << 8 | (v.reg[23] & 0x7F) << 16)); break;
    }
}

// Register writes ------------------------------------------------------------------------------
static void irq_update(void)
{
    LumoVideo &v = Lumo.video;
    Fm68kContext *c = &LumoCpuFM68k;
    // A request the CPU is ready to take stays, even if its enable bit has just been cleared.
    if (fm68k_would_interrupt(c) && c->pending_irq >= v.hint_irq) return;
    const int act = ((v.reg[1] & VDP_R1_VINT_ON) | (v.reg[0] & VDP_R0_HINT_ON)) & v.pending_ints;
    int level = 0;
    if (act & VDP_PEND_VINT) level = 6;
    else if ((act & VDP_PEND_HINT) && v.hint_irq) level = v.hint_irq;
    if (level) {
        c->pending_irq = (uint8_t)level;
        fm68k_irq_raised(c);  // taken after the next instruction, in this slice
    } else if (c->pending_irq >= v.hint_irq) {
        // No enabled interrupt is left, so the request is withdrawn. A level below hint_irq does
        // not get here and stays pending.
        c->pending_irq = (LumoIn.hardware & HW_PICO) ? (uint8_t)LumoSystems.pico.irq_ack(0) : 0;
    }
}

// A plane or window name-table address written up to the end of the horizontal blanking
// serves the whole line after it.
static int register_threshold(int r)
{
    if (r == 5) return SYNC_REG5;
    if (r >= 2 && r <= 4) return hblank_last(Lumo.video);
    return SYNC_REG;
}

static void reg_write(uint16_t w)
{
    LumoVideo &v = Lumo.video;
    const int r = (w >> 8) & 0x1F;
    const uint8_t val = (uint8_t)w, old = v.reg[r];
    // Outside mode 5 the registers above 10 keep their values.
    if (r > 10 && !(v.reg[1] & VDP_R1_MODE5)) {
        log_access("%02x written to reg %02x in SMS mode @ %06x\n", val, r, fm68k_get_pc(&LumoCpuFM68k));
        return;
    }
    const int c = vdp_line_cycle();
    // A display switch can show in the middle of a line, so it has its own limit, cycle 470. The
    // other bits of register 1 go by register_threshold.
    const bool display_change = r == 1 && ((val ^ old) & VDP_R1_DISPLAY);
    if (display_change) LumoVideoSync(c <= SYNC_DISPLAY);
    else if (((SYNCED_REGS >> r) & 1) && val != old) LumoVideoSync(c <= register_threshold(r));
    v.reg[r] = val;

    switch (r) {
    case 0:
        // The counters are captured when the latch bit rises; writing it as 1 again keeps the
        // captured value.
        if ((val & VDP_R0_HV_LATCH) && !(old & VDP_R0_HV_LATCH))
            v.hv_latch = (uint16_t)(vdp_hcounter(c) | v.v_counter << 8);
        irq_update();
        break;
    case 1:
        if (display_change) {
            const int late = c > SYNC_DISPLAY;
            if (val & VDP_R1_DISPLAY) {
                lineenabled = Lumo.m.scanline + late;
                linedisabled = -1;
            } else {
                linedisabled = Lumo.m.scanline + late;
                lineenabled = -1;
            }
            lineoffset = late ? 0 : c;
            LumoVideoFIFOMode(val & VDP_R1_DISPLAY, v.reg[12] & VDP_R12_H40);
        }
        // The flag reads as set during vertical blanking and also while the display is off, so it
        // is built anew from the beam flag and the new value.
        v.status &= ~VDP_ST_VBLANK;
        if ((v.status & VDP_ST_BEAM_VBLANK) || !(val & VDP_R1_DISPLAY)) v.status |= VDP_ST_VBLANK;
        irq_update();
        break;
    case 5:
    case 6:
        // Just the address moves. The cached words stay until writes reach the new range or
        // LumoVideoCacheSAT reloads them.
        if (val != old || draw_sprites_dirty) {
            draw_sprites_dirty = 1;
            sat_address();
        }
        break;
    case 12:
        if ((val ^ old) & VDP_R12_SHADOW) Lumo.m.palette_dirty = 1;
        // The line width decides both the access slots and the size of the sprite table, so both
        // are set again.
        if ((val ^ old) & VDP_R12_H40) {
            LumoVideoFIFOMode(v.reg[1] & VDP_R1_DISPLAY, val & VDP_R12_H40);
            draw_sprites_dirty = 1;
            sat_address();
        } else if (draw_sprites_dirty) {
            sat_address();
        }
        break;
    default: break;
    }
}

// Ports ------------------------------------------------------------------------------------------------
static void control_write(uint16_t w)
{
    LumoVideo &v = Lumo.video;
    if (v.status & VDP_ST_DMA_BUSY) charge(LumoVideoFIFORead());
    if (v.pending) {
        // With DMA disabled in register 1, the DMA bit of w is ignored and the one already in the
        // command stays.
        if (!(v.reg[1] & VDP_R1_DMA_ON)) w = (uint16_t)((w & ~VDP_CMD_DMA) | (v.command & VDP_CMD_DMA));
        v.command = (v.command & 0xFFFF0000u) | w;
        v.pending = 0;
        // Has to come before CommandDma, which works on the decoded type and address.
        CommandChange();
        if (w & VDP_CMD_DMA) {
            LumoVideoSync(vdp_line_cycle() <= SYNC_DMA);
            CommandDma();
        }
    } else if ((w & 0xC000) == 0x8000) {
        reg_write(w);
        // Type 0 stores nothing, so data words after a register write are dropped until a new
        // command is decoded, though the address still advances.
        v.type = 0;
    } else {
        v.command = (v.command & 0xFFFF) | (uint32_t)w << 16;
        v.pending = 1;
    }
}

static void data_write(uint16_t w)
{
    LumoVideo &v = Lumo.video;
    VdpFIFORecord &f = VdpFIFO;
    decode_pending();
    if (vdp_display_on(v)) {
        // A write that leaves memory as it is needs no catch-up. Odd addresses are left out
        // because their word is stored swapped, and the sprite table because its cache can differ
        // from VRAM.
        bool same = false;
        if (v.type == 1) same = !(v.addr & 1) && !in_sat(dest()) && LumoMem.vram[v.addr >> 1] == w;
        else if (v.type == 3) same = LumoMem.cram[(v.addr >> 1) & 63] == (w & 0x0EEE);
        else if (v.type == 5) same = LumoMem.vsram[(v.addr >> 1) & 63] == (w & 0x07FF);
        const int thr = write_threshold(v.type);
        // A VRAM write at cycle 25 leaves the current line to be drawn with the new data; at cycle
        // 40 the line is drawn first, with the old.
        if (!same && thr >= 0) LumoVideoSync(vdp_line_cycle() <= thr);
    }
    f.fifo_dx++;
    f.fifo_data[f.fifo_dx & 3] = w;
    charge(LumoVideoFIFOWrite(1, v.type == 1 ? (int)FQ_BYTE : 0, 0, VDP_ST_WRITES_QUEUED));

    switch (v.type) {
    case 1: write_vram_word(dest(), w); break;
    case 3: write_cram(v.addr, w); break;
    case 5: write_vsram(v.addr, w); break;
    case 0x81: VideoWriteVRAM128(dest(), w); break;
    default: break;
    }
    advance_addr();
    // A fill of VRAM takes the word just written, one of CRAM or VSRAM the oldest in the ring.
    // With fifo_dx at 5 these are entry 1 and entry 2, the latter from three writes before.
    if (v.status & VDP_ST_FILL_ARMED) DmaFill(f.fifo_data[((v.type & 0x7E) == 0 ? f.fifo_dx : f.fifo_dx + 1) & 3]);
}

static void debug_write(uint16_t w)
{
    static const uint8_t codes[4][2] = {{0x00, 0x0F}, {0x80, 0x83}, {0x20, 0x2E}, {0x40, 0x4D}};
    Lumo.video.debug_reg = w;
    // Bits 8-7 pick the pair and bit 6 the value within it: 0x0140 selects codes[2][1].
    Lumo.video.debug_layers = codes[(w >> 7) & 3][(w >> 6) & 1];
}

void LumoVideoWrite(uint32_t a, uint16_t d)
{
    switch (a & 0x1C) {
    case 0x00: data_write(d); break;
    case 0x04: control_write(d); break;
    case 0x1C: debug_write(d); break;
    default: break;
    }
}

// Reads the word at the address and steps on, for unknown types too. Bits that CRAM and VSRAM lack
// come from the oldest FIFO word, so the masks here are the complements of those in write_cram and
// write_vsram.
static uint32_t VideoRead(int flag)
{
    LumoVideo &v = Lumo.video;
    const VdpFIFORecord &f = VdpFIFO;
    decode_pending();
    if (!flag) charge(LumoVideoFIFORead());
    const uint16_t oldest = f.fifo_data[(f.fifo_dx + 1) & 3];
    uint32_t d;
    switch (v.type) {
    case 0: d = LumoMem.vram[v.addr >> 1]; break;
    case 4: {
        int i = (v.addr >> 1) & 63;
        d = (oldest & 0xF800u) | LumoMem.vsram[i >= 40 ? 0 : i];
        break;
    }
    case 8: d = (oldest & 0xF111u) | LumoMem.cram[(v.addr >> 1) & 63]; break;
    case 12: d = (oldest & 0xFF00u) | vram_bytes()[v.addr]; break;
    default:
        log_access("VDP read with bad type %i\n", v.type);
        d = oldest;
        break;
    }
    advance_addr();
    return d & 0xFFFF;
}

static uint32_t status_read(void)
{
    LumoVideo &v = Lumo.video;
    const int c = vdp_line_cycle();
    LumoVideoFIFOSync(c);
    uint32_t d = v.status & 0xFFFF;
    // The blanking and FIFO bits go into the returned copy and not into v.status.
    if (c >= hblank_first(v) && c <= hblank_last(v)) d |= VDP_ST_HBLANK;
    if (VdpFIFO.fifo_total > 3) d |= VDP_ST_FIFO_FULL;
    if (VdpFIFO.fifo_total == 0) d |= VDP_ST_FIFO_EMPTY;
    // A status read ends a half-written command: the next control word counts as a first word
    // again.
    decode_pending();
    return d;
}

static uint32_t hv_read(void)
{
    LumoVideo &v = Lumo.video;
    const int c = vdp_line_cycle();
    // The gun's latch counts while the beam is still on the latched line.
    if (v.status & VDP_ST_HV_GUN) {
        if ((v.hv_latch >> 8) == (Lumo.m.scanline & 0xFF)) {
            if (v.reg[0] & VDP_R0_HV_LATCH) return v.hv_latch;
            const int lh = v.hv_latch & 0xFF;
            int h;
            if (vdp_is_h40(v)) {
                // The count runs on from the latch at 210 steps per 488 cycles and jumps over the
                // gap after 182: latch 100 at cycle 200 gives 100 + 98 = 198, then 244.
                h = lh + (c + 28) * 210 / 488;
                if (lh <= 182 && h > 182) h += 46;
            } else {
                h = lh + (c + 28) * 171 / 488;
                if (lh <= 147 && h > 147) h += 85;
            }
            return (v.hv_latch & 0xFF00u) | (uint32_t)(h & 0xFF);
        }
        v.status &= ~VDP_ST_HV_GUN;
    }
    if (v.reg[0] & VDP_R0_HV_LATCH) return v.hv_latch;
    return vdp_hcounter(c) | (uint32_t)(v.v_counter & 0xFF) << 8;
}

uint32_t LumoVideoRead(uint32_t a)
{
    switch (a & 0x1C) {
    case 0x00: return VideoRead(0);
    case 0x04: return status_read();
    case 0x08: return hv_read();
    default: return (LumoIn.hardware & HW_MCD) ? 0 : lumo_open_bus() & 0xFFFF;
    }
}

// Each byte read is a full word read that drops one half and advances the address, so two byte
// reads do not return the halves of the same word unless the step is 0.
uint32_t LumoVideoRead8DataH(int flag) { return VideoRead(flag) >> 8; }
uint32_t LumoVideoRead8DataL(int flag) { return VideoRead(flag) & 0xFF; }
uint32_t LumoVideoRead8CtlH(void) { return status_read() >> 8; }
uint32_t LumoVideoRead8CtlL(void) { return status_read() & 0xFF; }
uint32_t LumoVideoRead8HV_H(void) { return hv_read() >> 8; }
uint32_t LumoVideoRead8HV_L(void) { return hv_read() & 0xFF; }

// Light gun ------------------------------------------------------------------------------------------
void LumoVideoTriggerTH(int x, int line)
{
    int h;
    if (vdp_is_h40(Lumo.video)) {
        // Two pixels make one H step, with the same gaps as in hv_read: in H40 x = 366 gives 183 +
        // 46 = 229. H32 scales by 4/5 first, so 370 becomes 296, then 148 + 85 = 233.
        h = x / 2;
        if (x > 365) h += 46;
    } else {
        const int x4 = x * 4 / 5;
        h = x4 / 2;
        if (x4 > 295) h += 85;
    }
    Lumo.video.status |= VDP_ST_HV_GUN;
    Lumo.video.hv_latch = (uint16_t)((h & 0xFF) | line << 8);
    // A pending request of a higher level is not lowered to 2.
    if ((Lumo.video.reg[11] & VDP_R11_EXT_INT) && LumoCpuFM68k.pending_irq < 2) LumoCpuFM68k.pending_irq = 2;
}

// Save states -----------------------------------------------------------------------------------------
enum : uint32_t { SAT_SAVED = 80 };  // sprites whose first 4 bytes are kept

// The front of the queue record comes first, then the sprite pieces; LumoVideoLoad relies on this
// order.
uint32_t LumoVideoSave(uint8_t *block)
{
    std::memcpy(block, &VdpFIFO, VDP_FIFO_SAVED);
    for (uint32_t i = 0; i < SAT_SAVED; i++) std::memcpy(block + VDP_FIFO_SAVED + 4 * i, &VdpSATCache[4 * i], 4);
    return VDP_EXTRA_SIZE;
}

// A state without the block: the queue rebuilt from the counts older versions kept.
static void rebuild_legacy_queue(void)
{
    LumoVideo &v = Lumo.video;
    VdpFIFORecord &f = VdpFIFO;
    std::memset(f.fifo_queue, 0, sizeof f.fifo_queue);
    f.fifo_ql = f.fifo_qx = f.fifo_total = 0;
    const uint32_t b = v.type == 1 ? (uint32_t)FQ_BYTE : 0u;
    if (v.legacy_fifo_cnt) {
        const uint32_t n = v.legacy_fifo_cnt & 0x1FFFFFFF;
        f.fifo_queue[0] = n << 3 | FQ_M68K_DMA | b;
        f.fifo_qx = 1;
        // Turns slots back into words, rounded up: 5 slots at two a word are 3 words.
        f.fifo_total = (n + b) >> b;
        if (f.fifo_total > 4 && !(v.status & (VDP_ST_WRITES_QUEUED | VDP_ST_READ_WAITS)))
            v.status |= VDP_ST_WRITES_QUEUED;
    }
    if (v.legacy_fifo_bgcnt) {
        if (f.fifo_qx == 0) v.status |= VDP_ST_FILL_QUEUED;
        f.fifo_queue[f.fifo_qx++] = (v.legacy_fifo_bgcnt & 0x1FFFFFFF) << 3 | FQ_BGDMA;
    }
    LumoVideoCacheSAT(1);
}

// Takes registers and VRAM as already loaded, since the table address, the slot tables and a
// rebuilt cache come from them.
void LumoVideoLoad(const uint8_t *block, uint32_t size)
{
    LumoVideo &v = Lumo.video;
    VdpFIFORecord &f = VdpFIFO;
    sat_address();
    // Zero keeps LumoVideoFIFOMode from running the old queue forward before it changes tables.
    f.fifo_maxslot = 0;
    LumoVideoFIFOMode(v.reg[1] & VDP_R1_DISPLAY, v.reg[12] & VDP_R12_H40);
    if (size == 0) {
        rebuild_legacy_queue();
        return;
    }
    if (size >= VDP_FIFO_SAVED) {
        std::memcpy(&f, block, VDP_FIFO_SAVED);
        // The ring's indices come from outside: kept inside the ring.
        f.fifo_ql &= 7;
        if (f.fifo_qx > 8) f.fifo_qx = 8;
    }
    // A shorter block restores as many whole 4-byte pieces as it holds.
    for (uint32_t i = 0; i < SAT_SAVED && VDP_FIFO_SAVED + 4 * (i + 1) <= size; i++)
        std::memcpy(&VdpSATCache[4 * i], block + VDP_FIFO_SAVED + 4 * i, 4);
    draw_sprites_dirty = 1;
}

// Reset ----------------------------------------------------------------------------------------------
void LumoVideoReset(void)
{
    LumoVideo &v = Lumo.video;
    v.pending_ints = 0;
    Lumo.m.palette_dirty = 1;
    v.status = (uint32_t)Lumo.m.pal | 0x3428;
    v.reg[1] &= (uint8_t)~VDP_R1_DISPLAY;
    v.reg[10] = 0xFF;
    // Clearing the record also drops its table pointers. LumoVideoFIFOMode below sets them again
    // and, finding fifo_maxslot at 0, has no old queue to advance.
    std::memset(&VdpFIFO, 0, sizeof VdpFIFO);
    lineenabled = linedisabled = lineoffset = -1;
    LumoVideoFIFOMode(0, v.reg[12] & VDP_R12_H40);
    LumoDrawBgcDMAReset();
}
