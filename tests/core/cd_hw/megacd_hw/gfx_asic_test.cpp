// The graphics ASIC in the whole machine: pixel priority, the image views of 1M word
// RAM, and operations drawn through trace tables, checked against a small model of the
// stamp map kept by the test.
#include <cstring>
#include <vector>

#include "cd_hw/gfx_asic.h"
#include "cd_hw/megacd_regs.h"
#include "cpu_68000/cpu68k.h"
#include "mcd_fixture.h"
#include "test_cases.h"

namespace {

using GraphicsAsic = MegaCdMachine;

uint8_t &wr_byte(uint32_t offset) { return megacd_hw.word_ram_2m[(offset & 0x3FFFF) ^ 1]; }
uint16_t &wr_word(uint32_t offset)
{
    return reinterpret_cast<uint16_t *>(megacd_hw.word_ram_2m)[(offset & 0x3FFFF) >> 1];
}

uint32_t pixel_at(uint32_t p)
{
    const uint8_t b = wr_byte(p >> 1);
    return (p & 1) ? b & 0xF : b >> 4;
}
void set_pixel(uint32_t p, uint32_t v)
{
    uint8_t &b = wr_byte(p >> 1);
    b = (p & 1) ? (uint8_t)((b & 0xF0) | v) : (uint8_t)((b & 0x0F) | v << 4);
}

struct PriorityCase {
    const char *name;
    uint32_t mode;
    uint8_t old_byte, new_byte, result;
};

TEST_F(GraphicsAsic, PriorityModesMergeNibbles)
{
    const PriorityCase cases[] = {
        {"write", 0, 0x0A, 0x35, 0x35},          {"underwrite", 1, 0x0A, 0x35, 0x3A},
        {"overwrite_full", 2, 0x0A, 0x35, 0x35}, {"overwrite_zero_nibble", 2, 0xA0, 0x05, 0xA5},
        {"none", 3, 0x0A, 0x35, 0x0A},
    };
    for (const PriorityCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gfx_priority(c.mode, c.old_byte, c.new_byte), c.result);
    }
}

TEST_F(GraphicsAsic, DotImageWritesGoThroughThePriorityMode)
{
    mcd_sub_reg_write8(0xFF8003, MCD_MODE_1M | MCD_RET | (1u << 3));  // underwrite; sub holds bank 0
    uint8_t &b = megacd_hw.word_ram_1m[0][(0x10 >> 1) ^ 1];
    b = 0x0A;
    const Cpu68kMapEntry &e = cpu68k_sub_state.memory_map[0x08];
    e.write16(0x080010, 0x0305);  // pixels 3 and 5 over 0 and A
    EXPECT_EQ(b, 0x3A);
    EXPECT_EQ(e.read16(0x080010), 0x030Au);
    EXPECT_EQ(e.read8(0x080010), 3u);
    EXPECT_EQ(e.read8(0x080011), 0xAu);
}

TEST_F(GraphicsAsic, CellImageShowsTheBankBytesOfTheCellTable)
{
    mcd_sub_reg_write8(0xFF8003, MCD_MODE_1M);  // RET 0: the main CPU holds bank 0
    uint8_t *bank = megacd_hw.word_ram_1m[0];
    for (uint32_t i = 0; i < MEGACD_WORD_RAM_1M_SIZE; i++) bank[i] = (uint8_t)(i * 7 + (i >> 9));
    const Cpu68kMapEntry &low = cpu68k_main_state.memory_map[0x22];
    const Cpu68kMapEntry &high = cpu68k_main_state.memory_map[0x23];
    for (uint32_t k : {0u, 1u, 8u, 0x3FFFu, 0x4000u, 0x5FFFu, 0x6000u, 0x7000u, 0x77FFu, 0x7800u, 0x7FFFu}) {
        SCOPED_TRACE(k);
        const uint32_t a = 0x220000 + 4 * k;
        const Cpu68kMapEntry &e = a >= 0x230000 ? high : low;
        const uint32_t o = gfx_cell_offset(k) | (a & 0x10000);
        const uint16_t *words = reinterpret_cast<const uint16_t *>(bank);
        EXPECT_EQ(e.read16(a), words[o >> 1]);
        EXPECT_EQ(e.read16(a + 2), words[(o + 2) >> 1]);
        EXPECT_EQ(e.read8(a), bank[o ^ 1]);
        EXPECT_EQ(e.read8(a + 3), bank[(o + 3) ^ 1]);
    }
    // The first region is a 512-pixel-wide image in 8 x 8 cells down its columns.
    EXPECT_EQ(gfx_cell_offset(1), 1u << 8) << "the next row of the cell";
    EXPECT_EQ(gfx_cell_offset(8), 1u << 11) << "the cell below";
    EXPECT_EQ(gfx_cell_offset(0x100), 4u) << "the next column of cells";
}

// --- operations ---------------------------------------------------------------------

constexpr uint32_t kMap = 0x20000;  // word-RAM byte offsets
constexpr uint32_t kBuffer = 0x30000;
constexpr uint32_t kTrace = 0x38000;
constexpr uint32_t kWidth = 32;
constexpr uint32_t kCells = 4;  // image height in cells
constexpr uint32_t kLines = 32;

// The test's own record of what it drew into each stamp: value of stamp n at (u, v).
struct StampModel {
    uint8_t pixel[16][16][16];
};

// A 16 x 16 stamp stored as the hardware lays it out: 8 x 8 cells of 32 bytes, column
// by column.
void write_stamp(StampModel &m, uint32_t n)
{
    for (uint32_t v = 0; v < 16; v++)
        for (uint32_t u = 0; u < 16; u++) {
            const uint8_t value = (uint8_t)(1 + (u * 3 + v * 5 + n * 7) % 15);
            m.pixel[n][v][u] = value;
            const uint32_t cell = (u / 8) * 2 + v / 8;
            set_pixel(n * 256 + cell * 64 + (v % 8) * 8 + u % 8, value);
        }
}

// Rotations and flip of the map entry as the stamp appears on the map.
void model_transform(uint32_t r, uint32_t u, uint32_t v, uint32_t *tu, uint32_t *tv)
{
    const uint32_t m = 15;
    const uint32_t rot[8][2] = {{u, v},     {m - v, u},     {m - u, m - v}, {v, m - u},
                                {m - u, v}, {m - v, m - u}, {u, m - v},     {v, u}};
    *tu = rot[r][0];
    *tv = rot[r][1];
}

// The map: a 2 x 2 block of stamps at the top left, the rest of the 256 x 256 map empty.
const uint16_t kEntries[4] = {0x0001, 0x2002, 0x8003, 0x6004};  // straight, 90, flipped, flipped and 270

uint32_t model_pixel(const StampModel &m, int32_t x, int32_t y)
{
    const int32_t px = x >> 11, py = y >> 11;
    if (x < 0 || y < 0 || px >= 256 || py >= 256) return 0;
    const uint32_t mx = (uint32_t)px / 16, my = (uint32_t)py / 16;
    if (mx > 1 || my > 1) return 0;
    const uint16_t e = kEntries[my * 2 + mx];
    uint32_t tu, tv;
    model_transform(e >> 13, (uint32_t)px & 15, (uint32_t)py & 15, &tu, &tv);
    return m.pixel[e & 0x7FF][tv][tu];
}

struct TraceCase {
    const char *name;
    int32_t x0, y0, x_per_line, y_per_line;  // 13.3 pixels
    int16_t dx, dy;                          // 1/2048 pixel
};

// Sub program: the ASIC registers, then $66; waits while GRON is set; writes 1 to $7F100.
std::vector<uint16_t> operation_program(void)
{
    std::vector<uint16_t> p;
    auto move_w = [&p](uint16_t value, uint32_t address) {
        p.insert(p.end(), {0x33FC, value, (uint16_t)(address >> 16), (uint16_t)address});
    };
    move_w(0x0000, 0xFF8058);  // 256 x 256 map, 16 x 16 stamps, no repeat
    move_w((uint16_t)(kMap / 4), 0xFF805A);
    move_w(kCells - 1, 0xFF805C);
    move_w((uint16_t)(kBuffer / 4), 0xFF805E);
    move_w(0x0000, 0xFF8060);
    move_w(kWidth, 0xFF8062);
    move_w(kLines, 0xFF8064);
    move_w((uint16_t)(kTrace / 4), 0xFF8066);
    p.insert(p.end(), {0x4A39, 0x00FF, 0x8058, 0x6BF8});  // tst.b $FF8058; bmi.s back
    move_w(1, 0x7F100);
    p.push_back(0x60FE);
    return p;
}

TEST_F(GraphicsAsic, SubProgramDrawsTheStampMapThroughTraceTables)
{
    const TraceCase cases[] = {
        {"straight", 0, 0, 0, 8, 0x800, 0},
        {"turned_90", 0, 0, 8, 0, 0, 0x800},
        {"flipped", 31 * 8, 0, 0, 8, -0x800, 0},
        {"scaled_by_2", 0, 0, 0, 4, 0x400, 0},
        {"leaving_the_map", 200 * 8, 0, 0, 8, 0x1000, 0},
    };
    static StampModel model;
    for (const TraceCase &c : cases) {
        SCOPED_TRACE(c.name);
        core_reset();
        std::memset(megacd_hw.word_ram_2m, 0, MEGACD_WORD_RAM_SIZE);
        for (uint32_t n = 1; n <= 4; n++) write_stamp(model, n);
        for (uint32_t i = 0; i < 4; i++) wr_word(kMap + ((i / 2) * 16 + i % 2) * 2) = kEntries[i];
        for (uint32_t line = 0; line < kLines; line++) {
            wr_word(kTrace + line * 8) = (uint16_t)(c.x0 + (int32_t)line * c.x_per_line);
            wr_word(kTrace + line * 8 + 2) = (uint16_t)(c.y0 + (int32_t)line * c.y_per_line);
            wr_word(kTrace + line * 8 + 4) = (uint16_t)c.dx;
            wr_word(kTrace + line * 8 + 6) = (uint16_t)c.dy;
        }
        for (uint32_t i = 0; i < kWidth * kLines; i++)
            set_pixel(kBuffer * 2 + i, 0xF);  // stamp 0 and off-map pixels still write 0
        mcd_prg_word(0x7F100) = 0;
        megacd_regs_write8(0xA12003, MCD_DMNA);  // word RAM to the sub CPU
        mcd_start_sub(operation_program());
        mcd_run_lines(40);
        ASSERT_EQ(mcd_prg_word(0x7F100), 1) << "the operation ended";
        EXPECT_EQ(megacd_hw.regs[MCD_REG_GFX] & MCD_GFX_BUSY, 0);
        int wrong = 0;
        for (uint32_t line = 0; line < kLines; line++)
            for (uint32_t i = 0; i < kWidth; i++) {
                const int32_t x = ((c.x0 + (int32_t)line * c.x_per_line) << 8) + (int32_t)i * c.dx;
                const int32_t y = ((c.y0 + (int32_t)line * c.y_per_line) << 8) + (int32_t)i * c.dy;
                const uint32_t p = kBuffer * 2 + ((i / 8) * kCells + line / 8) * 64 + (line % 8) * 8 + i % 8;
                if (pixel_at(p) != model_pixel(model, x, y) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << i << "," << line << ": " << pixel_at(p) << " not "
                                  << model_pixel(model, x, y);
            }
        EXPECT_EQ(wrong, 0);
    }
}

// Starts an operation of `lines` lines at sub time t with word RAM on the sub CPU.
void start_operation(uint32_t control, uint32_t lines, int32_t t)
{
    mcd_set_reg_low(MCD_REG_MEMORY, MCD_DMNA);
    mcd_sub_reg_write16(0xFF8058, control);
    mcd_sub_reg_write16(0xFF805A, kMap / 4);
    mcd_sub_reg_write16(0xFF805C, kCells - 1);
    mcd_sub_reg_write16(0xFF805E, kBuffer / 4);
    mcd_sub_reg_write16(0xFF8060, 0x0000);
    mcd_sub_reg_write16(0xFF8062, kWidth);
    mcd_sub_reg_write16(0xFF8064, lines);
    cpu68k_sub_state.cycles = (uint32_t)t;
    mcd_sub_reg_write16(0xFF8066, kTrace / 4);
}

TEST_F(GraphicsAsic, LevelOneArrivesAfterTheLineCost)
{
    // 12 x ((32 + 0 + 3) >> 2) + 24 x 32 + 48
    const int32_t cost = 12 * 8 + 24 * 32 + 48;
    mcd_sub_reg_write8(0xFF8033, 0x02);
    start_operation(0, 10, 1000);
    EXPECT_EQ(megacd_hw.gfx.line_cost, cost);
    EXPECT_NE(megacd_hw.regs[MCD_REG_GFX] & MCD_GFX_BUSY, 0);
    gfx_update(1000 + 3 * cost);
    EXPECT_EQ(mcd_reg_low(MCD_REG_GFX_LINES), 7);
    // A time inside the last line finishes the operation at the line's end.
    gfx_update(1000 + 9 * cost);
    EXPECT_NE(megacd_hw.regs[MCD_REG_GFX] & MCD_GFX_BUSY, 0);
    EXPECT_EQ(megacd_hw.irq_pending & 2, 0);
    cpu68k_sub_state.stopped = MCD_POLL_GFX;
    gfx_update(1000 + 9 * cost + 1);
    EXPECT_EQ(megacd_hw.regs[MCD_REG_GFX] & MCD_GFX_BUSY, 0);
    EXPECT_EQ(megacd_hw.irq_pending & 2, 2);
    EXPECT_EQ(megacd_hw.gfx.cycles, 1000 + 10 * cost);
    EXPECT_EQ(cpu68k_sub_state.stopped, 0u) << "the sub CPU polling $58 wakes";
    EXPECT_EQ(cpu68k_sub_state.cycles, (uint32_t)(1000 + 10 * cost));
}

TEST_F(GraphicsAsic, WordRamWithTheMainCpuAdvancesTimeAndDrawsNothing)
{
    start_operation(0, 10, 0);
    set_pixel(kBuffer * 2, 0xC);
    mcd_set_reg_low(MCD_REG_MEMORY, MCD_RET);
    gfx_update(100000);
    EXPECT_EQ(megacd_hw.gfx.cycles, 100000);
    EXPECT_EQ(mcd_reg_low(MCD_REG_GFX_LINES), 10);
    EXPECT_EQ(pixel_at(kBuffer * 2), 0xCu);
}

TEST_F(GraphicsAsic, RepeatWrapsATraceLeavingTheMap)
{
    static StampModel model;
    write_stamp(model, 1);
    wr_word(kMap) = 1;
    // One line from pixel (256 + 5, 3): outside the map, or stamp 1's (5, 3) repeated.
    wr_word(kTrace) = (256 + 5) * 8;
    wr_word(kTrace + 2) = 3 * 8;
    wr_word(kTrace + 4) = 0;
    wr_word(kTrace + 6) = 0;
    for (uint32_t rpt : {0u, 1u}) {
        SCOPED_TRACE(rpt);
        set_pixel(kBuffer * 2, 0xF);
        start_operation(rpt, 1, 0);
        gfx_update(100000);
        EXPECT_EQ(pixel_at(kBuffer * 2), rpt ? model.pixel[1][3][5] : 0u);
    }
}

// Pixel i of the first line of an operation's image buffer.
uint32_t first_line_pixel(uint32_t buffer_pixel, uint32_t i)
{
    return (buffer_pixel + (i / 8) * kCells * 64 + i % 8) & 0x7FFFF;
}

void one_line_trace(uint16_t x0, uint16_t y0)
{
    wr_word(kTrace) = x0;
    wr_word(kTrace + 2) = y0;
    wr_word(kTrace + 4) = 0x800;
    wr_word(kTrace + 6) = 0;
}

TEST_F(GraphicsAsic, LargeStampNumberIgnoresItsLowBits)
{
    // A 32 x 32 stamp of number 4 (pixels from position 4 x 256), drawn as 4 and as 7.
    for (uint32_t i = 0; i < 1024; i++) set_pixel(4 * 256 + i, 1 + i % 15);
    uint32_t drawn[2][kWidth];
    for (uint32_t k = 0; k < 2; k++) {
        wr_word(kMap) = k ? 7 : 4;
        one_line_trace(0, 5 * 8);
        start_operation(MCD_GFX_SMS, 1, 0);
        gfx_update(100000);
        for (uint32_t i = 0; i < kWidth; i++) drawn[k][i] = pixel_at(first_line_pixel(kBuffer * 2, i));
    }
    EXPECT_EQ(std::memcmp(drawn[0], drawn[1], sizeof drawn[0]), 0);
    EXPECT_NE(drawn[0][0], 0u);
}

TEST_F(GraphicsAsic, ImageBufferAtTheEndOfWordRamWrapsToItsStart)
{
    static StampModel model;
    write_stamp(model, 1);
    wr_word(kMap) = 1;
    one_line_trace(0, 0);
    start_operation(0, 1, 0);
    mcd_sub_reg_write16(0xFF805E, 0xFFF8);  // the last cell row of word RAM
    mcd_sub_reg_write16(0xFF8066, kTrace / 4);
    gfx_update(100000);
    EXPECT_EQ(megacd_hw.regs[MCD_REG_GFX] & MCD_GFX_BUSY, 0);
    for (uint32_t i : {0u, 7u, 8u, 15u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pixel_at(first_line_pixel(0x7FFC0, i)), model.pixel[1][0][i % 16]);
    }
}

}  // namespace
