// The 32X as the 68000 sees it: the boot area, the cartridge moved to 0x880000 and its
// bank window at 0x900000, the frame buffer with its overwrite image, the system and VDP
// registers, the palette and the DREQ FIFO, and the Z80's bank window.
#include "lumo32x.h"

#include <cstring>

#include "carthw_mappers.h"
#include "cz80.h"
#include "draw32x.h"
#include "fm68k.h"
#include "lumo.h"
#include "lumo32x_map.h"
#include "mcd.h"
#include "memmap.h"
#include "pwm.h"
#include "sh2_peri.h"

// The built-in first 256 bytes of the 68000's boot area: vectors into the cartridge's jump
// table at 0x880200 (the HINT vector 0 until written), then two small routines.
static constexpr uint16_t boot_code[32] = {
    0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x1280, 0x0239, 0x00FE, 0x00A1, 0x5107, 0x4E75, 0x48E7,
    0x8040, 0x227C, 0x00A1, 0x30F1, 0x7007, 0x12D8, 0x5289, 0x51C8, 0xFFFA, 0x0239, 0x00FE,
    0x00A1, 0x5107, 0x4CDF, 0x0201, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E75,
};

// Below 0xC0 this gives big-endian vectors, from 0xC0 the 32 words of boot_code. The jump table
// has six bytes per entry from vector 1 on, so vector 4 (bytes 0x10-0x13) holds 0x880200 + 6 * 3 =
// 0x880212. Vector 0 and vector 28, the HINT vector at 0x70, are 0.
static constexpr uint8_t make_boot_byte(uint32_t i)
{
    if (i >= 0xC0) return (uint8_t)(boot_code[(i - 0xC0) >> 1] >> ((i & 1) ? 0 : 8));
    const uint32_t n = i >> 2;
    const uint32_t v = (n == 0 || n == 28) ? 0 : 0x00880200 + 6 * (n - 1);
    return (uint8_t)(v >> (8 * (3 - (i & 3))));
}

// Built at compile time in the 68000's byte order. Lumo32xMemSetup flips bit 0 of the index when
// it copies the bytes into the word image.
struct BootBytes {
    uint8_t b[0x100];
    constexpr BootBytes() : b()
    {
        for (uint32_t i = 0; i < 0x100; i++) b[i] = make_boot_byte(i);
    }
};
static constexpr BootBytes boot_bytes;

const uint8_t *q32x_m68k_boot(void) { return boot_bytes.b; }

// The words are in host order, so a byte access through this pointer uses the 68000 address with
// bit 0 flipped.
static inline uint8_t *bytes_of(uint16_t *words) { return reinterpret_cast<uint8_t *>(words); }
static inline bool cart_inserted(void) { return !Lumo.m.no_cartridge; }
// Rounds up to whole 64 KB pages, the unit of the 68000's map: a ROM of 0x12345 bytes counts as
// 0x20000.
static inline uint32_t rom_pages_size(void) { return (Lumo.rom_size + 0xFFFF) & ~0xFFFFu; }

// The comm and FIFO word latches of byte writes.
static uint16_t fifo_latch;
// Set while the even byte of a byte-wise FIFO write waits for its odd byte. A word write to the
// FIFO clears it.
static uint8_t fifo_latched;
static uint16_t pwm_latch;

static void sync_now(void) { q32x_sync_sh2s(lumo_m68k_now()); }

// The signed difference keeps the test right when the cycle counter wraps, and makes it false when
// the SH-2 is the one ahead.
static bool ahead_of_master(int32_t cycles) { return (int32_t)(lumo_m68k_now() - sh2s[0].m68k_time) > cycles; }

// Boot area, cartridge and bank window --------------------------------------------------------
static void write8_hint(uint32_t a, uint32_t d)
{
    // Only the four bytes 0x70-0x73, the HINT vector, can be written. Other writes to the boot
    // area are dropped.
    if ((a & 0xFFFC) == 0x70) bytes_of(Lumo32xMem->m68k_rom)[(a & 0xFFFF) ^ 1] = (uint8_t)d;
}

static void write16_hint(uint32_t a, uint32_t d)
{
    if ((a & 0xFFFC) == 0x70) Lumo32xMem->m68k_rom[(a & 0xFFFF) >> 1] = (uint16_t)d;
}

static void write8_cart(uint32_t a, uint32_t d)
{
    a &= 0xFFFFF;
    // One map entry covers 64 KB. A handler entry is called with the address, and a memory entry
    // is a base that the whole address is added to, not just the offset in the page.
    const LumoMapEntry e = m68k_write8_map[a >> 16];
    if (lumo_map_is_handler(e)) reinterpret_cast<LumoWrite8Handler>(lumo_map_base(e))(a, d);
    else reinterpret_cast<uint8_t *>(lumo_map_base(e))[a ^ 1] = (uint8_t)d;
}

static void write16_cart(uint32_t a, uint32_t d)
{
    a &= 0xFFFFF;
    const LumoMapEntry e = m68k_write16_map[a >> 16];
    if (lumo_map_is_handler(e)) reinterpret_cast<LumoWrite16Handler>(lumo_map_base(e))(a, d);
    else *reinterpret_cast<uint16_t *>(lumo_map_base(e) + a) = (uint16_t)d;
}

// Bank 2 turns 0x912345 into 0x212345. The register is read at each access, so these handlers
// follow a bank change without being mapped again.
static inline uint32_t bank_address(uint32_t a) { return (uint32_t)(Lumo32x.regs[2] & 3) << 20 | (a & 0xFFFFF); }

// Goes through the 68000's ordinary map, so the window shows whatever is mapped at the banked
// address, the save RAM included.
static uint32_t read8_bank(uint32_t a) { return m68k_read8(bank_address(a)); }
static uint32_t read16_bank(uint32_t a) { return m68k_read16(bank_address(a)); }
static void write8_bank(uint32_t a, uint32_t d) { m68k_write8(bank_address(a), (uint8_t)d); }
static void write16_bank(uint32_t a, uint32_t d) { m68k_write16(bank_address(a), (uint16_t)d); }

// Remaps only the reads of 0x900000-0x9FFFFF; writes stay with write8_bank and write16_bank. It
// must run again whenever the bank, the save RAM mapping or the SSF2 banks change, which is what
// reapply_bank is for.
void bank_switch_rom_68k(int bank)
{
    const uint32_t base = (uint32_t)(bank & 3) << 20;
    const uint32_t size = rom_pages_size();
    const bool sram_here = (Lumo.m.sram_control & SRAM_CTL_MAPPED) && base == Lumo.sram.start;
    // Save RAM switched in at the bank's start, or a bank past the ROM, can't be shown as plain
    // ROM memory, so reads take the slower way through the handlers.
    if (sram_here || base >= size || !Lumo.rom) {
        if (!sram_here) log_access("missing bank @ %06x\n", base);
        cpu68k_map_read_funcs(0x900000, 0x9FFFFF, read8_bank, read16_bank, 0);
        return;
    }
    uint8_t *rom = reinterpret_cast<uint8_t *>(Lumo.rom);
    if (carthw_ssf2_active) {
        for (uint32_t half = 0; half < 2; half++) {
            // The 1 MB window spans two SSF2 banks of 512 KB. With bank 1, base >> 19 is 2, so
            // bank registers 2 and 3 supply 0x900000 and 0x980000.
            const uint32_t off = (uint32_t)carthw_ssf2_banks[((base >> 19) + half) & 7] * 0x80000u;
            const uint32_t start = 0x900000 + half * 0x80000;
            if (off + 0x80000 <= size) cpu68k_map_read_mem(start, start + 0x7FFFF, rom + off, 0);
        }
        return;
    }
    // Only what the ROM has from the bank's start is mapped, 1 MB at most: a 2.5 MB ROM in bank 2
    // gives 0x80000 bytes, 0x900000-0x97FFFF.
    uint32_t len = size - base;
    if (len > 0x100000) len = 0x100000;
    cpu68k_map_read_mem(0x900000, 0x900000 + len - 1, rom + base, 0);
}

// Frame buffer ---------------------------------------------------------------------------------
template <int B> static void write8_dram_ow(uint32_t a, uint32_t d)
{
    // A zero byte leaves the frame buffer as it is in both images, not only in the overwrite
    // image.
    if (d & 0xFF) bytes_of(Lumo32xMem->dram[B])[(a & 0x1FFFF) ^ 1] = (uint8_t)d;
}

// The mask folds both images onto the same 128 KB. Bit 17 tells them apart: clear from 0x840000,
// set from 0x860000.
template <int B> static void write16_dram_ow(uint32_t a, uint32_t d)
{
    uint16_t &w = Lumo32xMem->dram[B][(a & 0x1FFFE) >> 1];
    if (!(a & 0x20000)) {
        w = (uint16_t)d;
        return;
    }
    // In the overwrite image each byte of the word counts by itself, and a zero byte keeps the old
    // one: 0x00FF written over 0x1234 leaves 0x12FF.
    if (d & 0xFF00) w = (uint16_t)((w & 0x00FF) | (d & 0xFF00));
    if (d & 0x00FF) w = (uint16_t)((w & 0xFF00) | (d & 0x00FF));
}

// Puts buffer b in front of the CPUs; callers pass the FS bit inverted, so it is the one not on
// display. It changes only the maps and leaves FS to the caller, so the two must be changed
// together. The write handlers have the buffer number built in, which is why they are replaced
// along with the read maps.
void Lumo32xSwapDRAM(int b)
{
    b &= 1;
    uint16_t *buf = Lumo32xMem->dram[b];
    cpu68k_map_read_mem(0x840000, 0x85FFFF, buf, 0);
    cpu68k_map_read_mem(0x860000, 0x87FFFF, buf, 0);
    cpu68k_map_set(m68k_write8_map, 0x840000, 0x87FFFF, (uintptr_t)(b ? write8_dram_ow<1> : write8_dram_ow<0>),
                   MAP_FLAG_HANDLER);
    cpu68k_map_set(m68k_write16_map, 0x840000, 0x87FFFF, (uintptr_t)(b ? write16_dram_ow<1> : write16_dram_ow<0>),
                   MAP_FLAG_HANDLER);
    // The SH-2s' maps must move to the same buffer, or the two sides would draw into different
    // ones.
    lumo32x_sh2_map_dram(buf);
}

// VDP registers and palette ----------------------------------------------------------------------
static void fb_control_write(uint32_t d)
{
    uint16_t *vr = Lumo32x.vdp_regs;
    // The wish is kept even when the swap can't happen yet; LumoFrame32x compares it with FS at
    // the start of blanking and swaps then.
    Lumo32x.fb_swap_pending = (uint8_t)(d & 1);
    // During VBLANK, or with the display mode at 0, the swap is done at once.
    const bool now = (vr[5] & P32X_FB_VBLK) || (vr[0] & P32X_VDP_MODE) == 0;
    if (now && (d & 1) != (vr[5] & P32X_FB_FS)) {
        vr[5] ^= P32X_FB_FS;
        Lumo32xSwapDRAM((vr[5] & P32X_FB_FS) ^ 1);
    }
}

// Shared by both sides: sh2 is the writing SH-2, or null for the 68000. Register 5 goes through
// fb_control_write, as FS may not change at once.
void q32x_vdp_write16(uint32_t a, uint32_t d, Sh2Context *sh2)
{
    uint16_t *vr = Lumo32x.vdp_regs;
    d &= 0xFFFF;
    switch ((a & 0xE) >> 1) {
    case 0:
        // Drawing is brought up to date before the register changes, so that lines already due
        // still use the old mode.
        if ((vr[0] ^ d) & 0x83) {
            Lumo32xDrawSync(sh2);
            Lumo32x.pal_dirty = 1;
        }
        vr[0] = (uint16_t)((vr[0] & P32X_VDP_NOT_PAL) | (d & 0xFF));
        break;
    case 1:
        if ((vr[1] ^ d) & 1) Lumo32xDrawSync(sh2);
        vr[1] = (uint16_t)(d & 1);
        break;
    case 2: vr[2] = (uint16_t)(d & 0xFF); break;
    case 3: vr[3] = (uint16_t)d; break;
    case 4: {
        // The fill goes to the buffer the CPUs see, the one opposite to FS.
        uint16_t *buf = Lumo32xMem->dram[(vr[5] & P32X_FB_FS) ^ 1];
        uint32_t addr = vr[3];
        // The length register holds the count less one, so a fill writes 1 to 256 words.
        for (uint32_t n = (uint32_t)vr[2] + 1; n > 0; n--) {
            buf[addr] = (uint16_t)d;
            // Only the low eight bits of the address count up, so a fill wraps inside its 256-word
            // page: after 0x12FF comes 0x1200.
            addr = (addr & 0xFF00) | ((addr + 1) & 0xFF);
        }
        // The address register is left behind the last word written, so a second fill goes on from
        // there.
        vr[3] = (uint16_t)addr;
        vr[4] = (uint16_t)d;
        // The words are already in memory; only the busy bit is timed. From nine words on, an SH-2
        // sees FEN set until the FILLEND event. Shorter fills and those of the 68000 appear
        // finished at once.
        if (sh2 && vr[2] > 7) {
            vr[5] |= P32X_FB_FEN;
            q32x_event_schedule_sh2(sh2, P32X_EVENT_FILLEND, (uint32_t)vr[2] + 4);
        }
        break;
    }
    case 5: fb_control_write(d); break;
    default: break;
    }
}

void q32x_vdp_write8(uint32_t a, uint32_t d, Sh2Context *sh2)
{
    const uint32_t r = a & 0xF;
    // Only the odd bytes of registers 0, 1, 2 and 5 take byte writes. The rest are dropped, so the
    // fill address and the fill data, whose write starts a fill, need a word write.
    if (r == 1 || r == 3 || r == 5 || r == 0xB)
        q32x_vdp_write16(r & 0xE, (Lumo32x.vdp_regs[r >> 1] & 0xFF00) | (d & 0xFF), sh2);
}

uint32_t q32x_vdp_read16(uint32_t a)
{
    const uint32_t r = (a & 0xE) >> 1;
    uint32_t v = Lumo32x.vdp_regs[r];
    if (r == 5) {
        // HBLK and FEN are made up from the number of reads, not from time: in each run of eight
        // reads HBLK shows on four in a row and FEN on one. A loop waiting for either bit to
        // change thus comes to an end. Reading this register therefore has a side effect.
        const uint16_t n = ++Lumo32x.fbcr_read_count;
        if (n & 4) v |= P32X_FB_HBLK;
        if ((n & 7) == 0) v |= P32X_FB_FEN;
    }
    return v;
}

// With FM set the VDP registers and the palette belong to the SH-2s, and the 68000's writes to
// them are dropped. Its reads are not checked.
static inline bool m68k_owns_vdp(void) { return !(Lumo32x.regs[0] & P32X_FM); }

static void pal_write8(uint32_t a, uint32_t d)
{
    log_access("m68k 32x PAL w8  [%06x]   %02x @%06x\n", a, d & 0xFF, fm68k_get_pc(&LumoCpuFM68k));
    bytes_of(Lumo32xMem->pal)[(a & 0x1FF) ^ 1] = (uint8_t)d;
    Lumo32x.pal_dirty = 1;
}

static void pal_write16(uint32_t a, uint32_t d)
{
    Lumo32xMem->pal[(a >> 1) & 0xFF] = (uint16_t)d;
    Lumo32x.pal_dirty = 1;
}

// System registers ---------------------------------------------------------------------------
static void adapter_write(uint32_t d)
{
    uint16_t &r0 = Lumo32x.regs[0];
    const uint16_t old = r0;
    const uint16_t v = (uint16_t)((old & ~0x8003u) | (d & 0x8003));
    // Clearing ADEN shuts the 32X down. The register is stored after that call, with ADEN clear
    // and RES set whatever was written to RES.
    if ((old & P32X_ADEN) && !(v & P32X_ADEN)) {
        Lumo32xShutdown();
        r0 = (uint16_t)((v & ~P32X_ADEN) | P32X_RES);
        return;
    }
    // On a rise of RES the SH-2s first run up to the present, so that work done before the reset
    // isn't lost. The new value is stored before the reset is carried out.
    if (!(old & P32X_RES) && (v & P32X_RES)) {
        sync_now();
        r0 = v;
        q32x_reset_sh2s();
        return;
    }
    r0 = v;
}

// The SH-2s run up to now under the old bits before the new ones are stored and the command
// interrupts are worked out again. Writing the same two bits again costs nothing.
static void int_control_write(uint32_t d)
{
    d &= 3;
    if ((Lumo32x.regs[1] & 3) == d) return;
    sync_now();
    Lumo32x.regs[1] = (uint16_t)d;
    q32x_update_cmd_irq(nullptr, lumo_m68k_now());
}

static void bank_write(uint32_t d)
{
    d &= 3;
    if (Lumo32x.regs[2] == d) return;
    Lumo32x.regs[2] = (uint16_t)d;
    // Without a cartridge the window was never mapped by Lumo32xMemSetup, so only the register
    // changes.
    if (cart_inserted()) bank_switch_rom_68k((int)d);
}

// The DREQ FIFO ---------------------------------------------------------------------------------
// Two blocks of four words. The 68000 fills one block at a time and channel 0 takes whole
// blocks (and the rest once the length has run out); FULL says there is no room for
// another block. A 68000 write to a FIFO of eight words is held on the bus until channel 0
// takes words: the word waits in dreq_held and the 68000 does not run meanwhile.
enum : uint32_t { DREQ_STALL_STEP = 20 };  // 68000 cycles the SH-2s run on per look

static inline bool dreq_streaming(void) { return (Lumo32x.regs[3] & P32X_DREQ_68S) != 0; }
// The count can stand one above the FIFO's size, which marks a word waiting in dreq_held. That
// word isn't in the array yet, so it is left out here.
static inline uint32_t dreq_words(void)
{
    return Lumo32x.dreq_fifo_count < P32X_DREQ_FIFO_WORDS ? Lumo32x.dreq_fifo_count : P32X_DREQ_FIFO_WORDS;
}

static void dreq_full_update(void)
{
    const uint32_t n = Lumo32x.dreq_fifo_count;
    // FULL can stay on below eight words: if channel 0 takes one of eight, the seven left plus a
    // new block of four would not fit. With a block partly filled, FULL waits for the eighth word,
    // since that block already has its room.
    const bool full = n >= P32X_DREQ_FIFO_WORDS || (Lumo32x.dreq_block_words == 0 && n > P32X_DREQ_BLOCK);
    if (full) Lumo32x.regs[3] |= P32X_DREQ_FULL;
    else Lumo32x.regs[3] &= (uint16_t)~P32X_DREQ_FULL;
}

static void dreq_release_68k(void) { LumoCpuFM68k.run_state &= (uint16_t)~RUN_BUS_WAIT; }

// Also drops a word waiting in dreq_held, since the count goes back to 0, and must then let the
// 68000 go, or nothing would end its wait.
static void dreq_empty(void)
{
    Lumo32x.dreq_fifo_count = 0;
    Lumo32x.dreq_block_words = 0;
    Lumo32x.regs[3] &= (uint16_t)~P32X_DREQ_FULL;
    dreq_release_68k();
}

// A word into the FIFO; true when it completes a block or ends the stream.
static bool dreq_push(uint16_t d)
{
    // Callers make sure of room first; there is no check here.
    Lumo32x.dreq_fifo[Lumo32x.dreq_fifo_count++] = d;
    // The length counts down per word, and reaching 0 ends the stream by clearing 68S. A length of
    // 0 at the start wraps to 0xFFFF, so it stands for 65536 words.
    Lumo32x.regs[8]--;
    Lumo32x.dreq_block_words = (uint8_t)((Lumo32x.dreq_block_words + 1) & (P32X_DREQ_BLOCK - 1));
    if (Lumo32x.regs[8] == 0) Lumo32x.regs[3] &= (uint16_t)~P32X_DREQ_68S;
    dreq_full_update();
    return Lumo32x.dreq_block_words == 0 || !dreq_streaming();
}

// While the stream runs, the words of the unfinished block are held back: six words with two in
// the open block give four. Once 68S is clear, the remainder is released too.
uint32_t q32x_dreq_ready(void)
{
    const uint32_t n = dreq_words();
    if (!dreq_streaming()) return n;
    return n > Lumo32x.dreq_block_words ? n - Lumo32x.dreq_block_words : 0;
}

// Copies up to max words out and returns how many, 0 if none. With whole_blocks set the amount
// comes from q32x_dreq_ready, though max may still cut a block short.
uint32_t q32x_dreq_take(uint16_t *out, uint32_t max, int whole_blocks)
{
    const uint32_t n = dreq_words();
    uint32_t take = whole_blocks ? q32x_dreq_ready() : n;
    if (take > max) take = max;
    if (!take) return 0;
    // Noted before the count is overwritten below, as the count is the only mark of a waiting
    // word.
    const bool held = Lumo32x.dreq_fifo_count > P32X_DREQ_FIFO_WORDS;
    std::memcpy(out, Lumo32x.dreq_fifo, take * 2);
    // The FIFO register keeps the last word taken, which is what a read of offset 0x12 returns.
    Lumo32x.regs[9] = out[take - 1];
    std::memmove(Lumo32x.dreq_fifo, Lumo32x.dreq_fifo + take, (n - take) * 2);
    Lumo32x.dreq_fifo_count = n - take;
    if (held) {
        // The write that waited gets its room; the 68000 goes on.
        dreq_release_68k();
        // At least one word has left, so there is room for this one. It goes in behind the older
        // words, which keeps the order of the stream.
        dreq_push(Lumo32x.dreq_held);
    }
    dreq_full_update();
    return take;
}

// Ends the 68000's wait without taking anything: the word in dreq_held is given up, and the words
// already queued stay.
void q32x_dreq_release(void)
{
    if (Lumo32x.dreq_fifo_count > P32X_DREQ_FIFO_WORDS) Lumo32x.dreq_fifo_count = P32X_DREQ_FIFO_WORDS;
    dreq_release_68k();
}

static void dreq_control_write(uint32_t d)
{
    uint16_t &r = Lumo32x.regs[3];
    const uint16_t old = r;
    r = (uint16_t)((old & ~7u) | (d & 7));
    // Clearing 68S by a write throws the queued words away. A stream that ends because its length
    // ran out, in dreq_push, keeps them for channel 0.
    if ((old & P32X_DREQ_68S) && !(r & P32X_DREQ_68S)) dreq_empty();
    else if (!(old & P32X_DREQ_68S) && (r & P32X_DREQ_68S))
        Lumo32x.dreq_block_words = 0;  // a new stream starts with a new block
}

// A comm word the 68000 changed: the SH-2s' answer to it is seen only once they have run
// up to the 68000's next comm read, however close that read comes.
static uint8_t comm_answer_due;

static void comm_store(uint32_t o, uint16_t v)
{
    // The SH-2s must have read the old value for the time before this write. A lag of up to 64
    // cycles is let pass to save switching between CPUs.
    if (ahead_of_master(64)) sync_now();
    uint16_t &r = Lumo32x.regs[o >> 1];
    // An unchanged value wakes nobody and makes no answer due.
    if (r == v) return;
    r = v;
    comm_answer_due = 1;
    const uint32_t now = lumo_m68k_now();
    // The SH-2s see the comm words at 0x4000 plus the same offset, so that is the address a
    // sleeping poller is matched against.
    for (Sh2Context &sh : sh2s) q32x_sh2_poll_event(0x4000 | o, &sh, SH2_STATE_CPOLL, now);
    sh2_poll_write(o, v, now, nullptr);
}

static void dreq_offer(void)
{
    // The SH-2s come up to the time of the write before channel 0 is told, so the transfer doesn't
    // start in their past.
    sync_now();
    q32x_dreq0_trigger();
}

// The 68000's bus cycle waits while the FIFO is full: the SH-2s run on, to the end of the
// 68000's slice at most, and the 68000 is charged the wait. Past that the word waits in
// the FIFO's latch and the 68000 stays held until channel 0 takes words.
static void dreq_wait_for_room(uint16_t d)
{
    Fm68kContext *c = &LumoCpuFM68k;
    uint32_t t = lumo_m68k_now();
    // With 50 cycles left the steps are 20, 20 and 10. Each is taken from the slice before the
    // SH-2s run to the new time, and the loop stops as soon as channel 0 has made room.
    while (Lumo32x.dreq_fifo_count >= P32X_DREQ_FIFO_WORDS && c->cycles_left > 0) {
        const int32_t step = c->cycles_left < (int32_t)DREQ_STALL_STEP ? c->cycles_left : (int32_t)DREQ_STALL_STEP;
        c->cycles_left -= step;
        t += (uint32_t)step;
        q32x_sync_sh2s(t);
        q32x_dreq0_trigger();
    }
    if (Lumo32x.dreq_fifo_count < P32X_DREQ_FIFO_WORDS) {
        if (dreq_push(d)) dreq_offer();
        return;
    }
    Lumo32x.dreq_held = d;
    // One above the FIFO's size is the mark for a held word that q32x_dreq_take, q32x_dreq_release
    // and dreq0_write test for.
    Lumo32x.dreq_fifo_count = P32X_DREQ_FIFO_WORDS + 1;
    c->run_state |= RUN_BUS_WAIT;
    // Here cycles_left is 0, or negative if the slice was already overrun on entry. The overrun is
    // moved into m68k_cycles before the counter is cleared: -6 adds 6.
    Lumo.m68k_cycles -= (uint32_t)c->cycles_left;
    c->cycles_left = 0;
}

// A word without 68S is dropped. With room it is queued, and channel 0 is told only at the end of
// a block or of the stream; with eight words queued the writer has to wait.
void dreq0_write(uint32_t d)
{
    if (!dreq_streaming()) {
        log_access("DREQ FIFO w16 without 68S?\n");
        return;
    }
    if (Lumo32x.dreq_fifo_count > P32X_DREQ_FIFO_WORDS) {
        // Only a writer that is not held (the Z80's bank window) gets here.
        log_access("DREQ FIFO overflow!\n");
        return;
    }
    if (Lumo32x.dreq_fifo_count >= P32X_DREQ_FIFO_WORDS) {
        dreq_wait_for_room((uint16_t)d);
        return;
    }
    if (dreq_push((uint16_t)d)) dreq_offer();
}

// A PWM register written from the 68000: the control register takes bits 0-3.
static void pwm_write(uint32_t o, uint32_t d)
{
    if (o == 0x30) d = (Lumo32x.regs[24] & ~0xFu) | (d & 0xF);
    q32x_pwm_write16(o, d, nullptr, lumo_m68k_now());
}

void q32x_reg_write16(uint32_t a, uint32_t d)
{
    const uint32_t o = a & 0x3E;
    d &= 0xFFFF;
    // A write shows that the 68000 is doing more than reading in a loop, so the poll count starts
    // again.
    m68k_poll.count = 0;
    uint16_t *r = Lumo32x.regs;
    if (o >= 0x20 && o < 0x30) {
        comm_store(o, (uint16_t)d);
        return;
    }
    if (o >= 0x30) {
        pwm_write(o, d);
        return;
    }
    switch (o) {
    case 0x00: adapter_write(d); break;
    case 0x02: int_control_write(d); break;
    case 0x04: bank_write(d); break;
    case 0x06: dreq_control_write(d); break;
    case 0x08: r[4] = (uint16_t)(d & 0xFF); break;
    case 0x0A: r[5] = (uint16_t)(d & ~1u); break;
    case 0x0C: r[6] = (uint16_t)(d & 0xFF); break;
    case 0x0E: r[7] = (uint16_t)d; break;
    case 0x10: r[8] = (uint16_t)(d & ~3u); break;
    case 0x12:
        // A word write overrides a lone even byte that was waiting for its partner.
        fifo_latched = 0;
        dreq0_write(d);
        break;
    case 0x1A: r[13] = (uint16_t)(d & 0x101); break;
    default: break;
    }
}

static inline uint16_t with_byte(uint16_t w, uint32_t a, uint32_t d)
{
    return (a & 1) ? (uint16_t)((w & 0xFF00) | (d & 0xFF)) : (uint16_t)((w & 0x00FF) | (d & 0xFF) << 8);
}

void q32x_reg_write8(uint32_t a, uint32_t d)
{
    const uint32_t o = a & 0x3F;
    d &= 0xFF;
    uint16_t *r = Lumo32x.regs;
    if (o >= 0x20 && o < 0x30) {
        m68k_poll.count = 0;
        comm_store(o & 0x3E, with_byte(r[o >> 1], o, d));
        return;
    }
    if (o >= 0x30) {
        m68k_poll.count = 0;
        // The even byte of this register keeps only its low four bits, so the value has twelve
        // bits.
        if (o == 0x32) {
            pwm_write(o, (r[25] & 0xFF) | (d & 0xF) << 8);
        } else if (o < 0x34) {
            pwm_write(o & 0x3E, with_byte(r[o >> 1], o, d));
        } else if (!(o & 1)) {
            // From 0x34 on, a write happens only with the odd byte, so the two halves arrive as
            // one word. The latch is shared by these registers and not cleared, so an odd byte
            // alone reuses the last even one.
            pwm_latch = (uint16_t)(d << 8);
        } else {
            pwm_write(o & 0x3E, pwm_latch | d);
        }
        return;
    }
    switch (o) {
    case 0x00:
        m68k_poll.count = 0;
        // Of the even byte only bit 7, FM, is taken. The low bits are passed on unchanged, so this
        // can neither start a reset nor shut the 32X down.
        adapter_write((r[0] & 0x7FFF) | (d & 0x80) << 8);
        return;
    case 0x12:
        m68k_poll.count = 0;
        fifo_latch = (uint16_t)(d << 8);
        fifo_latched = 1;
        return;
    case 0x13:
        m68k_poll.count = 0;
        // An odd byte without its even byte is ignored, so half a word never enters the FIFO.
        if (fifo_latched) {
            fifo_latched = 0;
            dreq0_write(fifo_latch | d);
        }
        return;
    case 0x1A:
        m68k_poll.count = 0;
        log_access("mystery w8 %02x %02x\n", o, d);
        r[13] = (uint16_t)((r[13] & 0x00FF) | (d & 1) << 8);
        return;
    case 0x1B:
        m68k_poll.count = 0;
        r[13] = (uint16_t)((r[13] & 0xFF00) | (d & 1));
        return;
    // Even bytes not handled above, such as 0x02 or 0x06, end up dropped: the test below lets
    // through only odd bytes and the range 0x08-0x11.
    default: break;
    }
    // Odd bytes, and both bytes of the DREQ address and length registers, as words.
    if ((o & 1) || (o >= 0x08 && o < 0x12)) q32x_reg_write16(o & 0x3E, with_byte(r[o >> 1], o, d));
}

uint32_t q32x_reg_read16(uint32_t a)
{
    const uint32_t o = a & 0x3E;
    // Interrupt control and DREQ control (FULL) change on the SH-2s' side too.
    if ((o == 0x02 || o == 0x06) && ahead_of_master(64)) sync_now();
    if (o >= 0x20 && o < 0x30) {
        // The SH-2s are brought up if an answer is due or they lag by more than 244 cycles. Reads
        // in between use the value as it stands, which keeps polling loops cheap.
        if (comm_answer_due || ahead_of_master(244)) {
            comm_answer_due = 0;
            sync_now();
        }
        q32x_m68k_poll_detect(o);
        return sh2_poll_read(o, Lumo32x.regs[o >> 1], lumo_m68k_now(), nullptr);
    }
    if (o >= 0x30) return q32x_pwm_read16(o, nullptr, lumo_m68k_now());
    return Lumo32x.regs[o >> 1];
}

// The 0xA1xxxx page -----------------------------------------------------------------------------
static LumoWrite8Handler io_write8 = LumoWrite8_32x_on_io;
// Lumo32xMemSetup points this and io_write8 at the plain, SSF2 or Mega CD handlers, which take the
// writes of this page outside the 32X's own area.
static LumoWrite16Handler io_write16 = LumoWrite16_32x_on_io;

// The 32X system registers before the 32X runs -----------------------------------------------
// ADEN 0 to 1 starts the 32X with RES held at 0, so that ADEN and RES written together
// reset the SH-2s; without its memory the 32X stays off.
static bool mars_start(void)
{
    Lumo32xStartup();
    if (!(LumoIn.hardware & HW_32X)) return false;
    Lumo32x.regs[0] = (uint16_t)((Lumo32x.regs[0] | P32X_ADEN) & ~P32X_RES);
    m68k_poll.count = 0;
    return true;
}

static void mars_adapter_write8(uint32_t d)
{
    if ((d & P32X_ADEN) && !(Lumo32x.regs[0] & P32X_ADEN)) {
        // The byte is written again through the running 32X's path. With d = 3, mars_start has
        // left ADEN at 1 and RES at 0, so adapter_write sees RES rise and resets the SH-2s.
        if (mars_start()) q32x_reg_write8(0xA15101, d);
        return;
    }
    Lumo32x.regs[0] = (uint16_t)((Lumo32x.regs[0] & ~3u) | (d & 3));
}

static void mars_adapter_write16(uint32_t d)
{
    if ((d & P32X_ADEN) && !(Lumo32x.regs[0] & P32X_ADEN)) {
        if (mars_start()) q32x_reg_write16(0xA15100, d);
        return;
    }
    Lumo32x.regs[0] = (uint16_t)((Lumo32x.regs[0] & ~0x8003u) | (d & 0x8003));
}

// Keeps the bits of a byte written to register byte o (0-0x3F).
void q32x_window_write8(uint32_t o, uint32_t d)
{
    // There is no mask, so o must be below 0x40. Bytes without a case, such as those of the FIFO
    // and the PWM, are dropped.
    uint16_t *r = &Lumo32x.regs[o >> 1];
    d &= 0xFF;
    auto low = [r](uint32_t v) { *r = (uint16_t)((*r & 0xFF00) | (v & 0xFF)); };
    auto high = [r](uint32_t v) { *r = (uint16_t)((*r & 0x00FF) | (v & 0xFF) << 8); };
    if (o >= 0x20 && o < 0x30) {
        (o & 1) ? low(d) : high(d);
        return;
    }
    switch (o) {
    case 0x00: *r = (uint16_t)((*r & 0x7FFF) | (d & 0x80) << 8); break;
    case 0x01: mars_adapter_write8(d); break;
    case 0x03: low(d & 3); break;
    case 0x05: low(d & 3); break;
    case 0x07: low(d & 7); break;
    case 0x09: low(d); break;
    case 0x0A: high(d); break;
    case 0x0B: low(d & 0xFE); break;
    case 0x0D: low(d); break;
    case 0x0E: high(d); break;
    case 0x0F: low(d); break;
    case 0x10: high(d); break;
    case 0x11: low(d & 0xFC); break;
    case 0x1A: high(d & 1); break;
    case 0x1B: low(d & 1); break;
    default: break;
    }
}

void q32x_window_write16(uint32_t o, uint32_t d)
{
    uint16_t *r = &Lumo32x.regs[(o >> 1) & 0x1F];
    d &= 0xFFFF;
    // Comm words are simply stored: no SH-2 is synchronised or woken here, unlike in comm_store.
    if (o >= 0x20 && o < 0x30) {
        *r = (uint16_t)d;
        return;
    }
    switch (o & 0x3E) {
    case 0x00: mars_adapter_write16(d); break;
    case 0x02: *r = (uint16_t)(d & 3); break;
    case 0x04: *r = (uint16_t)(d & 3); break;
    case 0x06: *r = (uint16_t)(d & 7); break;
    case 0x08: *r = (uint16_t)(d & 0xFF); break;
    case 0x0A: *r = (uint16_t)(d & 0xFFFE); break;
    case 0x0C: *r = (uint16_t)(d & 0xFF); break;
    case 0x0E: *r = (uint16_t)d; break;
    case 0x10: *r = (uint16_t)(d & 0xFFFC); break;
    case 0x1A: *r = (uint16_t)(d & 0x0101); break;
    default: break;
    }
}

static inline bool sys_reg(uint32_t o) { return o >= 0x5100 && o < 0x5140; }
static inline bool vdp_reg(uint32_t o) { return o >= 0x5180 && o < 0x5190; }
static inline bool pal_area(uint32_t o) { return o >= 0x5200 && o < 0x5400; }
static inline bool mars_area(uint32_t o) { return o >= 0x5000 && o < 0x5400; }
// The Mega CD's gate array at 0xA12000-0xA120FF, with the Mega CD present.
static inline bool gate_array(uint32_t o) { return (LumoIn.hardware & HW_MCD) && (o & 0xFF00) == 0x2000; }

uint32_t LumoRead16_32x_on(uint32_t a)
{
    const uint32_t o = a & 0xFFFE;
    if (sys_reg(o)) return q32x_reg_read16(o);
    if (vdp_reg(o)) return q32x_vdp_read16(o);
    if (pal_area(o)) return Lumo32xMem->pal[(o >> 1) & 0xFF];
    // The rest of 0x5000-0x53FF reads as 0. This test has to come after the three areas inside
    // that range.
    if (mars_area(o)) return 0;
    if (gate_array(o)) return LumoRead16_mcd_io(a);
    return LumoRead16_io(a);
}

uint32_t LumoRead8_32x_on(uint32_t a)
{
    const uint32_t o = a & 0xFFFF;
    if (gate_array(o)) return LumoRead8_mcd_io(a);
    if (!mars_area(o)) return LumoRead8_io(a);
    // A byte read is a full word read with one half kept, so it has the same side effects: it
    // counts towards poll detection and advances the made-up HBLK and FEN bits.
    const uint32_t w = LumoRead16_32x_on(a & ~1u);
    return (a & 1) ? w & 0xFF : w >> 8;
}

void LumoWrite8_32x_on(uint32_t a, uint32_t d)
{
    const uint32_t o = a & 0xFFFF;
    if (sys_reg(o)) q32x_reg_write8(o, d);
    else if (vdp_reg(o)) {
        if (m68k_owns_vdp()) q32x_vdp_write8(o, d, nullptr);
    } else if (pal_area(o)) {
        if (m68k_owns_vdp()) pal_write8(a & 0xFFFFFF, d);
    } else if (!mars_area(o)) io_write8(a, d);
}

void LumoWrite16_32x_on(uint32_t a, uint32_t d)
{
    const uint32_t o = a & 0xFFFE;
    if (sys_reg(o)) q32x_reg_write16(o, d);
    else if (vdp_reg(o)) {
        if (m68k_owns_vdp()) q32x_vdp_write16(o, d, nullptr);
    } else if (pal_area(o)) {
        if (m68k_owns_vdp()) pal_write16(o, d);
    } else if (!mars_area(o)) io_write16(a, d);
}

static void reapply_bank(void)
{
    if (cart_inserted()) bank_switch_rom_68k(Lumo32x.regs[2]);
}

void LumoWrite8_32x_on_io(uint32_t a, uint32_t d)
{
    LumoWrite8_io(a, d);
    // This register may switch the save RAM in or out, and bank_switch_rom_68k chooses between ROM
    // and handlers by that, so the window is mapped again after the write.
    if ((a & 0xFFFF) == 0x30F1) reapply_bank();
}

void LumoWrite16_32x_on_io(uint32_t a, uint32_t d)
{
    LumoWrite16_io(a, d);
    if ((a & 0xFFFF) == 0x30F0) reapply_bank();
}

void LumoWrite8_32x_on_io_ssf2(uint32_t a, uint32_t d)
{
    const uint32_t o = a & 0xFFFF;
    // 0x30F1 is left out on purpose of the range: it isn't an SSF2 bank register and takes the
    // plain way below. The bank window is rebuilt after the bank has changed, not before.
    if (o > 0x30F1 && o <= 0x30FF) {
        carthw_ssf2_write8(a, d);
        reapply_bank();
        return;
    }
    LumoWrite8_32x_on_io(a, d);
}

void LumoWrite16_32x_on_io_ssf2(uint32_t a, uint32_t d)
{
    const uint32_t o = a & 0xFFFF;
    if (o > 0x30F0 && o <= 0x30FE) {
        carthw_ssf2_write16(a, d);
        reapply_bank();
        return;
    }
    LumoWrite16_32x_on_io(a, d);
}

// With the Mega CD: 0xA12000-0xA120FF go to its gate array; the SSF2 registers as above.
void LumoWrite8_32x_on_io_cd(uint32_t a, uint32_t d)
{
    if (gate_array(a & 0xFFFF)) LumoWrite8_mcd_io(a, d);
    else if (carthw_ssf2_active) LumoWrite8_32x_on_io_ssf2(a, d);
    else LumoWrite8_32x_on_io(a, d);
}

void LumoWrite16_32x_on_io_cd(uint32_t a, uint32_t d)
{
    if (gate_array(a & 0xFFFF)) LumoWrite16_mcd_io(a, d);
    else if (carthw_ssf2_active) LumoWrite16_32x_on_io_ssf2(a, d);
    else LumoWrite16_32x_on_io(a, d);
}

// The Z80's bank window ----------------------------------------------------------------------------
void z80_md_bank_write_32x(uint16_t a, uint8_t d)
{
    // The bank register gives the address bits from 15 up. Bank 0x142 is 0xA10000, so a Z80 write
    // to 0xD100 lands on 0xA15100.
    const uint32_t addr = ((uint32_t)Lumo.m.z80_bank << 15) + (a & 0x7FFFu);
    // Tells after_run in the frame loop that the Z80 touched the 32X page, so that it brings the
    // Z80 up to the 68000's time after each run.
    if (addr >= 0xA15000 && addr < 0xA16000) Lumo32x.emu_flags |= P32X_EMU_Z80_WROTE;
    m68k_write8(addr, d);
}

// Map build -------------------------------------------------------------------------------------------
void Lumo32xMemSetup(void)
{
    uint8_t *boot = bytes_of(Lumo32xMem->m68k_rom);
    std::memset(boot, 0, sizeof Lumo32xMem->m68k_rom);
    // The table is in 68000 byte order and the image in host words, hence the flipped index. The
    // ROM is copied from 0x100 on, so its own vectors never replace the built-in ones.
    for (uint32_t i = 0; i < 0x100; i++) boot[i ^ 1] = boot_bytes.b[i];
    if (Lumo.rom && Lumo.rom_size > 0x100) {
        const uint32_t n = Lumo.rom_size < 0x10000 ? Lumo.rom_size : 0x10000;
        std::memcpy(boot + 0x100, reinterpret_cast<const uint8_t *>(Lumo.rom) + 0x100, (n - 0x100) & ~1u);
    }

    Lumo32xSh2MemSetup();

    if (cart_inserted()) {
        // Reads of the first 64 KB come from the private copy, and its write handlers let only the
        // HINT vector through. The cartridge's ROM itself stays unchanged.
        cpu68k_map_read_mem(0x000000, 0x00FFFF, Lumo32xMem->m68k_rom, 0);
        cpu68k_map_set(m68k_write8_map, 0x000000, 0x00FFFF, (uintptr_t)write8_hint, MAP_FLAG_HANDLER);
        cpu68k_map_set(m68k_write16_map, 0x000000, 0x00FFFF, (uintptr_t)write16_hint, MAP_FLAG_HANDLER);
        uint32_t len = rom_pages_size();
        // The fixed window at 0x880000 shows at most the first 512 KB of the ROM; the rest is
        // reached through the bank window.
        if (len > 0x80000) len = 0x80000;
        if (len && Lumo.rom) {
            cpu68k_map_read_mem(0x880000, 0x880000 + len - 1, Lumo.rom, 0);
            cpu68k_map_set(m68k_write8_map, 0x880000, 0x880000 + len - 1, (uintptr_t)write8_cart, MAP_FLAG_HANDLER);
            cpu68k_map_set(m68k_write16_map, 0x880000, 0x880000 + len - 1, (uintptr_t)write16_cart, MAP_FLAG_HANDLER);
        }
        bank_switch_rom_68k(Lumo32x.regs[2]);
        cpu68k_map_set(m68k_write8_map, 0x900000, 0x9FFFFF, (uintptr_t)write8_bank, MAP_FLAG_HANDLER);
        cpu68k_map_set(m68k_write16_map, 0x900000, 0x9FFFFF, (uintptr_t)write16_bank, MAP_FLAG_HANDLER);
    }

    cpu68k_map_all_funcs(0xA10000, 0xA1FFFF, LumoRead8_32x_on, LumoRead16_32x_on, LumoWrite8_32x_on, LumoWrite16_32x_on,
                         0);
    // The Mega CD is tested first because its handlers look at carthw_ssf2_active themselves on
    // each write, so both can be present together.
    if (LumoIn.hardware & HW_MCD) {
        io_write8 = LumoWrite8_32x_on_io_cd;
        io_write16 = LumoWrite16_32x_on_io_cd;
    } else if (carthw_ssf2_active) {
        io_write8 = LumoWrite8_32x_on_io_ssf2;
        io_write16 = LumoWrite16_32x_on_io_ssf2;
    } else {
        io_write8 = LumoWrite8_32x_on_io;
        io_write16 = LumoWrite16_32x_on_io;
    }

    // Maps the buffer not on display, following the FS bit as it stands, so a rebuild of the maps
    // doesn't swap the buffers.
    Lumo32xSwapDRAM((Lumo32x.vdp_regs[5] & P32X_FB_FS) ^ 1);
    sh2_poll_reset(1);
    z80_map_set(z80_write_map, 0x8000, 0xFFFF, (uintptr_t)z80_md_bank_write_32x, 1);
    fifo_latched = 0;
}
