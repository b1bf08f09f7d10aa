/*
 * Turns the registers of one processor into lines of text for a chip-view page. cpu_view_text_page
 * reads them into a local array, checks that enough values came back and passes the array to the
 * 68000, Z80 or SH-2 formatter. Each formatter builds its lines in a buffer of its own, then
 * copies as many as the caller has room for and returns that number. The descriptor hands the page
 * table and this function to the viewer.
 */
#include "cpu_view.h"

#include <cstring>

#include "cpu_68000/cpu68k.h"
#include "memory_spaces.h"
#include "base/translation.h"

namespace {

// The page number goes unchanged to cpu_registers_read, so the order here must stay that of the
// REGS_CPU_ values.
const ChipViewPage cpu_pages[4] = {
    {"68000", false, nullptr, 0, 1, {}, 0, false, 0, false},
    {"Z80", false, nullptr, 0, 1, {}, 0, false, 0, false},
    {"Master SH-2 (32X)", false, nullptr, 0, 1, {}, 0, false, 0, false},
    {"Slave SH-2 (32X)", false, nullptr, 0, 1, {}, 0, false, 0, false},
};

char bit(uint32_t value, int n, char letter) { return (value >> n) & 1 ? letter : '-'; }

int m68k_page(const uint32_t *r, ChipViewLine *lines, int room)
{
    // Room for eight register rows, a blank, the PC line and the USP line; another line needs a
    // larger array.
    ChipViewLine out[11];
    int k = 0;
    for (int i = 0; i < 8; i++)
        format_string(out[k++], CHIP_VIEW_LINE, "D%d  %08X      A%d  %08X", i, r[CPU68K_REG_D0 + i], i,
                      r[CPU68K_REG_A0 + i]);
    format_string(out[k++], CHIP_VIEW_LINE, " ");
    uint32_t sr = r[CPU68K_REG_SR];
    // An SR of 2704 shows as --Z--, interrupt level 7, supervisor mode.
    format_string(out[k++], CHIP_VIEW_LINE, "PC  %08X      SR  %04X   %c%c%c%c%c   interrupt level %u   %s mode",
                  r[CPU68K_REG_PC], sr & 0xFFFF, bit(sr, 4, 'X'), bit(sr, 3, 'N'), bit(sr, 2, 'Z'), bit(sr, 1, 'V'),
                  bit(sr, 0, 'C'), (sr >> 8) & 7, tr(sr & 0x2000 ? "supervisor" : "user"));
    // These two come straight from the main 68000 core, not from r; a 32X game's page ends one
    // line earlier.
    if (!memory_game_32x())
        format_string(out[k++], CHIP_VIEW_LINE, "USP %08X      ISP %08X", cpu68k_main_read_register(CPU68K_REG_USP),
                      cpu68k_main_read_register(CPU68K_REG_SSP));
    int n = 0;
    for (int i = 0; i < k && n < room; i++) std::memcpy(lines[n++], out[i], CHIP_VIEW_LINE);
    return n;
}

int z80_page(const uint32_t *r, ChipViewLine *lines, int room)
{
    ChipViewLine out[5];
    int k = 0;
    // r holds PC and SP first, then AF to HL, IX, IY, the shadow set from 8, R, I, the interrupt
    // mode, IFF1, IFF2 and the halt flag at 17.
    format_string(out[k++], CHIP_VIEW_LINE, "AF  %04X   BC  %04X   DE  %04X   HL  %04X", r[2], r[3], r[4], r[5]);
    format_string(out[k++], CHIP_VIEW_LINE, "AF' %04X   BC' %04X   DE' %04X   HL' %04X", r[8], r[9], r[10], r[11]);
    format_string(out[k++], CHIP_VIEW_LINE, "IX  %04X   IY  %04X   SP  %04X   PC  %04X", r[6], r[7], r[1], r[0]);
    format_string(out[k++], CHIP_VIEW_LINE, " ");
    // F is the low byte of AF: 41 hex shows as -Z-----C.
    uint32_t f = r[2] & 0xFF;
    format_string(out[k++], CHIP_VIEW_LINE,
                  "Flags %c%c%c%c%c%c%c%c   I %02X   R %02X   interrupt mode %u   IFF1 %u  IFF2 %u   %s",
                  bit(f, 7, 'S'), bit(f, 6, 'Z'), bit(f, 5, 'Y'), bit(f, 4, 'H'), bit(f, 3, 'X'), bit(f, 2, 'P'),
                  bit(f, 1, 'N'), bit(f, 0, 'C'), r[13] & 0xFF, r[12] & 0xFF, r[14], r[15], r[16],
                  tr(r[17] ? "halted" : "running"));
    int n = 0;
    for (int i = 0; i < k && n < room; i++) std::memcpy(lines[n++], out[i], CHIP_VIEW_LINE);
    return n;
}

int sh2_page(const uint32_t *r, ChipViewLine *lines, int room)
{
    // Eight rows of register pairs, a blank and four lines of system registers fill all 13.
    ChipViewLine out[13];
    int k = 0;
    for (int i = 0; i < 16; i += 2)
        format_string(out[k++], CHIP_VIEW_LINE, "R%-2d %08X      R%-2d %08X", i, r[i], i + 1, r[i + 1]);
    format_string(out[k++], CHIP_VIEW_LINE, " ");
    format_string(out[k++], CHIP_VIEW_LINE, "PC  %08X      PR  %08X", r[16], r[17]);
    uint32_t sr = r[18];
    format_string(out[k++], CHIP_VIEW_LINE, "SR  %08X      %c%c%c%c   interrupt mask %u", sr, bit(sr, 0, 'T'),
                  bit(sr, 1, 'S'), bit(sr, 8, 'Q'), bit(sr, 9, 'M'), (sr >> 4) & 15);
    format_string(out[k++], CHIP_VIEW_LINE, "GBR %08X      VBR %08X", r[19], r[20]);
    format_string(out[k++], CHIP_VIEW_LINE, "MACH %08X     MACL %08X", r[21], r[22]);
    int n = 0;
    for (int i = 0; i < k && n < room; i++) std::memcpy(lines[n++], out[i], CHIP_VIEW_LINE);
    return n;
}

}  // namespace

const ChipViewDescriptor cpu_view_descriptor = {"CPU Viewer", cpu_pages, 4,      cpu_view_text_page, nullptr, nullptr,
                                                nullptr,      nullptr,   nullptr};

int cpu_view_text_page(int page, int, ChipViewLine *lines, int room)
{
    // With room for at least one line, the message below can write lines[0] unchecked.
    if (room <= 0 || page < 0 || page > 3) return 0;
    uint32_t r[CPU_REGISTERS_ROOM] = {};
    int count = cpu_registers_read(page, r);
    bool sh2 = page >= REGS_CPU_SH2_MASTER;
    // sh2_page reads up to r[22], hence 23 values.
    if (count < 0 || count < (sh2 ? 23 : CPU68K_REG_SR + 1)) {
        const char *why = sh2 ? "Only a 32X game has SH-2 processors."
                          : memory_game_32x()
                              ? "The 32X library has no processor view: use the Plugins folder of the newest zip."
                              : "This game has no 68000 processor.";
        format_string(lines[0], CHIP_VIEW_LINE, "%s", tr(why));
        return 1;
    }
    if (page == REGS_CPU_68K) return m68k_page(r, lines, room);
    if (page == REGS_CPU_Z80) return z80_page(r, lines, room);
    return sh2_page(r, lines, room);
}
