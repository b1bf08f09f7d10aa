// Assembled 68000 programs bit-bang each type of two-wire EEPROM through the save-memory
// window, type and lines given by the cartridge database: two bytes written at the end of a
// page, then read back after a repeated START.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "carthw_fixture.h"
#include "cpu_glue.h"
#include "test_cases.h"

namespace {

struct ProgramCase {
    const char *name;
    const char *path;
    uint8_t type;
    uint8_t lines[3];  // as the database's "eeprom_lines" gives them: clock, data in, data out
    uint32_t second;   // where the second byte lands
};
VANTREL_PRINT_CASE_BY_NAME(ProgramCase)
const ProgramCase program_cases[] = {
    {"type0", EEPROM0, 0, {1, 0, 0}, 0x7F},
    {"type2", EEPROM2, 2, {9, 8, 7}, 0x7F},
    {"type3", EEPROM3, 3, {8, 0, 0}, 0x7F},
};

class EepromProgram : public CartHwTest, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(EepromProgram, WritesAndReadsBack)
{
    const ProgramCase &c = GetParam();
    std::ifstream f(c.path, std::ios::binary);
    std::vector<uint8_t> program((std::istreambuf_iterator<char>(f)), {});
    ASSERT_GT(program.size(), 0x200u);
    make_rom(0x80000);
    for (size_t i = 0; i < program.size(); i++) reinterpret_cast<uint8_t *>(Lumo.rom)[i ^ 1] = program[i];
    char entry[160];
    std::snprintf(entry, sizeof entry,
                  "[]\ncheck_size_gt=1\nsram_range=0x200000,0x200001\neeprom_type=%d\n"
                  "eeprom_lines=%d,%d,%d\n",
                  c.type, c.lines[0], c.lines[1], c.lines[2]);
    insert_with_database(entry);
    ASSERT_EQ(Lumo.sram.flags, SRAM_ENABLED | SRAM_EEPROM);
    ASSERT_EQ(Lumo.sram.size, 0x2000u);

    const uint8_t *ram = reinterpret_cast<const uint8_t *>(LumoMem.ram);
    for (int line = 0; line < 400 && !ram[2 ^ 1]; line++) {
        Lumo.m68k_target += 488;
        SekExecM68k((int)(Lumo.m68k_target - Lumo.m68k_cycles));
    }
    ASSERT_EQ(ram[2 ^ 1], 1) << "the program did not finish";
    EXPECT_EQ(Lumo.sram.data[0x7E], 0x5A);  // the battery save holds the chip's bytes
    EXPECT_EQ(Lumo.sram.data[0x7F], 0xA5);
    EXPECT_EQ(Lumo.sram.changed, 1);
    EXPECT_EQ(ram[0 ^ 1], 0x5A);
    EXPECT_EQ(ram[1 ^ 1], 0xA5);
}
INSTANTIATE_TEST_SUITE_P(Types, EepromProgram, ::testing::ValuesIn(program_cases), case_name<ProgramCase>);

}  // namespace
