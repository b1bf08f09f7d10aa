// Master System cartridge mappers: the kinds' registers and banking, detection from the
// game's first writes, the cartridge RAMs, and the mapping rebuilt after a state load.
//
// Every bank number is masked to the ROM's size rounded up to a power of two; the cartridge
// block is at least that large, so no window reads outside it.
#include <cstring>
#include <initializer_list>

#include "cz80.h"
#include "lumo.h"
#include "memmap.h"
#include "sms.h"

// Indexed by mapper_kind, so the order must match the SMS_MAPPER constants. Entry 0 stands for a
// kind not yet detected and is null; detect logs a name only after a kind is chosen.
const char *const mappers[SMS_MAPPER_COUNT] = {
    nullptr,       "Sega",          "Codemasters",   "Korea",         "Korea MSX", "Korea X-in-1",
    "Korea 4-Pak", "Korea Janggun", "Korea Nemesis", "Taiwan 8K RAM", "Korea XOR", "Sega 32K RAM",
};

static const uint8_t flipper[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

// While the mapping is rebuilt from saved registers every write remaps.
static bool replaying;

// Returns a reference into the saved context, so assigning to it is what switches the mapper.
static inline uint8_t &kind(void) { return Lumo.ms.mapper_kind; }
static inline uint8_t *regs(void) { return Lumo.ms.bank_regs; }
static inline const uint8_t *rom(void) { return reinterpret_cast<const uint8_t *>(Lumo.rom); }
static inline uint8_t *vram_bytes(void) { return reinterpret_cast<uint8_t *>(LumoMem.vram); }
// Twice as many 8 KB banks as 16 KB ones: a bank_mask of 7 gives 15.
static inline uint32_t mask8k(void) { return bank_mask * 2 + 1; }

// The 8 KB cartridge RAMs and the 32 KB RAM sit in the VRAM array's upper half.
static inline uint8_t *cart_ram(void) { return vram_bytes() + 0x8000; }

// Changes the read map only, so writes to the window keep going where they went before. Without a
// ROM the old mapping stays.
static void map_rom(uint32_t start, uint32_t end, uint32_t offset)
{
    if (!rom()) return;
    z80_map_set(z80_read_map, start, end, (uintptr_t)(rom() + offset), 0);
}

// With a bank_mask of 7, bank 9 wraps to bank 1 and maps offset 0x4000.
static void map_rom16(uint32_t slot, uint32_t bank)
{
    map_rom(slot << 14, (slot << 14) + 0x3FFF, (bank & bank_mask) << 14);
}
static void map_rom8(uint32_t start, uint32_t bank) { map_rom(start, start + 0x1FFF, (bank & mask8k()) << 13); }

// Maps both directions straight to memory, so later writes in this range no longer pass through
// xwrite.
static void map_ram(uint32_t start, uint32_t end, uint8_t *host)
{
    z80_map_set(z80_write_map, start, end, (uintptr_t)host, 0);
    z80_map_set(z80_read_map, start, end, (uintptr_t)host, 0);
}

// Selects kind k when detection is running; false when another kind is in force.
static bool claim(uint8_t k, bool condition)
{
    // detect offers one write to several mappers in turn; once one has claimed it, the others get
    // false here and leave the banking alone.
    if (kind() == k) return true;
    if (kind() != SMS_MAPPER_AUTO || !condition) return false;
    kind() = k;
    return true;
}

static bool code_in_ram(void) { return Cz80_Get_Reg(&CZ80, CZ80_PC) >= 0xC000; }

// Sega ---------------------------------------------------------------------------------------
static void write_sram_sega(uint16_t a, uint8_t d)
{
    if (!Lumo.sram.data) return;
    uint8_t *p = Lumo.sram.data + ((regs()[12] & 4) ? 0x4000 : 0) + (a & 0x3FFF);
    // Marks the save RAM as changed only when a byte really differs, so rewriting the same data
    // does not count as a change.
    if (*p != d) Lumo.sram.changed = 1;
    *p = d;
}

// Control bit 3 puts the cartridge RAM over slot 2 and bit 2 picks its 16 KB half. Register 15
// keeps the ROM bank meanwhile, so clearing bit 3 brings that bank back.
static void sega_slot2(void)
{
    const uint8_t ctl = regs()[12];
    if ((ctl & 8) && Lumo.sram.data) {
        z80_map_set(z80_read_map, 0x8000, 0xBFFF, (uintptr_t)(Lumo.sram.data + ((ctl & 4) ? 0x4000 : 0)), 0);
        z80_map_set(z80_write_map, 0x8000, 0xBFFF, (uintptr_t)write_sram_sega, 1);
    } else {
        map_rom16(2, regs()[15]);
        z80_map_set(z80_write_map, 0x8000, 0xBFFF, (uintptr_t)xwrite, 1);
    }
}

static void write_bank_sega(uint16_t a, uint8_t d)
{
    // During detection a zero is not taken as a sign of this mapper. The register index is the
    // address's low nibble, so 0xFFFC to 0xFFFF use entries 12 to 15.
    if (a < 0xFFF8 || !claim(SMS_MAPPER_SEGA, d != 0)) return;
    uint8_t &r = regs()[a & 0x0F];
    // Repeated values skip the remapping, except in a replay, where the register already holds the
    // value but the map does not reflect it yet.
    if (r == d && !replaying) return;
    r = d;
    switch (a) {
    case 0xFFFC:
        if (d & 0x73) log_event("%02x written to control reg!\n", d);
        sega_slot2();
        break;
    // The first 1 KB is left out and keeps its mapping: bank 2 maps offset 0x8400 at address
    // 0x0400.
    case 0xFFFD: map_rom(0x0400, 0x3FFF, ((d & bank_mask) << 14) + 0x400); break;
    case 0xFFFE: map_rom16(1, d); break;
    case 0xFFFF: sega_slot2(); break;
    default: break;
    }
}

// Codemasters ------------------------------------------------------------------------------
static void write_bank_codem(uint16_t a, uint8_t d)
{
    if ((a & 0x3FFF) != 0 || a > 0x8000) return;
    const uint32_t slot = a >> 14;
    // A bank equal to its slot number is the plain linear layout and proves nothing, so it does
    // not claim the mapper.
    if (!claim(SMS_MAPPER_CODEM, d != slot)) return;
    if (regs()[slot] == d && !replaying) return;
    regs()[slot] = d;
    map_rom16(slot, d);
    // Must follow map_rom16, because a write to slot 2 has just mapped ROM over 0xA000. Bit 7 of
    // register 1 puts the RAM there; otherwise the upper half of slot 2's bank returns.
    if (regs()[1] & 0x80) {
        map_ram(0xA000, 0xBFFF, cart_ram());
    } else {
        map_rom(0xA000, 0xBFFF, ((regs()[2] & bank_mask) << 14) + 0x2000);
        z80_map_set(z80_write_map, 0xA000, 0xBFFF, (uintptr_t)xwrite, 1);
    }
}

// Korea 4-Pak ------------------------------------------------------------------------------
static void write_bank_n16k(uint16_t a, uint8_t d)
{
    int slot;
    switch (a) {
    case 0x3FFE: slot = 0; break;
    case 0x7FFF: slot = 1; break;
    case 0xBFFF: slot = 2; break;
    default: return;
    }
    // Claimed only while the program runs from RAM, since the same addresses could be ordinary
    // writes in other games.
    if (!claim(SMS_MAPPER_4PAK, code_in_ram())) return;
    regs()[slot] = d;
    // Slot 2 adds register 0's outer bank; the sum wraps within the ROM.
    map_rom16((uint32_t)slot, slot == 2 ? (uint32_t)(regs()[0] & 0x30) + (d & bank_mask) : d);
}

// Korea XOR ---------------------------------------------------------------------------------
static void write_bank_xor(uint16_t a, uint8_t d)
{
    if ((a & 0xFF00) != 0x2000 || !claim(SMS_MAPPER_XOR, true)) return;
    regs()[0] = d;
    // The banks are mirrored within the ROM like the other kinds' banks.
    map_rom8(0x4000, d ^ 0x1Fu);
    map_rom8(0x6000, d ^ 0x1Eu);
    map_rom8(0x8000, d ^ 0x1Du);
    map_rom8(0xA000, d ^ 0x1Cu);
}

// Taiwan 8K RAM and Sega 32K RAM ------------------------------------------------------------
static void write_bank_x8k(uint16_t a, uint8_t d)
{
    const uint32_t page = a & 0xE000;
    if ((page != 0x2000 && page != 0x8000) || (a & 0x0F) == 5) return;
    if (!claim(SMS_MAPPER_TAIWAN8K, true)) return;
    // The byte is stored by hand because this write arrived through the handler; once the page is
    // mapped, later ones go directly to the RAM.
    cart_ram()[a & 0x1FFF] = d;
    // Keeps the page as 2 or 8, so shifting it left by 12 gives back the address to replay after a
    // state load.
    regs()[0] = (uint8_t)(page >> 12);
    map_ram(page, page + 0x1FFF, cart_ram());
}

static void write_bank_x32k(uint16_t a, uint8_t d)
{
    if (a < 0x8000 || a > 0xBFFF) return;
    const bool was = kind() == SMS_MAPPER_32K;
    if (!claim(SMS_MAPPER_32K, Lumo.rom_size <= 0x8000)) return;
    uint8_t *ram = vram_bytes();  // Z80 address = VRAM-array offset
    ram[a] = d;
    regs()[0] = 8;
    // From here on 0xC000-0xFFFF also goes to this array, so the work RAM is copied across the
    // first time. A state load finds the kind already set and skips the copy, which would
    // overwrite the restored contents.
    if (!was) std::memcpy(ram + 0xE000, LumoMem.zram, sizeof LumoMem.zram);
    map_ram(0x8000, 0xFFFF, ram + 0x8000);
}

// Janggun ---------------------------------------------------------------------------------
static uint8_t read_flipped_jang(uint16_t a)
{
    const uint32_t offset = (regs()[a >> 13] & mask8k()) * 0x2000 + (a & 0x1FFF);
    const uint8_t b = rom() ? rom()[offset] : 0xFF;
    // Reverses the bit order of the byte: 0x01 becomes flipper[1] << 4 | flipper[0], which is
    // 0x80.
    return (uint8_t)(flipper[b & 0xF] << 4 | flipper[b >> 4]);
}

// A flipped window goes through a read handler that looks up its bank in regs() at each access, so
// callers must store the bank there; bank8k matters only for the direct mapping.
static void janggun_window(uint32_t start, bool flipped, uint32_t bank8k, uint32_t len)
{
    if (flipped) z80_map_set(z80_read_map, start, start + len - 1, (uintptr_t)read_flipped_jang, 1);
    else map_rom(start, start + len - 1, (bank8k & mask8k()) << 13);
}

static void write_janggun(uint16_t a, uint8_t d)
{
    uint8_t *r = regs();
    // Each of these registers sets two 8 KB windows at once: 0x43 written to 0xFFFE stores banks 6
    // and 7 for 0x4000-0x7FFF and, through bit 6, reads them flipped.
    if (a == 0xFFFE || a == 0xFFFF) {
        r[a & 1] = d;
        const uint32_t b = d & bank_mask;
        const int lo = (a & 1) ? 4 : 2;
        r[lo] = (uint8_t)(2 * b);
        r[lo + 1] = (uint8_t)(2 * b + 1);
        janggun_window((a & 1) ? 0x8000 : 0x4000, (d & 0x40) != 0, 2 * b, 0x4000);
        return;
    }
    if (a != 0x4000 && a != 0x6000 && a != 0x8000 && a != 0xA000) return;
    const int n = a >> 13;
    r[n] = (uint8_t)(d & mask8k());
    // A single 8 KB bank has no flip bit of its own and takes it from the register of its 16 KB
    // pair.
    janggun_window(a, (r[a >= 0x8000 ? 1 : 0] & 0x40) != 0, r[n], 0x2000);
}

// The write handler ------------------------------------------------------------------------
static void write_korea(uint16_t a, uint8_t d)
{
    if (a != 0xA000) return;
    regs()[15] = d;
    map_rom16(2, d);
}

static void write_msx(uint16_t a, uint8_t d)
{
    static const uint16_t window[4] = {0x8000, 0xA000, 0x4000, 0x6000};
    if (a > 3) return;
    // The window table is not in address order: registers 0 and 1 serve the upper two windows, 2
    // and 3 the lower two.
    regs()[a] = d;
    map_rom8(window[a], d);
}

static void write_xin1(uint16_t a, uint8_t d)
{
    if (a != 0xFFFF) return;
    regs()[15] = d;
    // 32 KB banks are half as many as 16 KB ones, hence the shifted mask: with a bank_mask of 7,
    // value 5 becomes bank 1.
    map_rom(0x0000, 0x7FFF, (d & (bank_mask >> 1)) << 15);
}

// Tries one write against the mappers the hardware allows. The order decides ties: 0xFFFF goes to
// the X-in-1 kind if the code runs from RAM and to Sega otherwise, and the broad Korean guesses
// are taken only while no earlier test has claimed the write.
static void detect(uint16_t a, uint8_t d)
{
    if (LumoIn.hardware & HW_SC) {
        write_bank_x32k(a, d);
    } else if (LumoIn.hardware & HW_SG) {
        write_bank_x8k(a, d);
    } else if (a == 0xFFFF) {
        if (code_in_ram()) {
            kind() = SMS_MAPPER_XIN1;
            write_xin1(a, d);
        } else {
            write_bank_sega(a, d);
        }
    } else {
        write_bank_sega(a, d);
        if (a <= 3) {
            // A zero written to address 0 fits several mappers, so it decides nothing.
            if (a == 0 && d == 0) {
                // nothing
            } else if (d & 0x80) {
                write_bank_codem(a, d);
            } else if (kind() == SMS_MAPPER_AUTO) {
                kind() = SMS_MAPPER_MSX;
                write_msx(a, d);
            }
        } else {
            write_bank_codem(a, d);
            if (a == 0xA000 && kind() == SMS_MAPPER_AUTO) {
                kind() = SMS_MAPPER_KOREA;
                write_korea(a, d);
            }
        }
        write_bank_n16k(a, d);
        write_bank_xor(a, d);
    }
    Lumo.ms.detect_count++;
    if (kind() != SMS_MAPPER_AUTO) log_event("autodetected %s mapper\n", mappers[kind()]);
}

// Handler for CPU writes. Work RAM is stored first, mirrored every 8 KB, because the bank
// registers at the top of memory are RAM as well; then the mapper in force sees the write.
void xwrite(uint16_t a, uint8_t d)
{
    if (a >= 0xC000) LumoMem.zram[a & 0x1FFF] = d;
    switch (kind()) {
    case SMS_MAPPER_AUTO:
        // Detection gives up after more than 50 attempts, so a game without a mapper is not
        // switched by a late stray write.
        if ((a >= 0xFC00 && a < 0xFFF8) || Lumo.ms.detect_count > 50) return;
        detect(a, d);
        return;
    case SMS_MAPPER_SEGA: write_bank_sega(a, d); return;
    case SMS_MAPPER_CODEM: write_bank_codem(a, d); return;
    case SMS_MAPPER_KOREA: write_korea(a, d); return;
    case SMS_MAPPER_MSX:
    case SMS_MAPPER_NEMESIS: write_msx(a, d); return;
    case SMS_MAPPER_XIN1: write_xin1(a, d); return;
    case SMS_MAPPER_4PAK: write_bank_n16k(a, d); return;
    case SMS_MAPPER_JANGGUN: write_janggun(a, d); return;
    case SMS_MAPPER_TAIWAN8K: write_bank_x8k(a, d); return;
    case SMS_MAPPER_XOR: write_bank_xor(a, d); return;
    case SMS_MAPPER_32K: write_bank_x32k(a, d); return;
    default: return;
    }
}

// Set-up and replay ------------------------------------------------------------------------
struct MapperWrite {
    uint16_t address;
    uint8_t reg;  // the bank_regs entry replayed there
};

static void writes(std::initializer_list<MapperWrite> list, const uint8_t *values)
{
    // Without a values array the reg field is itself the value to write, which lets
    // sms_mapper_setup use the same lists for starting banks.
    for (const MapperWrite &w : list) xwrite(w.address, values ? values[w.reg] : w.reg);
}

// Sets the starting banks through the normal write path, so registers and mapping agree. Registers
// are zeroed first, which means that for Sega and Codemasters a starting value of 0 counts as
// unchanged and maps nothing.
void sms_mapper_setup(void)
{
    std::memset(regs(), 0, 16);
    switch (kind()) {
    case SMS_MAPPER_AUTO:
        if (LumoIn.hardware & HW_SC) {
            xwrite(0x8000, 0);
        } else {
            // Records the linear layout in the Sega registers without choosing that mapper.
            regs()[14] = 1;
            regs()[15] = 2;
        }
        break;
    case SMS_MAPPER_SEGA: writes({{0xFFFC, 0}, {0xFFFD, 0}, {0xFFFE, 1}, {0xFFFF, 2}}, nullptr); break;
    case SMS_MAPPER_CODEM: writes({{0x0000, 0}, {0x4000, 1}, {0x8000, 2}}, nullptr); break;
    case SMS_MAPPER_KOREA: xwrite(0xA000, 2); break;
    case SMS_MAPPER_NEMESIS:
        if (Lumo.rom_size > 0x1E000) map_rom(0x0000, 0x1FFF, 0x1E000);
        [[fallthrough]];
    // Banks 4, 5, 2 and 3 in this register order make 0x4000-0xBFFF a straight run of the ROM.
    case SMS_MAPPER_MSX: writes({{0, 4}, {1, 5}, {2, 2}, {3, 3}}, nullptr); break;
    case SMS_MAPPER_XIN1: xwrite(0xFFFF, 0); break;
    case SMS_MAPPER_4PAK: writes({{0x3FFE, 0}, {0x7FFF, 1}, {0xBFFF, 2}}, nullptr); break;
    case SMS_MAPPER_JANGGUN: writes({{0xFFFE, 1}, {0xFFFF, 2}}, nullptr); break;
    case SMS_MAPPER_XOR: xwrite(0x2000, 0); break;
    case SMS_MAPPER_32K: xwrite(0x8000, 0); break;
    default: break;
    }
}

void LumoStateLoadedMS(void)
{
    // The replay goes through xwrite, which stores to the registers and, for addresses at the top
    // of memory, to work RAM. Both are kept here and put back at the end.
    uint8_t saved[16], ram_top[16];
    std::memcpy(saved, regs(), 16);
    std::memcpy(ram_top, LumoMem.zram + sizeof LumoMem.zram - 16, 16);
    replaying = true;
    switch (kind()) {
    case SMS_MAPPER_SEGA: writes({{0xFFFC, 12}, {0xFFFD, 13}, {0xFFFE, 14}, {0xFFFF, 15}}, saved); break;
    case SMS_MAPPER_CODEM: writes({{0x0000, 0}, {0x4000, 1}, {0x8000, 2}}, saved); break;
    case SMS_MAPPER_KOREA: writes({{0xA000, 15}}, saved); break;
    case SMS_MAPPER_MSX:
    case SMS_MAPPER_NEMESIS: writes({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, saved); break;
    case SMS_MAPPER_XIN1: writes({{0xFFFF, 15}}, saved); break;
    case SMS_MAPPER_4PAK: writes({{0x3FFE, 0}, {0x7FFF, 1}, {0xBFFF, 2}}, saved); break;
    // Replays the four 8 KB windows rather than the pair registers, which would overwrite
    // single-bank changes. The flip bits still sit in registers 0 and 1.
    case SMS_MAPPER_JANGGUN: writes({{0x4000, 2}, {0x6000, 3}, {0x8000, 4}, {0xA000, 5}}, saved); break;
    // Writes back the byte already stored at that place, so the mapping returns and the RAM
    // contents stay the same.
    case SMS_MAPPER_TAIWAN8K: xwrite((uint16_t)(saved[0] << 12), cart_ram()[0]); break;
    case SMS_MAPPER_32K: xwrite((uint16_t)(saved[0] << 12), vram_bytes()[saved[0] << 12]); break;
    case SMS_MAPPER_XOR: writes({{0x2000, 0}}, saved); break;
    default: break;
    }
    replaying = false;
    std::memcpy(regs(), saved, 16);
    std::memcpy(LumoMem.zram + sizeof LumoMem.zram - 16, ram_top, 16);
    // Code goes on through the rebuilt map.
    Cz80_Set_Reg(&CZ80, CZ80_PC, Cz80_Get_Reg(&CZ80, CZ80_PC));
}
