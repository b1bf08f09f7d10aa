// retro_cheat_set and retro_cheat_reset, the code decoder and the patch list.
#include "libretro_cheats.h"

#include <libretro.h>

#include <cstdlib>
#include <cstring>

#include "lumo.h"
#include "lumo_log.h"
#include "memmap.h"

// Turns cheat codes into a growing list of patches and writes them into the cartridge image or
// 68000 memory. retro_cheat_set splits a text at its plus signs, decodes the parts for the running
// machine and appends them together with the value then found at the address. No patch is written
// until LumoPatchApply runs. retro_cheat_reset puts the image's values back and frees the list, so
// the image the codes were added to must still be loaded when it runs.
LumoPatch *LumoPatches;
int LumoPatchCount;
static int patch_capacity;

static bool master_system(void) { return (LumoIn.hardware & HW_SMS) != 0; }

// The value of a character in a digit set where each value has two spellings; -1 outside.
static int digit_in(const char *set, char c)
{
    // strchr also finds the set's terminator, so without this test the end of a short code would
    // pass as 16 in the hexadecimal set.
    if (!c) return -1;
    const char *p = std::strchr(set, c);
    return p ? (int)(p - set) / 2 : -1;
}
static int hex(char c) { return digit_in("00112233445566778899AaBbCcDdEeFf", c); }
static int genie_letter(char c)
{
    return digit_in("AaBbCcDdEeFfGgHhJjKkLlMmNnPpRrSsTtVvWwXxYyZz0O1I2233445566778899", c);
}

// Hexadecimal digits at the given positions, most significant first; -1 when one is not a
// digit.
static int32_t hex_at(const char *code, const int *at, int n)
{
    int32_t v = 0;
    for (int i = 0; i < n; i++) {
        int d = hex(code[at[i]]);
        if (d < 0) return -1;
        // The callers ask for at most 6 digits, so the sign bit stays clear and -1 can mean
        // failure.
        v = v << 4 | d;
    }
    return v;
}

static void decode_md(const char *code, size_t n, DecodedPatch *out)
{
    if (n == 9 && code[4] == '-') {
        static const int at[8] = {0, 1, 2, 3, 5, 6, 7, 8};
        int v[8];
        for (int i = 0; i < 8; i++)
            if ((v[i] = genie_letter(code[at[i]])) < 0) return;
        // The eight characters hold 40 bits, dealt out as a 24-bit address and a 16-bit value. An
        // H in second place has the value 7: its low two bits set address bits 14 and 15 (0xC000),
        // and the rest adds 1 to the data.
        uint32_t a = 0, d = 0;
        d |= (uint32_t)v[0] << 3;
        a |= (uint32_t)(v[1] & 3) << 14;
        d |= (uint32_t)(v[1] >> 2);
        a |= (uint32_t)v[2] << 9;
        a |= (uint32_t)(v[3] & 0xF) << 20 | (uint32_t)(v[3] >> 4) << 8;
        a |= (uint32_t)(v[4] >> 1) << 16;
        d |= (uint32_t)(v[4] & 1) << 12;
        d |= (uint32_t)(v[5] & 1) << 15 | (uint32_t)(v[5] >> 1) << 8;
        a |= (uint32_t)(v[6] & 7) << 5;
        d |= (uint32_t)(v[6] >> 3) << 13;
        a |= (uint32_t)v[7];
        *out = {a, (uint16_t)d, 0, true};
        return;
    }
    if (n >= 9 && code[6] == ':') {
        static const int at[6] = {0, 1, 2, 3, 4, 5};
        int32_t a = hex_at(code, at, 6);
        int d7 = hex(code[7]);
        if (a < 0 || d7 < 0) return;
        int d8 = hex(code[8]);
        uint32_t d = (uint32_t)d7;
        if (d8 >= 0) {
            // code[10] is read only after code[9] proved to be a digit, so the read stops at the
            // terminator. Values of two or three digits leave the patch invalid.
            int d9 = hex(code[9]), d10 = d9 >= 0 ? hex(code[10]) : -1;
            if (d10 < 0) return;
            d = (uint32_t)(d7 << 12 | d8 << 8 | d9 << 4 | d10);
        }
        *out = {(uint32_t)a, (uint16_t)d, 0, true};
    }
}

static void decode_sms(const char *code, size_t n, DecodedPatch *out)
{
    if (n <= 6) return;
    int32_t a = -1, d = -1, comp = 0;
    if (code[3] == '-') {
        int h[11];
        // Entries past the end of the code stay unset; the length tests keep them from being used.
        for (int i = 0; i < 11 && i < (int)n; i++) h[i] = hex(code[i]);
        if (h[0] < 0 || h[1] < 0 || h[2] < 0 || h[4] < 0 || h[5] < 0 || h[6] < 0) return;
        d = h[0] << 4 | h[1];
        // "3A1-2F6" gives data 0x3A and address 0x912F: 6 ^ 0xF is 9, followed by the digits 1, 2
        // and F.
        a = ((h[6] ^ 0xF) << 12) | h[2] << 8 | h[4] << 4 | h[5];
        if (n > 7 && code[7] == '-') {
            if (n < 11 || h[8] < 0 || h[10] < 0) return;
            uint32_t c = (uint32_t)(h[8] << 4 | h[10]);
            // The byte is turned right by two bits, then XORed: 0x12 becomes 0x84, then 0x3E.
            comp = (int32_t)((((c >> 2) | (c << 6)) & 0xFF) ^ 0xBA);
        }
    } else if (n == 9 && code[4] == '-') {
        static const int at_a[4] = {2, 3, 5, 6}, at_d[2] = {7, 8};
        a = hex_at(code, at_a, 4);
        d = hex_at(code, at_d, 2);
    } else if (n == 9 && code[6] == ':') {
        static const int at_c[2] = {0, 1}, at_a[4] = {2, 3, 4, 5}, at_d[2] = {7, 8};
        comp = hex_at(code, at_c, 2);
        a = hex_at(code, at_a, 4);
        d = hex_at(code, at_d, 2);
    } else if (n == 7 && code[4] == ':') {
        static const int at_a[4] = {0, 1, 2, 3}, at_d[2] = {5, 6};
        a = hex_at(code, at_a, 4);
        d = hex_at(code, at_d, 2);
    }
    // Unknown shapes and bad digits both end here, because a and d start at -1 and hex_at returns
    // -1.
    if (a < 0 || d < 0 || comp < 0) return;
    uint32_t addr = (uint32_t)a;
    // 0xC123 and 0xE123 both become 0xFF0123.
    if (addr >= 0xC000) addr = 0xFF0000 | (addr & 0x1FFF);  // the Z80 RAM and its mirror
    *out = {addr, (uint16_t)d, (uint8_t)comp, true};
}

void decode(const char *code, DecodedPatch *out)
{
    *out = {0xFFFFFFFF, 0xFFFF, 0, false};
    const size_t n = std::strlen(code);
    if (master_system()) decode_sms(code, n, out);
    else decode_md(code, n, out);
}

// The cartridge image: 16-bit host words on the Mega Drive family, bytes in file order on
// the Master System family.
static bool in_image(uint32_t addr) { return Lumo.rom && addr < Lumo.rom_size; }
static uint8_t *image_bytes(void) { return reinterpret_cast<uint8_t *>(Lumo.rom); }

static uint16_t image_word(uint32_t addr)
{
    // The shift drops bit 0, so an odd address means the word that holds it.
    if (!master_system()) return Lumo.rom[addr >> 1];
    const uint8_t *b = image_bytes();
    // The addressed byte is the low half, the one put_image writes back: bytes 12 34 give 0x3412.
    // The last byte of the image gets a zero high half.
    return (uint16_t)(b[addr] | (addr + 1 < Lumo.rom_size ? b[addr + 1] << 8 : 0));
}

static void put_image(uint32_t addr, uint16_t value)
{
    if (master_system()) image_bytes()[addr] = (uint8_t)value;
    else Lumo.rom[addr >> 1] = value;
}

static bool earlier_on_same_address(int i)
{
    for (int j = 0; j < i; j++)
        if (LumoPatches[j].addr == LumoPatches[i].addr) return true;
    return false;
}

void LumoPatchApply(void)
{
    for (int i = 0; i < LumoPatchCount; i++) {
        const LumoPatch &p = LumoPatches[i];
        if (in_image(p.addr)) {
            if (p.active && master_system()) {
                // Once written, the byte may no longer equal comp; later frames then skip it and
                // the patched value stays.
                if (p.comp == 0 || p.comp == image_bytes()[p.addr]) put_image(p.addr, p.data);
            } else if (p.active) {
                put_image(p.addr, p.data);
            } else if (!earlier_on_same_address(i)) {
                // An earlier patch on the same address may be active, and restoring here would
                // undo the value it has just written.
                put_image(p.addr, p.data_old);
            }
        } else if (!master_system() && p.active) {
            // Written again on every call, since the game can overwrite its RAM between frames.
            m68k_write16(p.addr & 0xFFFFFE, p.data);
        }
    }
}

void retro_cheat_reset(void)
{
    // The image's words come back, the last patch first, so that the word found before
    // the first patch of an address is the one that stays; RAM is the game's again.
    for (int i = LumoPatchCount - 1; i >= 0; i--) {
        const LumoPatch &p = LumoPatches[i];
        if (in_image(p.addr)) put_image(p.addr, p.data_old);
    }
    std::free(LumoPatches);
    LumoPatches = nullptr;
    LumoPatchCount = 0;
    patch_capacity = 0;
}

static bool add_patch(const char *part, const DecodedPatch &d, bool enabled)
{
    if (LumoPatchCount >= patch_capacity) {
        // Grows 0, 1, 3, 7, 15, so the first patch already gets room.
        const int cap = patch_capacity * 2 + 1;
        void *grown = std::realloc(LumoPatches, (size_t)cap * sizeof(LumoPatch));
        if (!grown) {
            lumo_log(RETRO_LOG_ERROR, "CHEATS: Failed to allocate memory for: %s\n", part);
            return false;
        }
        // Replaced only after success; on failure the old list stays valid and keeps its count.
        LumoPatches = static_cast<LumoPatch *>(grown);
        patch_capacity = cap;
    }
    LumoPatch &p = LumoPatches[LumoPatchCount];
    std::memset(&p, 0, sizeof p);
    const size_t n = std::strlen(part);
    // The cleared last byte of code ends the text even when 63 characters are copied.
    std::memcpy(p.code, part, n < sizeof p.code - 1 ? n : sizeof p.code - 1);
    p.active = enabled ? 1 : 0;
    p.addr = d.addr;
    p.data = d.data;
    p.comp = d.comp;
    if (in_image(d.addr)) p.data_old = image_word(d.addr);
    else if (!master_system()) p.data_old = m68k_read16(d.addr & 0xFFFFFE);
    else lumo_log(RETRO_LOG_WARN, "CHEATS: Master System RAM code not applied: %s\n", part);
    // A Master System RAM code is listed too, with data_old 0, and LumoPatchApply passes it over.
    LumoPatchCount++;
    return true;
}

void retro_cheat_set(unsigned index, bool enabled, const char *code)
{
    (void)index;
    if (!code || !*code) return;
    char text[256];
    std::strncpy(text, code, sizeof text - 1);
    text[sizeof text - 1] = 0;
    char *rest = text;
    while (rest) {
        char *part = rest;
        char *plus = std::strchr(rest, '+');
        if (plus) *plus = 0;
        rest = plus ? plus + 1 : nullptr;
        DecodedPatch d;
        decode(part, &d);
        // Parts before a bad one have already been added and stay. A plus sign at the end leaves
        // an empty part, which is invalid as well.
        if (!d.valid) {
            lumo_log(RETRO_LOG_ERROR, "CHEATS: Invalid code: %s\n", part);
            return;
        }
        if (!add_patch(part, d, enabled)) return;
    }
}
