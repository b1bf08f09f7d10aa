// The Master System family machine: power-on and reset with the header's console, region
// and FM-unit choices, the Z80 map and ports, the video chip's registers, and the frame of
// 228 Z80 cycles a line.
#include "sms.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "cpu_glue.h"
#include "cz80.h"
#include "draw.h"
#include "io_chip.h"
#include "lumo.h"
#include "lumo_bytes.h"
#include "memmap.h"
#include "sound.h"

uint32_t bank_mask;

static const uint8_t vdp_reset_regs[8] = {0x36, 0xA0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFB, 0x00};

// Titles that only ran on PAL machines (product word or checksum word).
static const uint32_t region_pal[20] = {
    0x40207067, 0x40207020, 0x40207058, 0x40007105, 0x402F7065, 0x40007109, 0x40009024,
    0x40207047, 0x40002519, 0x40207064, 0x4F205014, 0x40002573, 0x40007080, 0x40007038,
    0x40009015, 0x4FFF8872, 0x4FFFFAC4, 0x4FFF4A89, 0x4FFFE352, 0x4FFFA203,
};
// Game Gear titles whose header claims a Master System region.
static const uint32_t gg_products[11] = {
    0x60002401, 0x6F101018, 0x70709018, 0x70709038, 0x60801068, 0x70408098,
    0x50101037, 0x7F086018, 0x60002415, 0x60801108, 0x4F813028,
};
// Titles that misbehave with the FM unit present.
static const uint32_t no_fm_products[3] = {0x40002070, 0x40017020, 0x4FFFE890};
enum : uint32_t { NO_FM_CHECKSUM = 0x4FFFE890 };

// SC-3000 keyboard: PS/2 set-2 make code -> (column << 4) | row; other codes column 0 row 0.
static const uint8_t kbd_pairs[][2] = {
    {0x11, 0xB5}, {0x12, 0xB6}, {0x13, 0x40}, {0x15, 0x10}, {0x1A, 0x30}, {0x1B, 0x21}, {0x1C, 0x20}, {0x1D, 0x11},
    {0x1E, 0x01}, {0x21, 0x32}, {0x22, 0x31}, {0x23, 0x22}, {0x24, 0x12}, {0x25, 0x03}, {0x26, 0x02}, {0x29, 0x41},
    {0x2A, 0x33}, {0x2B, 0x23}, {0x2C, 0x14}, {0x2D, 0x13}, {0x2E, 0x04}, {0x31, 0x35}, {0x32, 0x34}, {0x33, 0x25},
    {0x34, 0x24}, {0x35, 0x15}, {0x36, 0x05}, {0x3A, 0x36}, {0x3B, 0x26}, {0x3C, 0x16}, {0x3D, 0x06}, {0x3E, 0x80},
    {0x41, 0x50}, {0x42, 0x60}, {0x43, 0x70}, {0x44, 0x71}, {0x45, 0x82}, {0x46, 0x81}, {0x49, 0x51}, {0x4A, 0x52},
    {0x4B, 0x61}, {0x4C, 0x62}, {0x4D, 0x72}, {0x4E, 0x83}, {0x51, 0x53}, {0x52, 0x63}, {0x54, 0x73}, {0x55, 0x84},
    {0x58, 0xA6}, {0x59, 0xB6}, {0x5A, 0x65}, {0x5B, 0x74}, {0x5D, 0x64}, {0x64, 0x42}, {0x66, 0x43}, {0x67, 0x96},
    {0x6A, 0x85}, {0x6B, 0x55}, {0x72, 0x54}, {0x74, 0x56}, {0x75, 0x66}, {0x76, 0x86}, {0x7D, 0x01},
};
static uint8_t kbd_map[128];  // filled from the pairs at power-on
// One byte per column with one bit per row, 1 while pressed. It is rebuilt by each port read that
// selects a keyboard row, so nothing carries over between reads.
static uint8_t kbd_matrix[12];

// Serial printer on PPI port C bit 5.
static int printer_bits = -1;  // bits still to come, -1 with no byte in progress
static uint8_t printer_byte;

static inline SmsState &ms(void) { return Lumo.ms; }
static inline uint8_t &flags(void) { return Lumo.m.version; }
static inline bool is_gg(void) { return (LumoIn.hardware & HW_GG) != 0; }
static inline bool is_sc(void) { return (LumoIn.hardware & HW_SC) != 0; }
static inline bool is_tms_machine(void) { return (LumoIn.hardware & (HW_SG | HW_SC)) != 0; }
static inline bool mode4(void) { return (Lumo.video.reg[0] & SMS_R0_MODE4) != 0; }

// Z80 cycle within the current line.
static inline uint32_t line_cycle(void) { return z80_cycles_now() - Lumo.z80_line_start; }

// The counter of the dot the beam is on. The Z80 may stand a little behind the line's
// start (budget an interrupt check handed on to the next run) or past its end (an
// instruction that overran its run): its place in the line is taken modulo the line.
uint8_t sms_hcounter(void)
{
    int32_t at = (int32_t)line_cycle() % SMS_CYCLES_PER_LINE;
    if (at < 0) at += SMS_CYCLES_PER_LINE;
    // The factor is three quarters in 32.32 fixed point, so h is (at + 2) * 3 / 4, rounded down.
    // Cycle 0 gives h = 1 and a counter of 0xF4; cycle 212 gives h = 160 and 0x93. From cycle 213
    // (h = 161) the second offset applies and the counter jumps to 0xE9, then runs to 0xF3 at
    // cycle 227, just before the next line's 0xF4.
    int64_t p = (int64_t)(at + 2) * (int64_t)0xC0000018u;
    int32_t h = (int32_t)(p >> 32);
    int32_t c = h + 0xF3;
    if (c > 0x193) c = h + 0x148;
    return (uint8_t)c;
}

// Power-on and reset ---------------------------------------------------------------------
static const uint8_t *rom_bytes(void) { return reinterpret_cast<const uint8_t *>(Lumo.rom); }

// Rounds the size up to a power of two and counts its 16 KB banks, less one. 128 KB gives 0x1FFFF
// >> 14 = 7. 96 KB also gives 7, so masked bank numbers 6 and 7 can still lie past the end of such
// an image.
static uint32_t compute_bank_mask(uint32_t size)
{
    if (size <= 1) return 0;
    uint32_t p = 1;
    while (p < size && p < 0x80000000u) p <<= 1;
    return (p - 1) >> 14;
}

static bool in_list(const uint32_t *list, int n, uint32_t v)
{
    for (int i = 0; i < n; i++)
        if (list[i] == v) return true;
    return false;
}

// The header's product, region and checksum words; false without "TMR SEGA".
static bool find_header(uint32_t *product, uint32_t *checksum, int *region)
{
    static const uint32_t at[3] = {0x1FF0, 0x3FF0, 0x7FF0};
    const uint8_t *r = rom_bytes();
    if (!r) return false;
    for (uint32_t o : at) {
        // The size test comes first and asks for all 16 header bytes, so neither the compare nor
        // the reads below leave the image. The first offset that matches wins.
        if (Lumo.rom_size <= o + 0xF || std::memcmp(r + o, "TMR SEGA", 8) != 0) continue;
        // The checksum word borrows the product's top four bits and fills the middle with 0xFFF,
        // so both kinds of word fit in one list: checksum bytes 0x72, 0x88 with a product of
        // 0x4....... make 0x4FFF8872.
        const uint8_t *h = r + o;
        *product = get32(h + 12);
        *region = h[15] >> 4;
        *checksum = (uint32_t)(h[10] | h[11] << 8) | 0x0FFF0000u | (*product & 0xF0000000u);
        return true;
    }
    return false;
}

void LumoPowerMS(void)
{
    // The clears come before everything else: the jump bytes written below live in LumoMem and
    // would be lost, and clearing Lumo.m also drops the machine flags and the PAL setting.
    std::memset(&LumoMem, 0, sizeof LumoMem);
    std::memset(&Lumo.video, 0, sizeof Lumo.video);
    std::memset(&Lumo.m, 0, sizeof Lumo.m);
    bank_mask = compute_bank_mask(Lumo.rom_size);
    // JP 0 after the Z80 RAM. The Z80 here wraps its PC at 0xFFFF through the fetch pages,
    // so code running off the top reaches 0x0000 without reading these bytes.
    LumoMem.ioports[0] = 0xC3;
    LumoMem.ioports[1] = 0;
    LumoMem.ioports[2] = 0;
    // A mapper option outside the table becomes 0, which is Auto. Reset applies the same rule
    // again.
    ms().mapper_kind = LumoIn.sms_mapper < SMS_MAPPER_COUNT ? (uint8_t)LumoIn.sms_mapper : 0;
    printer_bits = -1;
    for (const auto &p : kbd_pairs) kbd_map[p[0]] = p[1];
    LumoDrawFollowFormatSMS();
    LumoReset();
}

// The order matters. The host's option and then the header settle the console and region bits, and
// the later steps read them: the I/O control value, the memory map and the RAM fill all come after
// that choice.
void LumoResetMS(void)
{
    static const uint16_t console_flags[5] = {0, HW_GG, 0, HW_SG, HW_SC};
    // Option 0 keeps the console bits as they came and lets the header adjust them. Options 1, 3
    // and 4 pick Game Gear, SG-1000 and SC-3000; option 2 clears all three bits and sets none.
    if (LumoIn.sms_hardware != 0) {
        LumoIn.hardware &= (uint16_t) ~(HW_GG | HW_SG | HW_SC);
        if (LumoIn.sms_hardware < 5) LumoIn.hardware |= console_flags[LumoIn.sms_hardware];
    }
    SmsState &s = ms();
    s.mapper_kind = LumoIn.sms_mapper < SMS_MAPPER_COUNT ? (uint8_t)LumoIn.sms_mapper : 0;
    s.detect_count = 0;

    uint8_t &f = flags();
    f &= (uint8_t) ~(MS_FLAG_JAPAN | MS_FLAG_FM);
    // Override 0 (automatic) also starts as Japanese. The header may undo that below, so an image
    // without a header stays Japanese.
    if (LumoIn.region_override <= 2) f |= MS_FLAG_JAPAN;
    if (LumoIn.option_word & OPT_SMS_FM) f |= MS_FLAG_FM;

    uint32_t product = 0, checksum = 0;
    int region = 0;
    if (find_header(&product, &checksum, &region)) {
        if (LumoIn.region_override == 0) {
            f &= (uint8_t)~MS_FLAG_JAPAN;
            if (region == 3 || region == 5) f |= MS_FLAG_JAPAN;
            // The list is consulted only with an automatic region. It can switch PAL on but never
            // switches it off.
            if (in_list(region_pal, 20, product) || in_list(region_pal, 20, checksum)) Lumo.m.pal = 1;
        }
        if (LumoIn.sms_hardware == 0 && in_list(gg_products, 11, product)) {
            if (region < 5) LumoIn.hardware |= HW_GG;
            else LumoIn.hardware &= (uint16_t)~HW_GG;
        }
        if (in_list(no_fm_products, 3, product) || checksum == NO_FM_CHECKSUM) f &= (uint8_t)~MS_FLAG_FM;
    }

    // Again, now that the console is known: the stack by machine.
    z80_reset();
    LsndRerate(0);
    lumo_ym2612_timers_reset();

    s.fm_control = 0xFF;
    // In 0xF5 bits 1 and 3 are clear and bits 5 and 7 are set. port_b then takes its top two bits
    // from those set bits, the same levels as 0xFF gives.
    s.io_control = is_tms_machine() ? 0xF5 : 0xFF;
    LumoMemSetupMS();

    // The registers are stored directly, not through vdp_reg_write, so this loop neither moves the
    // interrupt line nor latches sprite mode or scroll.
    for (int i = 0; i < 8; i++) Lumo.video.reg[i] = vdp_reset_regs[i];
    Lumo.video.reg[8] = Lumo.video.reg[9] = 0;
    // Register 0 starts with line interrupts enabled, but a reload of 255 outlasts the at most 241
    // lines counted in a frame. No line interrupt comes until the game lowers this value.
    Lumo.video.reg[10] = 0xFF;
    Lumo.m.palette_dirty = 1;

    const bool japanese = (f & MS_FLAG_JAPAN) && !is_gg();
    std::memset(LumoMem.zram, japanese ? 0xF0 : 0, sizeof LumoMem.zram);
}

void LumoPrepareMS(void)
{
    flags() &= (uint8_t)~MS_FLAG_PHASER;
    if (port_type[0] == PORT_MENACER || port_type[1] == PORT_MENACER) flags() |= MS_FLAG_PHASER;
}

void LumoCloseTape(void) {}

// Memory map --------------------------------------------------------------------------------
static uint8_t unmapped_read(uint16_t) { return 0xFF; }

void LumoMemSetupMS(void)
{
    z80_map_set(z80_write_map, 0x0000, 0xBFFF, (uintptr_t)xwrite, 1);
    z80_map_set(z80_write_map, 0xC000, 0xDFFF, (uintptr_t)LumoMem.zram, 0);
    z80_map_set(z80_write_map, 0xE000, 0xFBFF, (uintptr_t)LumoMem.zram, 0);
    // Writes to the top 1 KB go to the mapper handler while reads of the same addresses come
    // straight from RAM. The handler therefore has to store a byte itself if it is to be read
    // back.
    z80_map_set(z80_write_map, 0xFC00, 0xFFFF, (uintptr_t)xwrite, 1);
    if (Lumo.rom) z80_map_set(z80_read_map, 0x0000, 0xBFFF, (uintptr_t)Lumo.rom, 0);
    else z80_map_set(z80_read_map, 0x0000, 0xBFFF, (uintptr_t)unmapped_read, 1);
    z80_map_set(z80_read_map, 0xC000, 0xDFFF, (uintptr_t)LumoMem.zram, 0);
    z80_map_set(z80_read_map, 0xE000, 0xFFFF, (uintptr_t)LumoMem.zram, 0);
    Cz80_Set_INPort(&CZ80, z80_sms_in);
    Cz80_Set_OUTPort(&CZ80, z80_sms_out);
    // The mapper runs last, so that anything it maps is not overwritten by the defaults above.
    sms_mapper_setup();
}

// Video chip --------------------------------------------------------------------------------
static void set_irq_line(bool on) { Cz80_Set_IRQ(&CZ80, 0, on ? 1 : 0); }

void vdp_reg_write(uint8_t reg, uint8_t value)
{
    LumoVideo &v = Lumo.video;
    reg &= 0x0F;
    v.reg[reg] = value;
    // Changing an enable bit acts at once on an interrupt already pending: setting it raises the
    // Z80's line, clearing it lowers the line.
    if (reg == 0) set_irq_line((value & SMS_R0_LINE_IRQ) && (v.pending_ints & SMS_PEND_LINE));
    else if (reg == 1) set_irq_line((value & SMS_R1_FRAME_IRQ) && (v.pending_ints & SMS_PEND_FRAME));
    // Later in the line the register still changes, but the latched sprite mode stays as it was.
    // Register 8 has the same rule with its own limit of cycle 226.
    if (reg <= 1 && line_cycle() <= 214) ms().vdp_sprmode = sms_sprite_mode(v.reg);
    if (reg == 8 && line_cycle() <= 226) ms().vdp_hscroll = value;
}

static uint8_t *vram_bytes(void) { return reinterpret_cast<uint8_t *>(LumoMem.vram); }

static void cram_write(uint8_t value)
{
    LumoVideo &v = Lumo.video;
    uint32_t entry;
    uint16_t colour;
    if (is_gg()) {
        // A Game Gear colour takes two bytes. The even one is only held; the odd one completes the
        // entry, so 0x21 followed by 0x03 at address 5 stores 0x321 in entry 2.
        if (!(v.addr & 1)) {
            ms().read_ahead = value;
            return;
        }
        entry = (v.addr & 0x3F) >> 1;
        colour = (uint16_t)(((value & 0x0F) << 8) | ms().read_ahead);
    } else {
        entry = v.addr & 0x1F;
        // Each two-bit level is spread to four bits by multiplying by 5, so 0 to 3 become 0, 5, 10
        // and 15. The value 0x1B becomes 0x5AF.
        colour = (uint16_t)(((value & 3) * 5) | ((value >> 2 & 3) * 5) << 4 | ((value >> 4 & 3) * 5) << 8);
    }
    if (LumoMem.cram[entry] != colour) {
        LumoMem.cram[entry] = LumoMem.cram[entry + 32] = colour;
        Lumo.m.palette_dirty = 1;
    }
}

static void data_write(uint8_t value)
{
    LumoVideo &v = Lumo.video;
    if (v.type == 3) cram_write(value);
    else vram_bytes()[v.addr & 0x3FFF] = value;
    // This must follow cram_write: an odd Game Gear write combines with the even byte still held
    // here, and storing the new value sooner would replace that byte.
    ms().read_ahead = value;  // also the Game Gear's palette latch
    v.addr = (uint16_t)((v.addr + 1) & 0x3FFF);
    v.pending = 0;
}

static void control_write(uint8_t value)
{
    LumoVideo &v = Lumo.video;
    if (!v.pending) {
        // The first byte changes the low half of the address at once, and the upper six bits stay
        // until the second byte arrives.
        v.addr = (uint16_t)((v.addr & 0x3F00) | value);
        v.pending = 1;
        return;
    }
    v.pending = 0;
    v.type = (uint8_t)(value >> 6);
    const uint8_t first = (uint8_t)v.addr;
    // For a register write the first byte is the value and the second names the register: 0xE0
    // then 0x81 puts 0xE0 in register 1. An unchanged value is skipped, so repeating it disturbs
    // neither the interrupt line nor the latches.
    if (v.type == 2 && v.reg[value & 0x0F] != first) vdp_reg_write(value & 0x0F, first);
    v.addr = (uint16_t)(((value & 0x3F) << 8) | first);
    // Type 0 sets up reading. Since data_read returns the buffered byte, the buffer is filled now:
    // after address 0x1000 is set, it holds that byte and the address is already 0x1001.
    if (v.type == 0) {
        ms().read_ahead = vram_bytes()[v.addr];
        v.addr = (uint16_t)((v.addr + 1) & 0x3FFF);
    }
}

static uint8_t data_read(void)
{
    LumoVideo &v = Lumo.video;
    const uint8_t d = ms().read_ahead;
    ms().read_ahead = vram_bytes()[v.addr & 0x3FFF];
    v.addr = (uint16_t)((v.addr + 1) & 0x3FFF);
    v.pending = 0;
    return d;
}

static uint8_t status_read(void)
{
    LumoVideo &v = Lumo.video;
    // The shift moves the frame bit to bit 7, and the cast drops the line bit: pending 0x03 gives
    // 0x180, which is cut to 0x80. A game sees a pending line interrupt as bit 7 clear.
    uint8_t d = (uint8_t)((v.pending_ints << 7) | (v.status & 0xFF));
    if (mode4()) d |= 0x1F;
    // Reading acknowledges everything: both pending bits, the sprite flags, a half-finished
    // control write and the Z80's interrupt line.
    v.pending_ints = 0;
    v.status = 0;
    v.pending = 0;
    set_irq_line(false);
    return d;
}

// Pads, phaser, keyboard ------------------------------------------------------------------
static bool keyboard_row_selected(void) { return is_sc() && (ms().ppi_c & 7) != 7; }

static void scan_keyboard(void)
{
    std::memset(kbd_matrix, 0, sizeof kbd_matrix);
    // The host passes up to two held keys, one in each byte, with 0 for none. Code 0x1C maps to
    // 0x20, which sets row bit 0 of column 2.
    for (int k : {LumoIn.keyboard & 0xFF, LumoIn.keyboard >> 8}) {
        if (!k) continue;
        const uint8_t e = kbd_map[k & 0x7F];
        kbd_matrix[e >> 4 < 12 ? e >> 4 : 0] = (uint8_t)(1u << (e & 7));
    }
}

// Columns from..from+n-1 of the selected row, 0 where pressed.
static uint8_t keyboard_columns(int from, int n)
{
    const uint8_t row = (uint8_t)(1u << (ms().ppi_c & 7));
    uint8_t d = 0;
    for (int c = 0; c < n; c++)
        if (!(kbd_matrix[from + c] & row)) d |= (uint8_t)(1u << c);
    return d;
}

static bool phaser_sees_light(void)
{
    const int32_t x = LumoIn.pointer_x + LumoIn.gun_offset_x;
    const int32_t y = LumoIn.pointer_y + LumoIn.gun_offset_y;
    // These factors are 6/7 and 4/5 in 32-bit fixed point. They scale the pointer to the 256 by
    // 192 picture: (320, 224) becomes (256, 192).
    const int32_t ys = (int32_t)(((int64_t)y * (int64_t)0xDB6DB780u) >> 32);
    const int32_t xs = (int32_t)(((int64_t)x * (int64_t)0xCCCCCD00u) >> 32);
    const int32_t dy = (int32_t)Lumo.m.scanline - ys;
    // The horizontal counter advances once per two dots, hence the doubling. Light is seen within
    // 3 lines and 39 dots of the aim.
    const int32_t dx = 2 * sms_hcounter() - xs;
    if (dy < -3 || dy > 3 || dx < -39 || dx > 39) return false;
    // The latch takes the aimed position, not the beam's, so the wide window does not blur the
    // result: dot 128 gives 0x40 + 0x18 = 0x58.
    ms().hcount_latch = (uint8_t)((xs >> 1) + 0x18);
    return true;
}

static uint8_t port_a(void)
{
    if (keyboard_row_selected()) {
        scan_keyboard();
        return keyboard_columns(0, 8);
    }
    const uint16_t p1 = LumoIn.latched_pads[0], p2 = LumoIn.latched_pads[1];
    // Pressed buttons read as 0. Pad 2's first two bits fill bits 6 and 7 and the rest are left to
    // port_b; with only pad 2's bit 0 held the result is 0xBF.
    uint8_t d = (uint8_t) ~((p1 & 0x3F) | (p2 << 6));
    // With control bit 0 clear this pin is an output, so bit 5 returns the level the game drives
    // through control bit 4 instead of the button.
    if (!(ms().io_control & 0x01)) d = (uint8_t)((d & ~0x20) | ((ms().io_control & 0x10) << 1));
    return d;
}

static uint8_t port_b(void)
{
    const uint8_t io = ms().io_control;
    uint8_t d;
    if (keyboard_row_selected()) {
        scan_keyboard();
        d = (uint8_t)(keyboard_columns(8, 4) | 0x10);
    } else {
        const uint16_t p2 = LumoIn.latched_pads[1];
        d = (uint8_t)((~(p2 >> 2) & 0x0F) | 0x30);
        if (!(io & 0x04)) d = (uint8_t)((d & ~0x08) | ((io & 0x40) >> 3));
        // Bits 6 and 7 read 1 while their pins are inputs and the driven level while they are
        // outputs. The phaser replaces both below, 0 meaning light.
        d |= (uint8_t)(((io & 0x02) ? 1 : (io >> 5) & 1) << 6);
        d |= (uint8_t)(((io & 0x08) ? 1 : (io >> 7) & 1) << 7);
        if (flags() & MS_FLAG_PHASER) {
            d &= 0x3F;
            if (!phaser_sees_light()) d |= 0xC0;
        }
    }
    if (is_sc()) d &= 0x7F;  // cassette input
    return d;
}

// Ports --------------------------------------------------------------------------------
uint8_t z80_sms_in(uint16_t port)
{
    port &= 0xFF;
    if (port >= 0xF0) {
        if (port == 0xF2 && (flags() & MS_FLAG_FM)) return (uint8_t)(ms().fm_control | 0xF8);
        return 0xFF;
    }
    // Only address bits 7, 6 and 0 are decoded, so each port has many mirrors: 0x7E reads the
    // vertical counter, 0xBF the status and 0xDC the first pad port. Ports 0xF0 and up were taken
    // above and never reach the pads.
    switch (port & 0xC1) {
    case 0x00:
    case 0x01:
        if (is_gg() && port < 8) {
            const uint8_t *g = ms().gg_regs;
            switch (port) {
            case 0:
                return (uint8_t)(((LumoIn.latched_pads[0] & 0x80) ? 0 : 0x80) | ((flags() & MS_FLAG_JAPAN) ? 0 : 0x40));
            case 1: return (uint8_t)((g[2] & 0x7F) | g[1]);
            case 5: return (uint8_t)(g[5] & 0xF8);
            default: return g[port];
            }
        }
        return 0xFF;
    case 0x40: return (uint8_t)Lumo.video.v_counter;
    case 0x41: return ms().hcount_latch;
    case 0x80: return data_read();
    case 0x81: return status_read();
    case 0xC0: return port_a();
    default: return port_b();
    }
}

// A bit set or reset of PPI port C reaching the printer: bit 5 carries the data, least
// significant bit first and inverted, after a start bit of 1; bit 6 at 0 abandons a byte.
static void printer_write(int bit, int level)
{
    if (bit == 6 && !level) {
        printer_bits = -1;
        return;
    }
    if (bit != 5) return;
    if (printer_bits < 0) {
        if (level) {
            printer_bits = 8;
            printer_byte = 0;
        }
        return;
    }
    // Bits enter at the top and move down, so the first one received ends as bit 0. The letter A
    // (0x41) arrives as levels 0, 1, 1, 1, 1, 1, 0, 1.
    printer_byte = (uint8_t)((printer_byte >> 1) | (level ? 0 : 0x80));
    if (--printer_bits == 0) {
        std::fputc(printer_byte, stdout);
        if (printer_byte == 13) std::fputc('\n', stdout);
        std::fflush(stdout);
        printer_bits = -1;
    }
}

void z80_sms_out(uint16_t port, uint8_t value)
{
    port &= 0xFF;
    SmsState &s = ms();
    if (port >= 0xF0) {
        if (!(flags() & MS_FLAG_FM)) return;
        if (port == 0xF0) flags() |= MS_FLAG_FM_USED;  // the FM unit makes no sound here
        else if (port == 0xF2) s.fm_control = value & 1;
        return;
    }
    switch (port & 0xC1) {
    case 0x00:
        if (is_gg() && port < 8) {
            s.gg_regs[port] = value;
            if (port == 6) ono_sn.panning = value;
        }
        return;
    case 0x01:
        if (is_gg() && port < 8) {
            s.gg_regs[port] = value;
            return;
        }
        // The horizontal counter is latched when control bit 5 or 7 goes from 0 to 1, as from 0x55
        // to 0xF5. The test needs the old value, so it comes before the store.
        if ((value & ~s.io_control) & 0xA0) s.hcount_latch = sms_hcounter();
        s.io_control = value;
        return;
    case 0x40:
    case 0x41: lumo_psg_write(z80_cycles_now(), value); return;
    case 0x80: data_write(value); return;
    case 0x81: control_write(value); return;
    case 0xC0:
        if (is_sc() && (port & 2)) s.ppi_c = value;
        return;
    default:
        // With bit 7 clear the byte changes one bit of port C: bits 1 to 3 give its number and bit
        // 0 its level. 0x0B sets bit 5, which is the printer's data line.
        if (is_sc() && (port & 2) && !(value & 0x80)) {
            const int n = (value >> 1) & 7;
            const uint8_t bit = (uint8_t)(1u << n);
            s.ppi_c = (uint8_t)((value & 1) ? (s.ppi_c | bit) : (s.ppi_c & ~bit));
            printer_write(n, value & 1);
        }
        return;
    }
}

// Frame ---------------------------------------------------------------------------------
static void run_to(uint32_t target)
{
    Lumo.z80_target = target;
    const int32_t diff = (int32_t)(target - Lumo.z80_cycles);
    // The Z80 finishes its last instruction, so it may pass the target. The excess is taken off
    // the next run: stopping at 231 for a target of 228 leaves 9 cycles to reach 240. A target
    // already passed runs nothing.
    if (diff > 0) Lumo.z80_cycles += (uint32_t)Cz80_Exec(&CZ80, diff);
}

// The pending bit is set before the Z80 runs on briefly, and the interrupt line rises after that.
// The caller reads the enable bit before this run.
static void raise_irq(uint8_t bit, bool enabled)
{
    Lumo.video.pending_ints |= bit;
    run_to(Lumo.z80_cycles + 1);
    if (enabled) set_irq_line(true);
}

static int active_lines(void)
{
    const uint8_t *r = Lumo.video.reg;
    // The taller picture needs both bits of SMS_R0_TALL. 240 is tested first and so wins when M1
    // and M3 are both set.
    if ((r[0] & SMS_R0_TALL) == SMS_R0_TALL && (r[1] & SMS_R1_M3)) return 240;
    if ((r[0] & SMS_R0_TALL) == SMS_R0_TALL && (r[1] & SMS_R1_M1)) return 224;
    return 192;
}

static uint16_t vcounter_of(int n, int lines, bool pal)
{
    static const int jump[2][3] = {{0xDA, 0xEA, 0x7FFF}, {0xF2, 0x102, 266}};
    const int m = lines == 192 ? 0 : lines == 224 ? 1 : 2;
    if (n > jump[pal][m]) return (uint16_t)((n - (pal ? 57 : 6)) & 0xFF);
    return (uint16_t)(n & 0xFF);
}

void LumoFrameMS(void)
{
    LumoVideo &v = Lumo.video;
    SmsState &s = ms();
    LsndStartFrame();
    for (int i = 0; i < 4; i++) LumoIn.latched_pads[i] = LumoIn.pads[i];
    LumoPortUpdate();

    const uint8_t start = (uint8_t)((LumoIn.pads[0] >> 7) & 1);
    // The pause button is a non-maskable interrupt on the plain Master System only. Comparing with
    // the last frame's state sends one per press, however long it is held.
    if ((LumoIn.hardware & 0xF0) == HW_SMS && start && !s.pause_latch) Cz80_Set_IRQ(&CZ80, CZ80_NMI_LINE, 1);
    s.pause_latch = start;

    const int lines = active_lines();
    const int total = Lumo.m.pal ? 313 : 262;
    LumoFrameStartSMS();
    int line_counter = v.reg[10];

    Lumo.z80_cycles = Lumo.z80_target = 0;
    for (int n = 0; n < total; n++) {
        const uint32_t line_start = (uint32_t)n * SMS_CYCLES_PER_LINE;
        Lumo.z80_line_start = line_start;
        Lumo.m.scanline = (uint16_t)n;
        v.v_counter = vcounter_of(n, lines, Lumo.m.pal != 0);

        if (n < lines) LumoParseSATSMS(n - 1);
        else if (n >= total - 31) LumoParseSATSMS(n - total - 1);

        v.status |= s.sprite_status;
        s.sprite_status = 0;
        // A line interrupt stays pending for at most the rest of its line, while the frame bit
        // lasts until the status is read.
        v.pending_ints &= (uint8_t)~SMS_PEND_LINE;

        if (n <= lines) {
            if (line_counter == 0) {
                line_counter = v.reg[10];
                raise_irq(SMS_PEND_LINE, (v.reg[0] & SMS_R0_LINE_IRQ) != 0);
            } else {
                line_counter--;
            }
        }
        if (n == lines + 1) raise_irq(SMS_PEND_FRAME, (v.reg[1] & SMS_R1_FRAME_IRQ) != 0);

        run_to(line_start + 12);
        // The line is drawn after the Z80's first 12 cycles, so register writes made by then can
        // affect it. Skipping a frame leaves out the drawing, but sprite parsing and the Z80 still
        // run.
        if (n < lines && !LumoIn.skip_frame) LumoLineSMS(n);
        run_to(line_start + SMS_CYCLES_PER_LINE);
    }
    Lumo.z80_cycles = Lumo.z80_target = Lumo.z80_line_start = 0;
    LsndGetSamplesMS();
}

// Redraws from the present memory and registers without running the Z80, sound or interrupts.
// Sprites are parsed before each line in the same order as in a full frame.
void LumoFrameDrawOnlyMS(void)
{
    const int lines = active_lines();
    LumoFrameStartSMS();
    for (int n = 0; n < lines; n++) {
        LumoParseSATSMS(n - 1);
        LumoLineSMS(n);
    }
}

// State --------------------------------------------------------------------------------
int sms_state_chunks(int ids[10])
{
    static const int tail[8] = {10, 9, 4, 3, 5, 7, 58, 8};
    int n = 0;
    ids[n++] = SMS_STATE_CHUNK;
    if (flags() & MS_FLAG_FM_USED) ids[n++] = SMS_FM_CHUNK;
    // With the FM chunk present the list has 1 + 1 + 8 entries and fills the caller's array of 10
    // exactly.
    for (int i = 0; i < 8; i++) ids[n++] = tail[i];
    return n;
}

int sms_state_chunk_load(const uint8_t *data, uint32_t len)
{
    if (len != sizeof(SmsState))
        log_event("unexpected len %i, wanted %i (%s)\n", (int)len, (int)sizeof(SmsState), "sizeof(Lumo.ms)");
    if (len > sizeof(SmsState)) {
        log_event("load_state @ %x: failed.\n", SMS_STATE_CHUNK);
        return 0;
    }
    if (len) std::memcpy(&Lumo.ms, data, len);
    // The loaded bytes replace the whole kind field unchecked, so the limit that power-on and
    // reset place on the host's option is applied here too.
    if (Lumo.ms.mapper_kind >= SMS_MAPPER_COUNT) {
        log_event("unknown mapper %i in state, taken as auto\n", (int)Lumo.ms.mapper_kind);
        Lumo.ms.mapper_kind = SMS_MAPPER_AUTO;
    }
    return 1;
}

void sms_fm_chunk_load(void) { flags() |= MS_FLAG_FM_USED; }

// Stores the entry points and touches no machine state, so power-on must still run before the
// first frame.
void LumoBindMS(void)
{
    LumoMSHooks &h = LumoSystems.ms;
    h.power = LumoPowerMS;
    h.reset = LumoResetMS;
    h.prepare = LumoPrepareMS;
    h.frame = LumoFrameMS;
    h.mem_setup = LumoMemSetupMS;
    h.close_tape = LumoCloseTape;
    h.update_palette = LumoDoHighPal555SMS;
    h.set_out_format = LumoDrawSetOutputSMS;
    h.state_chunks = sms_state_chunks;
    h.state_chunk_load = sms_state_chunk_load;
    h.fm_chunk_load = sms_fm_chunk_load;
    h.loaded = LumoStateLoadedMS;
}
