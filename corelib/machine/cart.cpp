// Cartridge images in their mapped block. The 4 bytes after an image hold BRA.W to itself,
// so a program running off the image's end loops there.
#include "cart.h"

#include <cstdlib>
#include <cstring>

#include "carthw_cfg.h"
#include "cpu_glue.h"
#include "frame_loop.h"
#include "lumo.h"
#include "lumo_systems.h"
#include "media.h"
#include "memmap.h"

// Brings a cartridge image into a mapped block and builds the machine around it. LumoCartLoad
// sizes the block, reads the image and, for the 68000, turns it into host-order words;
// LumoCartInsert then takes the image over, sets up save memory, hooks and the memory map, and
// powers the machine on. LumoCartUnload undoes this. The block's size is kept apart from the image
// in Lumo.rom_alloc_size, which inserting, resizing and unloading depend on.
int LumoGameLoaded;

void (*LumoResetHook)(void);
void (*LumoCartMemSetup)(void);
void (*LumoLoadStateHook)(void);
void (*LumoCartUnloadHook)(void);
uint32_t (*LumoDmaHook)(uint32_t, int, const uint16_t **, uint32_t *);
const CarthwStateChunk *carthw_chunks;

void carthw_clear_hooks(void)
{
    // Emptied before the call, so the unload hook runs once even if it leads back here.
    void (*unload)(void) = LumoCartUnloadHook;
    LumoCartUnloadHook = nullptr;
    if (unload) unload();
    LumoCartMemSetup = nullptr;
    LumoResetHook = nullptr;
    LumoLoadStateHook = nullptr;
    LumoDmaHook = nullptr;
    LumoLineHook = nullptr;
    carthw_chunks = nullptr;
}

namespace {

// Only a wish: the mappings are requested without fixed, so the block may lie elsewhere.
const uintptr_t CART_WANTED_ADDRESS = 0x2000000;
const uint32_t SMD_HEADER = 512;
const uint32_t SMD_BLOCK = 0x4000;

// The block for an image of size bytes (a multiple of 4).
uint64_t block_size(uint64_t size, int is_sms)
{
    uint64_t b = 1;
    while (b < size) b <<= 1;
    // After rounding to a power of two, a 68000 image also gets whole 512 KiB units: 0x20000 bytes
    // take 0x80000.
    if (!is_sms) b = (b + 0x7FFFF) & ~(uint64_t)0x7FFFF;
    else if (b < 0x10000) b = 0x10000;
    // Keeps room for the branch placed after the image: a full 0x400000 block grows to 0x400004.
    if (b - size < 4) b += 4;
    return b;
}

// A copier image: whole 16 KiB blocks after a 512-byte header.
bool smd_sized(uint32_t n, uint32_t size) { return size >= 0x4200 && (((n + 3) % SMD_BLOCK) & ~3u) == SMD_HEADER; }

void put_word(uint8_t *p, uint16_t w) { std::memcpy(p, &w, 2); }

// Each 16 KiB block holds the odd bytes in its first half, the even ones in its second.
bool smd_decode(uint8_t *image, uint32_t size)
{
    uint8_t *scratch = (uint8_t *)std::malloc(SMD_BLOCK);
    if (!scratch) return false;
    for (uint32_t at = SMD_HEADER; at + SMD_BLOCK <= size; at += SMD_BLOCK) {
        std::memcpy(scratch, image + at, SMD_BLOCK);
        // The output starts 512 bytes below its source, which closes the header's gap. It overlaps
        // the block being read, hence the scratch copy.
        uint8_t *out = image + at - SMD_HEADER;
        for (uint32_t i = 0; i < SMD_BLOCK / 2; i++)
            put_word(out + 2 * i, (uint16_t)(scratch[0x2000 + i] << 8 | scratch[i]));
    }
    std::free(scratch);
    return true;
}

void blackthorne_patch(uint8_t *image, uint32_t size)
{
    // Looks for a long in 0x0603F000-0x0603FFFF followed by one 0x400 higher, and lowers the
    // second by 0x100: 0x0603F000, 0x0603F400 becomes 0x0603F000, 0x0603F300.
    uint32_t previous = size >= 4 ? cart_long(image, 0) : 0;
    for (uint32_t k = 4; k + 4 <= size; k += 4) {
        uint32_t l = cart_long(image, k);
        if ((previous >> 12) == 0x603F && (previous & 3) == 0 && l == previous + 0x400) {
            uint32_t patched = previous + 0x300;
            log_event("auto-patching @%06x: %08x->%08x\n\n", k, l, patched);
            put_word(image + k, (uint16_t)(patched >> 16));
            put_word(image + k + 2, (uint16_t)patched);
        }
        // Keeps the value read before patching, so the next long is compared with the image's own
        // data.
        previous = l;
    }
}

}  // namespace

// Byte n in the 68000's order, whatever the host's: the words are in host order, so an even n is
// the high half.
uint8_t cart_byte(const void *image, uint32_t n)
{
    uint16_t w;
    std::memcpy(&w, static_cast<const uint8_t *>(image) + (n & ~1u), 2);
    return (uint8_t)((n & 1) ? w : w >> 8);
}

uint32_t cart_long(const void *image, uint32_t n)
{
    return (uint32_t)cart_byte(image, n) << 24 | (uint32_t)cart_byte(image, n + 1) << 16 |
           (uint32_t)cart_byte(image, n + 2) << 8 | cart_byte(image, n + 3);
}

uint8_t *LumoCartAlloc(int size, int is_sms)
{
    // block_size needs a multiple of 4; sizes below 2 get the smallest block.
    uint64_t bytes = size < 2 ? (is_sms ? 0x10000 : 0x80000) : block_size(((uint64_t)size + 3) & ~(uint64_t)3, is_sms);
    if (bytes > 0x7FFFFFFF) return nullptr;
    void *block = plat_mmap(CART_WANTED_ADDRESS, (size_t)bytes, 0, 0);
    if (!block) return nullptr;
    Lumo.rom_alloc_size = (uint32_t)bytes;
    return (uint8_t *)block;
}

// Returns 0 when loaded, 1 for no or empty input, 2 for no memory and 3 for a failed read. When
// both sources are given, data wins over the file. The outputs are set only on success.
int LumoCartLoad(LmFile *f, const uint8_t *data, int data_size, uint8_t **image, uint32_t *size_out, int is_sms)
{
    int64_t n = data ? data_size : f ? (int64_t)f->size : 0;
    if ((!f && !data) || n <= 0) return 1;
    uint64_t size64 = (uint64_t)(n + 3) & ~(uint64_t)3;
    uint64_t bytes = block_size(size64, is_sms);
    uint8_t *rom = bytes <= 0x7FFFFFFF ? (uint8_t *)plat_mmap(CART_WANTED_ADDRESS, (size_t)bytes, 0, 0) : nullptr;
    if (!rom) {
        log_event("out of memory (wanted %i)\n", (int)size64);
        return 2;
    }
    uint32_t size = (uint32_t)size64;
    Lumo.rom_alloc_size = (uint32_t)bytes;
    if (data) {
        std::memcpy(rom, data, (size_t)n);
    } else if (lm_read(rom, (int)size, f) <= 0) {
        log_event("read failed\n");
        plat_munmap(rom, (size_t)bytes);
        Lumo.rom_alloc_size = 0;
        return 3;
    }

    if (is_sms) {
        if (smd_sized((uint32_t)n, size)) {
            log_event("SMD format detected.\n");
            // The 8-bit image loses its header only; its bytes are neither decoded nor swapped.
            std::memmove(rom, rom + SMD_HEADER, size - SMD_HEADER);
            size -= SMD_HEADER;
        }
    } else if (smd_sized((uint32_t)n, size) &&
               ((rom[0x2280] == 'S' && rom[0x280] == 'E') || (rom[0x280] == 'S' && rom[0x2281] == 'E'))) {
        // The size alone could fit a plain image, so the interleaved name must match too. File
        // offsets 0x2280 and 0x280 decode to 0x100 and 0x101; the second pair, 0x280 and 0x2281,
        // finds a name starting one byte later.
        log_event("SMD format detected.\n");
        // An image left undecoded would run as garbage: no scratch buffer fails the load.
        if (!smd_decode(rom, size)) {
            plat_munmap(rom, (size_t)bytes);
            Lumo.rom_alloc_size = 0;
            return 2;
        }
        size -= SMD_HEADER;
    } else {
        // From here on a 68000 image is read as host-order words, as cart_byte expects.
        for (uint32_t i = 0; i + 1 < size; i += 2) put_word(rom + i, (uint16_t)(rom[i] << 8 | rom[i + 1]));
    }
    *image = rom;
    *size_out = size;
    return 0;
}

int LumoCartInsert(uint8_t *image, uint32_t size, const char *carthw_cfg)
{
    if (image) {
        uint32_t end = (size + 1) & ~1u;
        // Only where the block is known to have room.
        if ((uint64_t)end + 4 <= Lumo.rom_alloc_size) {
            // The displacement of -2 counts from the word after the opcode, so the branch lands on
            // itself.
            put_word(image + end, 0x6000);
            put_word(image + end + 2, 0xFFFE);
        }
    }
    Lumo.rom = (uint16_t *)image;
    Lumo.rom_size = size;
    // Freed before the record is reset below, which would lose the pointer.
    std::free(Lumo.sram.data);
    Lumo.sram.data = nullptr;
    // Must come before parse_carthw and the start-up calls, or hooks they install would be wiped.
    carthw_clear_hooks();
    LumoIn.hardware &= (uint16_t) ~(HW_32X | HW_SVP);

    if (!(LumoIn.hardware & (HW_SMS | HW_PICO))) {
        LumoSram &s = Lumo.sram;
        s = LumoSram{};
        // 0x1BC is the end of the last header field read, the long at 0x1B8.
        bool header = size >= 0x1BC && cart_byte(image, 0x1B0) == 'R' && cart_byte(image, 0x1B1) == 'A';
        if (header) {
            // The range is widened to whole words: 0x200001-0x203FFF becomes 0x200000-0x203FFF,
            // which gives 0x4000 bytes below.
            s.start = cart_long(image, 0x1B4) & 0xFFFFFE;
            s.end = (cart_long(image, 0x1B8) & 0xFFFFFE) | 1;
            s.flags = SRAM_ENABLED;
            if (cart_byte(image, 0x1B3) & 0x40) s.flags |= SRAM_EEPROM;
        }
        // A header whose end lies before its start gets the default range but keeps its own flags.
        if (!header || s.end < s.start) {
            s.start = 0x200000;
            s.end = 0x203FFF;
            if (!header) s.flags = SRAM_ENABLED;
        }
        s.eeprom_lines[0] = 1;
        s.eeprom_lines[1] = 0;
        s.eeprom_lines[2] = 0;

        int fill = 0, hw_set = 0;
        if (carthw_cfg) parse_carthw(carthw_cfg, &fill, &hw_set);
        // More than 4 MiB does not fit the cartridge's address window, so such an image gets a
        // bank mapper unless parse_carthw has reported hardware.
        if (!hw_set && size > 0x400000) LumoSystems.carthw.ssf2_startup();

        if (s.flags & SRAM_ENABLED) {
            s.size = (s.flags & SRAM_EEPROM) ? 0x2000 : s.end + 1 - s.start;
            s.data = (uint8_t *)std::calloc(s.size, 1);
            // Without memory for it the game still starts, with its save memory switched off.
            if (!s.data) s.flags &= (uint8_t)~SRAM_ENABLED;
            if (s.eeprom_type == 1) s.eeprom_type = 0;
            if (fill && s.data) {
                log_event("SRAM fill\n");
                std::memset(s.data, 0xFF, s.size);
            }
        }
        if (LumoIn.quirks & QUIRK_BLACKTHORNE) blackthorne_patch(image, size);
    }
    if (LumoIn.hardware & HW_SMS) {
        LumoSram &s = Lumo.sram;
        s = LumoSram{};
        s.size = 0x8000;
        s.data = (uint8_t *)std::calloc(s.size, 1);
        s.flags = s.data ? SRAM_ENABLED : 0;
    }
    if (LumoIn.hardware & HW_SVP) LumoSystems.carthw.svp_startup();

    if (LumoIn.hardware & HW_PICO) {
        // The Pico's hooks, with its map laid over the Mega Drive's as the cartridge's.
        LumoSystems.pico.init();
        LumoMemSetup();
    } else {
        // These 8-bit variants share the Master System's map, so their bits must not affect the
        // choice.
        uint16_t hw = LumoIn.hardware & (uint16_t) ~(HW_GG | HW_SG | HW_SC);
        if (hw == 0 || hw == HW_SVP) LumoMemSetup();
        else if (hw == HW_MCD || hw == (HW_MCD | HW_VGM)) LumoSystems.mcd.mem_setup();
        else if (hw == HW_SMS) LumoSystems.ms.mem_setup();
        else {
            log_event("starting in unknown hw configuration: %x\n", hw);
            LumoMemSetup();
        }
    }
    // Runs after the base map is laid, so that the cartridge can change it.
    if (LumoCartMemSetup) LumoCartMemSetup();

    if (LumoIn.hardware & HW_SMS) {
        LumoSystems.ms.power();  // the 8-bit power-on clears the machine and ends in its reset
    } else {
        LumoPower();
    }
    LumoGameLoaded = 1;
    return 0;
}

void LumoCartUnload(void)
{
    void (*unload)(void) = LumoCartUnloadHook;
    LumoCartUnloadHook = nullptr;
    if (unload) unload();
    SekFinishIdleDet();
    LumoSystems.p32x.unload();  // off, and its memory block released
    if (Lumo.rom) {
        SekFinishIdleDet();
        // A size of 0 means no mapped block is recorded, so the image is only forgotten.
        if (Lumo.rom_alloc_size) plat_munmap(Lumo.rom, Lumo.rom_alloc_size);
        Lumo.rom_alloc_size = 0;
        Lumo.rom = nullptr;
        Lumo.rom_size = 0;
    }
    LumoGameLoaded = 0;
}

int LumoCartResize(int new_size)
{
    if (!Lumo.rom || !Lumo.rom_alloc_size || new_size <= 0) return -1;
    // A failure leaves the old block and both fields as they were. After success the image may
    // have moved, so addresses taken earlier are stale; Lumo.rom_size is left to the caller.
    void *moved = plat_mremap(Lumo.rom, Lumo.rom_alloc_size, (size_t)new_size);
    if (!moved) return -1;
    Lumo.rom = (uint16_t *)moved;
    Lumo.rom_alloc_size = (uint32_t)new_size;
    return 0;
}
