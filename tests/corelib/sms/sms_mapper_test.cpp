// The mappers on generated ROMs whose bytes hold their 8 KB bank's number: detection, each
// kind's banking, the cartridge RAMs, and windows that stay inside the cartridge block.
#include "sms_fixture.h"

#include <cstring>

#include "memmap.h"
#include "test_cases.h"

namespace {

// One store or one expected read: in writes the value goes to poke, in reads it is what peek must
// return.
struct Access {
    uint16_t address;
    uint8_t value;
};

// One cartridge and what it must do. The writes are made in order; kind is what the machine must
// hold after the last of them, and the reads are checked only then. An option of 0 leaves the
// choice to detection.
struct MapperCase {
    const char *name;
    uint32_t size;
    uint16_t hardware;
    uint8_t option;  // the host's mapper choice
    bool from_ram;   // the writes come from code running at 0xC000
    std::vector<Access> writes;
    uint8_t kind;
    std::vector<Access> reads;
};

// The expected numbers follow from the ROM's pattern. In sega_bank_masked the ROM has eight 16 KB
// banks, so 0x0B falls to bank 3 and 0x4000 reads 6. In sega_at_second_write the first write
// leaves slot 2 on its preset bank 2, hence 4. In 4pak_from_ram slot 2 takes 0x10 from the first
// register plus 3, bank 19, which reads 38. In janggun 0x44 maps bank 4 with the bits of each byte
// reversed, so 8 and 9 read as 0x10 and 0x90.
const MapperCase mapper_cases[] = {
    {"sega_at_second_write",
     0x80000,
     HW_SMS,
     0,
     false,
     {{0xFFFF, 0}, {0xFFFE, 5}},
     SMS_MAPPER_SEGA,
     {{0x4000, 10}, {0x8000, 4}}},
    {"sega_slots",
     0x80000,
     HW_SMS,
     SMS_MAPPER_SEGA,
     false,
     {{0xFFFD, 3}, {0xFFFE, 4}, {0xFFFF, 5}},
     SMS_MAPPER_SEGA,
     {{0x0000, 0}, {0x03FF, 0}, {0x0400, 6}, {0x4000, 8}, {0x8000, 10}, {0xA000, 11}}},
    {"sega_bank_masked", 0x20000, HW_SMS, 0, false, {{0xFFFE, 0x0B}}, SMS_MAPPER_SEGA, {{0x4000, 6}}},
    {"codemasters_ram",
     0x40000,
     HW_SMS,
     0,
     false,
     {{0x0000, 0x81}, {0x4000, 0x85}, {0xA000, 0x77}},
     SMS_MAPPER_CODEM,
     {{0x0000, 2}, {0x4000, 10}, {0xA000, 0x77}, {0xA001, 0}}},
    {"codemasters_slot2", 0x40000, HW_SMS, 0, false, {{0x8000, 3}}, SMS_MAPPER_CODEM, {{0x8000, 6}, {0xA000, 7}}},
    {"korea", 0x40000, HW_SMS, 0, false, {{0xA000, 3}}, SMS_MAPPER_KOREA, {{0x8000, 6}, {0xA000, 7}}},
    {"korea_msx",
     0x40000,
     HW_SMS,
     0,
     false,
     {{0x0002, 5}, {0x0001, 9}},
     SMS_MAPPER_MSX,
     {{0x4000, 5}, {0xA000, 9}, {0x0000, 0}}},
    {"zero_at_0_changes_nothing", 0x40000, HW_SMS, 0, false, {{0x0000, 0}}, SMS_MAPPER_AUTO, {{0x4000, 2}}},
    {"xin1_from_ram", 0x80000, HW_SMS, 0, true, {{0xFFFF, 3}}, SMS_MAPPER_XIN1, {{0x0000, 12}, {0x4000, 14}}},
    {"xin1_needs_ram", 0x80000, HW_SMS, 0, false, {{0xFFFF, 3}}, SMS_MAPPER_SEGA, {{0x0000, 0}, {0x8000, 6}}},
    {"4pak_from_ram",
     0x80000,
     HW_SMS,
     0,
     true,
     {{0x3FFE, 0x11}, {0x7FFF, 2}, {0xBFFF, 3}},
     SMS_MAPPER_4PAK,
     {{0x0000, 34}, {0x4000, 4}, {0x8000, 38}}},
    {"4pak_slot2_sum_mirrors", 0x40000, HW_SMS, 0, true, {{0x3FFE, 0x30}, {0xBFFF, 3}}, SMS_MAPPER_4PAK, {{0x8000, 6}}},
    {"4pak_needs_ram", 0x80000, HW_SMS, 0, false, {{0x3FFE, 1}}, SMS_MAPPER_AUTO, {{0x0000, 0}}},
    {"janggun",
     0x40000,
     HW_SMS,
     SMS_MAPPER_JANGGUN,
     false,
     {{0xFFFE, 0x03}, {0xFFFF, 0x44}},
     SMS_MAPPER_JANGGUN,
     {{0x4000, 6}, {0x6000, 7}, {0x8000, 0x10}, {0xA000, 0x90}}},
    {"janggun_8k",
     0x40000,
     HW_SMS,
     SMS_MAPPER_JANGGUN,
     false,
     {{0x6000, 5}, {0xA000, 0x3F}},
     SMS_MAPPER_JANGGUN,
     {{0x6000, 5}, {0xA000, 31}}},
    {"nemesis",
     0x40000,
     HW_SMS,
     SMS_MAPPER_NEMESIS,
     false,
     {},
     SMS_MAPPER_NEMESIS,
     {{0x0000, 15}, {0x2000, 1}, {0x4000, 2}, {0x6000, 3}, {0x8000, 4}, {0xA000, 5}}},
    {"taiwan_8k",
     0x10000,
     HW_SMS | HW_SG,
     0,
     false,
     {{0x2000, 0x42}},
     SMS_MAPPER_TAIWAN8K,
     {{0x2000, 0x42}, {0x2001, 0}, {0x8000, 4}}},
    {"taiwan_ignores_x5", 0x8000, HW_SMS | HW_SG, 0, false, {{0x2005, 1}}, SMS_MAPPER_AUTO, {{0x2005, 1}}},
    {"xor",
     0x40000,
     HW_SMS,
     0,
     false,
     {{0x2000, 0}},
     SMS_MAPPER_XOR,
     {{0x4000, 31}, {0x6000, 30}, {0x8000, 29}, {0xA000, 28}}},
    {"xor_mirrors_small_rom",
     0x10000,
     HW_SMS,
     0,
     false,
     {{0x2000, 0x01}},
     SMS_MAPPER_XOR,
     {{0x4000, 6}, {0x6000, 7}, {0x8000, 4}, {0xA000, 5}}},
    {"sc3000_32k_ram",
     0x8000,
     HW_SMS | HW_SC,
     0,
     false,
     {{0x9000, 0x5A}},
     SMS_MAPPER_32K,
     {{0x9000, 0x5A}, {0x0000, 0}}},
    {"sc3000_large_rom_no_ram", 0x10000, HW_SMS | HW_SC, 0, false, {{0x9000, 0x5A}}, SMS_MAPPER_AUTO, {{0x9000, 4}}},
};

class SmsMapper : public SmsTest, public ::testing::WithParamInterface<MapperCase> {};

TEST_P(SmsMapper, SelectsAndBanks)
{
    const MapperCase &c = GetParam();
    make_banked(c.size);
    // The option has to be in place before insert sets up the memory map and powers on.
    LumoIn.sms_mapper = c.option;
    insert(c.hardware);
    // xin1 and 4pak are detected only from code running in RAM: the same 0xFFFF write made from
    // ROM picks Sega in xin1_needs_ram. poke does not execute anything, so placing PC is enough.
    if (c.from_ram) Cz80_Set_Reg(&CZ80, CZ80_PC, 0xC000);
    for (const Access &w : c.writes) poke(w.address, w.value);
    EXPECT_EQ(Lumo.ms.mapper_kind, c.kind);
    for (const Access &r : c.reads) EXPECT_EQ(peek(r.address), r.value) << std::hex << r.address;
    // The log line is expected only where detection picked a kind, not where the host chose one or
    // auto remained.
    if (c.kind != SMS_MAPPER_AUTO && c.option == 0) {
        EXPECT_GE(logged(std::string("autodetected ") + mappers[c.kind] + " mapper"), 1);
    }
}

VANTREL_PRINT_CASE_BY_NAME(MapperCase)
INSTANTIATE_TEST_SUITE_P(Kinds, SmsMapper, ::testing::ValuesIn(mapper_cases), case_name<MapperCase>);

TEST_F(SmsTest, AutoIsKeptAfter51ExaminedWrites)
{
    make_banked(0x40000);
    insert();
    // A 1 at 0x1234 fits no kind, so each store uses up one examined write without settling the
    // mapper.
    for (int i = 0; i < 51; i++) poke(0x1234, 1);
    EXPECT_EQ(Lumo.ms.detect_count, 51);
    // With detection still open this store would select Sega. Now 0x4000 stays on its preset 16 KB
    // bank 1 and reads 2.
    poke(0xFFFE, 5);
    EXPECT_EQ(Lumo.ms.mapper_kind, SMS_MAPPER_AUTO);
    EXPECT_EQ(peek(0x4000), 2);
    EXPECT_EQ(peek(0xC000 + 0x1FFE), 5);  // still stored in RAM
}

TEST_F(SmsTest, SegaRemapsOnlyOnAChangedValue)
{
    make_banked(0x40000);
    insert();
    poke(0xFFFE, 1);  // the preset value: Sega without a remap
    EXPECT_EQ(Lumo.ms.mapper_kind, SMS_MAPPER_SEGA);
    poke(0xFFFE, 5);
    EXPECT_EQ(peek(0x4000), 10);
    // A marker mapping shows whether the next write maps again.
    z80_map_set(z80_read_map, 0x4000, 0x43FF, (uintptr_t)LumoMem.zram, 0);
    poke(0xFFFE, 5);
    // Mapping bank 5 again would replace the marker and read 10. The marker shows the first byte
    // of RAM, which power-on fills with 0xF0 for this headerless ROM, so the two results differ.
    EXPECT_EQ(peek(0x4000), LumoMem.zram[0]);
    poke(0xFFFE, 6);
    EXPECT_EQ(peek(0x4000), 12);
}

TEST_F(SmsTest, SegaBatteryRamPages)
{
    make_banked(0x40000);
    LumoIn.sms_mapper = SMS_MAPPER_SEGA;
    insert();
    poke(0xFFFC, 0x08);
    // Cleared after the mapping write, so the flag checked below reflects the RAM store alone.
    Lumo.sram.changed = 0;
    poke(0x8000, 0x11);
    EXPECT_EQ(Lumo.sram.data[0], 0x11);
    EXPECT_EQ(Lumo.sram.changed, 1);
    Lumo.sram.changed = 0;
    poke(0x8000, 0x11);  // the same byte again
    EXPECT_EQ(Lumo.sram.changed, 0);
    // 0x0C selects the second 16 KB page: 0xBFFF lands at 0x4000 + 0x3FFF = 0x7FFF, and 0x8000
    // reads that page's untouched zero instead of 0x11.
    poke(0xFFFC, 0x0C);
    poke(0xBFFF, 0x22);
    EXPECT_EQ(Lumo.sram.data[0x7FFF], 0x22);
    EXPECT_EQ(peek(0x8000), 0);
    poke(0xFFFC, 0x08);
    EXPECT_EQ(peek(0x8000), 0x11);
    poke(0xFFFC, 0x00);  // ROM again, writes to the mapper
    EXPECT_EQ(peek(0x8000), 4);
    poke(0xFFFC, 0x01);
    EXPECT_EQ(logged("01 written to control reg!"), 1);
}

// Every register of every kind set to extremes, then every page read at both ends: a window
// past the cartridge block meets the guard page after it.
TEST_F(SmsTest, WindowsStayInsideTheCartridgeBlock)
{
    // None of these is a power of two, and three end one byte into a new bank or half bank.
    // 0x10001 doubles the block to 0x20000; the others sit in 64 KB.
    const uint32_t sizes[] = {0xA000, 0x5001, 0x10001, 0x2001};
    const uint8_t values[] = {0xFF, 0x7F, 0xC0, 0x3F};
    for (uint32_t size : sizes) {
        // Starts at 1 because 0 would leave the kind to detection, while here each kind is forced.
        for (uint8_t kind = 1; kind < SMS_MAPPER_COUNT; kind++) {
            make_banked(size);
            LumoIn.sms_mapper = kind;
            insert(kind == SMS_MAPPER_TAIWAN8K ? HW_SMS | HW_SG : HW_SMS);
            // The table's xin1 and 4pak cases write from RAM code, so PC is put there for all
            // kinds.
            Cz80_Set_Reg(&CZ80, CZ80_PC, 0xC000);
            for (uint8_t v : values) {
                for (uint16_t a : {0x0000, 0x0001, 0x0002, 0x0003, 0x2000, 0x3FFE, 0x4000, 0x6000, 0x7FFF, 0x8000,
                                   0xA000, 0xBFFF, 0xFFFC, 0xFFFD, 0xFFFE, 0xFFFF})
                    poke(a, v);
                uint32_t sum = 0;
                // Steps of 0x200 that also read offset 0x1FF touch both ends of each 1 KB map
                // page. A stray window faults here and ends the test program rather than failing
                // an EXPECT; the sum only gives the reads a use.
                for (uint32_t a = 0; a < 0x10000; a += 0x200) sum += peek((uint16_t)a) + peek((uint16_t)(a + 0x1FF));
                (void)sum;
            }
        }
    }
    LumoIn.sms_mapper = 0;
}

}  // namespace
