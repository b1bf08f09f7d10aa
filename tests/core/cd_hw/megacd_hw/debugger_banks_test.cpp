// The debugger's byte writes into PRG-RAM, word RAM and the cartridge ROM: each changes the
// one stored byte the 68000's (or the Z80's) view names, and outside a space nothing.
#include <cstring>
#include <vector>

#include "cartridge/md_cart.h"
#include "core.h"
#include "cpu_68000/cpu68k.h"
#include "mcd_fixture.h"

namespace debugger_banks_test {

namespace {

// The values index the snapshot's vectors and bound the loops over the memories, so NONE has to
// stay last. It stands for both no byte expected to change and no bank mapped.
enum Memory { PRG, WORD_2M, WORD_1M_0, WORD_1M_1, ROM, NONE };
const uint32_t ROM_WINDOW = 0x40000;  // the part of the slot's buffer the cases reach

// Null for NONE is used on purpose: it becomes the base of a map entry that holds no word RAM.
uint8_t *memory(int m)
{
    switch (m) {
    case PRG: return megacd_hw.prg_ram;
    case WORD_2M: return megacd_hw.word_ram_2m;
    case WORD_1M_0: return megacd_hw.word_ram_1m[0];
    case WORD_1M_1: return megacd_hw.word_ram_1m[1];
    case ROM: return cart_rom_buffer();
    default: return nullptr;
    }
}
uint32_t memory_size(int m)
{
    switch (m) {
    case PRG: return MEGACD_PRG_RAM_SIZE;
    case WORD_2M: return MEGACD_WORD_RAM_SIZE;
    case WORD_1M_0:
    case WORD_1M_1: return MEGACD_WORD_RAM_1M_SIZE;
    default: return ROM_WINDOW;
    }
}

// Full copies of all five memories, so a byte changed in the wrong bank shows as well as one at
// the wrong offset.
std::vector<std::vector<uint8_t>> snapshot(void)
{
    std::vector<std::vector<uint8_t>> s;
    for (int m = PRG; m < NONE; m++) s.emplace_back(memory(m), memory(m) + memory_size(m));
    return s;
}

}  // namespace

class DebuggerBanks : public MegaCdMachine {};

TEST_F(DebuggerBanks, PokeChangesTheOneStoredByte)
{
    struct Case {
        const char *name;
        uint8_t model;
        bool one_mega;
        uint8_t cd_area_bank;    // 0x40 when a cartridge boots the unit
        int block_20, block_60;  // the 1M bank the main 68000's map holds there
        int space;
        uint32_t address;
        int memory;
        uint32_t stored;
    };
    const uint8_t MD = MODEL_MEGA_DRIVE, CD = MODEL_MEGA_CD, SMS = MODEL_SMS;
    // On the 68000 side words are kept in host order, so the stored offset is the address with its
    // lowest bit flipped: 0x12345 is byte 0x12344. The Master System's ROM is kept as plain bytes,
    // so 0x00101 stays. In 1M mode a disc boot finds the bank through block $20 and a cartridge
    // boot through block $60, which is why the two cases with the same map expect different banks.
    const Case cases[] = {
        {"PRG-RAM first byte", CD, false, 0, NONE, NONE, CORE_MEMORY_PRG_RAM, 0x00000, PRG, 0x00001},
        {"PRG-RAM last byte", CD, false, 0, NONE, NONE, CORE_MEMORY_PRG_RAM, 0x7FFFF, PRG, 0x7FFFE},
        {"PRG-RAM past its end", CD, false, 0, NONE, NONE, CORE_MEMORY_PRG_RAM, 0x80000, NONE, 0},
        {"PRG-RAM on a Mega Drive", MD, false, 0, NONE, NONE, CORE_MEMORY_PRG_RAM, 0x00100, NONE, 0},
        {"2M word RAM last word", CD, false, 0, NONE, NONE, CORE_MEMORY_WORD_RAM, 0x3FFFE, WORD_2M, 0x3FFFF},
        {"2M word RAM past its end", CD, false, 0, NONE, NONE, CORE_MEMORY_WORD_RAM, 0x40000, NONE, 0},
        {"1M bank of a disc boot", CD, true, 0x00, WORD_1M_1, WORD_1M_0, CORE_MEMORY_WORD_RAM, 0x12345, WORD_1M_1,
         0x12344},
        {"1M bank of a cartridge boot", CD, true, 0x40, WORD_1M_1, WORD_1M_0, CORE_MEMORY_WORD_RAM, 0x00010, WORD_1M_0,
         0x00011},
        {"1M bank past its end", CD, true, 0x00, WORD_1M_0, NONE, CORE_MEMORY_WORD_RAM, 0x20000, NONE, 0},
        {"1M bank not mapped", CD, true, 0x00, NONE, WORD_1M_0, CORE_MEMORY_WORD_RAM, 0x00000, NONE, 0},
        {"word RAM on a Mega Drive", MD, false, 0, NONE, NONE, CORE_MEMORY_WORD_RAM, 0x00000, NONE, 0},
        {"ROM of a Mega Drive game", MD, false, 0, NONE, NONE, CORE_MEMORY_ROM, 0x00101, ROM, 0x00100},
        {"ROM of a Master System game", SMS, false, 0, NONE, NONE, CORE_MEMORY_ROM, 0x00101, ROM, 0x00101},
        {"ROM past the slot's buffer", MD, false, 0, NONE, NONE, CORE_MEMORY_ROM, MD_ROM_CAPACITY, NONE, 0},
    };
    // The cases overwrite global state directly; all of it is kept here and put back after the
    // loop.
    const uint8_t saved_model = console_model;
    const uint16_t saved_mode = megacd_hw.regs[MCD_REG_MEMORY];
    const uint8_t saved_bank = megacd_hw.cd_area_bank;
    const Cpu68kMapEntry saved_20 = cpu68k_main_state.memory_map[0x20];
    const Cpu68kMapEntry saved_60 = cpu68k_main_state.memory_map[0x60];
    // Multiplying by 7 and adding the memory's number makes neighbouring bytes, and the same
    // offset in different memories, hold different values.
    for (int m = PRG; m < NONE; m++)
        for (uint32_t i = 0; i < memory_size(m); i++) memory(m)[i] = (uint8_t)(i * 7 + m);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        console_model = c.model;
        // The 1M bit is cleared first and set only where the case asks for it, so nothing carries
        // over from the case before. The register is written directly, which leaves word RAM and
        // the map as they are.
        megacd_hw.regs[MCD_REG_MEMORY] = (uint16_t)(saved_mode & ~MCD_MODE_1M);
        if (c.one_mega) megacd_hw.regs[MCD_REG_MEMORY] |= MCD_MODE_1M;
        megacd_hw.cd_area_bank = c.cd_area_bank;
        // Only the base pointers change, since they tell which 1M bank the main CPU has in that
        // block.
        cpu68k_main_state.memory_map[0x20].base = (uint16_t *)memory(c.block_20);
        cpu68k_main_state.memory_map[0x60].base = (uint16_t *)memory(c.block_60);
        // Taken anew for each case, because the bytes poked by earlier cases stay changed.
        std::vector<std::vector<uint8_t>> expected = snapshot();
        // The complement always differs from the stored byte, so a poke that did nothing cannot
        // pass. Cases outside a space write 0xA5, expect no change in any memory, and read back
        // -1.
        const uint8_t byte = c.memory == NONE ? 0xA5 : (uint8_t)~expected[c.memory][c.stored];
        if (c.memory != NONE) expected[c.memory][c.stored] = byte;

        core_memory_poke(c.space, c.address, byte);
        EXPECT_EQ(core_memory_peek(c.space, c.address), c.memory == NONE ? -1 : byte);
        const std::vector<std::vector<uint8_t>> after = snapshot();
        for (int m = PRG; m < NONE; m++) EXPECT_TRUE(after[m] == expected[m]) << "memory " << m;
    }
    console_model = saved_model;
    megacd_hw.regs[MCD_REG_MEMORY] = saved_mode;
    megacd_hw.cd_area_bank = saved_bank;
    cpu68k_main_state.memory_map[0x20] = saved_20;
    cpu68k_main_state.memory_map[0x60] = saved_60;
}

}  // namespace debugger_banks_test
