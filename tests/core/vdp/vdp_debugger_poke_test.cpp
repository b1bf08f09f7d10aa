// The debugger's byte writes into the video chip's memories leave the chip as its data
// port would: the same memory, sprite table cache, pattern marks and colours.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core.h"
#include "machine.h"
#include "vdp.h"
#include "vdp_fakes.h"

namespace vdp_debugger_poke_test {

namespace {

// Checks that storing a word as two debugger pokes has the same effect as one write through the
// chip's data port. Each case builds a fresh machine, writes through one path and copies the
// chip's memories and derived data into a ChipView; it then does the same through the other path
// and compares the copies. A second test pokes just past the end of each memory and expects both a
// refusal and unchanged contents.
struct ChipView {
    std::vector<uint8_t> vram, sprite_cache, pattern_dirty;
    std::vector<uint16_t> cram, vsram, colours;
};

ChipView view(void)
{
    ChipView v;
    v.vram.assign(vdp.vram, vdp.vram + sizeof vdp.vram);
    v.sprite_cache.assign(vdp.sprite_cache, vdp.sprite_cache + sizeof vdp.sprite_cache);
    v.pattern_dirty.assign(vdp.pattern_dirty, vdp.pattern_dirty + sizeof vdp.pattern_dirty);
    v.cram.assign(vdp.cram, vdp.cram + 64);
    v.vsram.assign(vdp.vsram, vdp.vsram + 40);
    // Entries 0 to 0x3F are the colours of the four lines and 0x40 is the backdrop, hence 0x41
    // entries.
    v.colours.assign(pixel_palette, pixel_palette + 0x41);
    return v;
}

void set_up(bool h40)
{
    vdp_test_md_mode5(0, h40);
    // Register 5 holds the table address divided by 0x200: 0x7C gives 0xF800, 0x78 gives 0xF000.
    vdp_write_register(5, h40 ? 0x7C : 0x78, 0);  // sprite table at $F800 or $F000
    vdp_write_register(7, 0x21, 0);               // backdrop: line 2, entry 1
}

}  // namespace

TEST(VdpDebuggerPoke, WordWrittenAsTwoBytesMatchesTheDataPort)
{
    struct Case {
        const char *name;
        bool h40;
        uint32_t code;  // 1 VRAM, 3 CRAM, 5 VSRAM
        uint32_t address;
        uint16_t word;  // as the 68000 writes it
    };
    // CRAM address 0x42 is entry 0x21, the one register 7 selects, so that write has to reach the
    // backdrop colour as well as its own.
    const Case cases[] = {
        {"vram in the H32 sprite table", false, 0x01, 0xF1FC, 0x1234},
        {"vram in the H40 sprite table", true, 0x01, 0xFBFC, 0xABCD},
        {"vram outside the sprite table", true, 0x01, 0xF7FE, 0x5678},
        {"cram colour of a line", false, 0x03, 0x26, 0x0ECA},
        {"cram backdrop entry", false, 0x03, 0x42, 0x0E0E},
        {"vsram", false, 0x05, 0x06, 0x07FF},
    };
    const int spaces[6] = {0, CORE_MEMORY_VRAM, 0, CORE_MEMORY_CRAM, 0, CORE_MEMORY_VSRAM};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_up(c.h40);
        // The command takes two words, low address bits first. For VRAM at 0xF1FC they are 0x71FC
        // and 0x0003; for VSRAM at 6 they are 0x4006 and 0x0010.
        vdp_write_control_68k(((c.code & 3) << 14) | (c.address & 0x3FFF));
        vdp_write_control_68k(((c.code & 0x3C) << 2) | (c.address >> 14));
        vdp.write_data_68k(c.word);
        const ChipView by_port = view();

        // Start again from a new machine; otherwise the pokes would find the port's result already
        // in place and the comparison would prove nothing.
        set_up(c.h40);
        // High byte at the even address, as the 68000 orders a word.
        core_memory_poke(spaces[c.code], c.address, (uint8_t)(c.word >> 8));
        core_memory_poke(spaces[c.code], c.address + 1, (uint8_t)c.word);
        const ChipView by_poke = view();

        EXPECT_EQ(by_poke.vram, by_port.vram);
        EXPECT_EQ(by_poke.sprite_cache, by_port.sprite_cache);
        EXPECT_EQ(by_poke.pattern_dirty, by_port.pattern_dirty);
        EXPECT_EQ(by_poke.cram, by_port.cram);
        EXPECT_EQ(by_poke.vsram, by_port.vsram);
        EXPECT_EQ(by_poke.colours, by_port.colours);
        EXPECT_EQ(core_memory_peek(spaces[c.code], c.address), c.word >> 8);
        EXPECT_EQ(core_memory_peek(spaces[c.code], c.address + 1), c.word & 0xFF);
    }
}

TEST(VdpDebuggerPoke, OutsideTheSpaceNothingChanges)
{
    set_up(true);
    const ChipView before = view();
    const struct {
        int space;
        // The first address past each memory: 64 KB of VRAM, 64 colour words (128 bytes) and 40
        // scroll words (80 bytes). Space 7 is refused even at address 0.
        uint32_t address;
    } cases[] = {{CORE_MEMORY_VRAM, 0x10000}, {CORE_MEMORY_CRAM, 128}, {CORE_MEMORY_VSRAM, 80}, {7, 0}};
    for (const auto &c : cases) {
        core_memory_poke(c.space, c.address, 0x5A);
        EXPECT_EQ(core_memory_peek(c.space, c.address), -1) << c.space;
    }
    const ChipView after = view();
    EXPECT_EQ(after.vram, before.vram);
    EXPECT_EQ(after.cram, before.cram);
    EXPECT_EQ(after.vsram, before.vsram);
}

}  // namespace vdp_debugger_poke_test
