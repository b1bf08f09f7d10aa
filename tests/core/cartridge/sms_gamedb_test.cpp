// The 8-bit game database and what a database hit sets up.
#include <set>

#include "cart8_fixture.h"
#include "config.h"
#include "machine.h"
#include "md_cart.h"
#include "test_cases.h"

TEST(EightBitGameDb, RowsAreUniqueAndWellFormed)
{
    // This set is the list of allowed kinds and, through the comparison with used_kinds at the
    // end, also the list of kinds that must occur in some row. A new kind in the table has to be
    // added here, and a kind whose last row goes has to be taken out.
    const std::set<uint8_t> kinds = {0x00, 0x01, 0x02, 0x03, 0x04, 0x10, 0x11, 0x12, 0x13, 0x14,
                                     0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x20,
                                     0x21, 0x22, 0x23, 0x24, 0x25, 0x40, 0x41, 0x42};
    const std::set<uint8_t> systems = {0x01, 0x02, 0x03, 0x10, 0x20, 0x21, 0x40, 0x41, 0x81};
    std::set<uint32_t> crcs;
    std::set<uint8_t> used_kinds;
    static_assert(sizeof(EightBitGameEntry) == 12, "rows are 12 bytes");
    for (const EightBitGameEntry &row : eightbit_game_db) {
        crcs.insert(row.crc);
        used_kinds.insert(row.mapper);
        EXPECT_TRUE(kinds.count(row.mapper)) << std::hex << row.crc;
        EXPECT_TRUE(systems.count(row.system)) << std::hex << row.crc;
        EXPECT_TRUE(row.region == 0x00 || row.region == 0x80 || row.region == 0xC0) << std::hex << row.crc;
        EXPECT_EQ(row.pad[0] | row.pad[1], 0);
        // The lookup is compared by address, so it has to return the table's own row. Two rows
        // with one CRC would fail here for at least one of them, since a single result cannot
        // point at both.
        EXPECT_EQ(eightbit_game_lookup(row.crc), &row);
    }
    // The set drops repeats, so 302 counts distinct CRCs and changes whenever rows are added or
    // removed.
    EXPECT_EQ(crcs.size(), 302u);
    EXPECT_EQ(used_kinds, kinds);
    EXPECT_EQ(eightbit_game_lookup(0x12345678), nullptr);
}

TEST(EightBitGameDb, Crc32MatchesZlib)
{
    const uint8_t text[] = "123456789";
    // 0xCBF43926 is the standard CRC-32 check value for these nine digits. Length 9 leaves out the
    // string's closing zero byte.
    EXPECT_EQ(eightbit_crc32(text, 9), 0xCBF43926u);
    EXPECT_EQ(eightbit_crc32(text, 0), 0u);
}

struct DbHitCase {
    const char *name;
    uint32_t crc;
    uint8_t mapper, system, region, fm, device, special;
};
VANTREL_PRINT_CASE_BY_NAME(DbHitCase)

class EightBitDbHit : public Cart8Test, public ::testing::WithParamInterface<DbHitCase> {};

TEST_P(EightBitDbHit, SetsKindConsoleRegionAndDevices)
{
    const DbHitCase &c = GetParam();
    core_config.ym2413_mode = 2;
    // Device 1 is set beforehand so that a row with device 0 shows as no change and a row with its
    // own device as a replacement.
    input_state.system[0] = 1;
    start(0x20000, c.crc);
    // Stops the test if the image does not hash to the row's CRC, because the lookup would then
    // miss and the later checks would describe the wrong path.
    ASSERT_EQ(eightbit_crc32(rom.data(), (uint32_t)rom.size()), c.crc);
    EXPECT_EQ(eightbit_cart_hw.mapper, c.mapper);
    EXPECT_EQ(console_model, c.system);
    EXPECT_EQ(eightbit_cart_region(), c.region);
    // Automatic FM: off for a USA Master System start, then the row's flag ORed in.
    EXPECT_EQ(core_config.ym2413_mode, 2 | c.fm);
    EXPECT_EQ(input_state.system[0], c.device ? c.device : 1);
    // A replaced device leaves its earlier kind, 1, in saved_port1_kind; without a replacement the
    // value is -1.
    EXPECT_EQ(saved_port1_kind, c.device ? 1 : -1);
    EXPECT_EQ(md_cart.special & 1, c.special);
}

INSTANTIATE_TEST_SUITE_P(Rows, EightBitDbHit,
                         ::testing::Values(DbHitCase{"Sg1000IIPlainRom", 0x7F7F009D, 0x00, 0x02, 0x00, 0, 0, 0},
                                           DbHitCase{"SmsGraphicBoardUsa", 0x276AA542, 0x00, 0x20, 0x80, 0, 10, 0},
                                           DbHitCase{"SmsSegaMapperFm3dJapan", 0x871562B0, 0x10, 0x20, 0x00, 1, 0, 1},
                                           DbHitCase{"SmsPhaser3dUsa", 0xFBE5CFBB, 0x10, 0x20, 0x80, 0, 7, 1},
                                           DbHitCase{"Sms2SegaMapperEurope", 0x332A847D, 0x10, 0x21, 0xC0, 0, 0, 0},
                                           DbHitCase{"GameGearEepromUsa", 0x2DA8E943, 0x12, 0x40, 0x80, 0, 0, 0},
                                           DbHitCase{"Sms2CodemastersEurope", 0xA577CE46, 0x13, 0x21, 0xC0, 0, 0, 0},
                                           DbHitCase{"PowerBaseFmUsa", 0x47FA618D, 0x10, 0x81, 0x80, 1, 0, 0},
                                           DbHitCase{"Sms32kFfffJapan", 0x00E9809F, 0x42, 0x20, 0x00, 0, 0, 0}),
                         case_name<DbHitCase>);

TEST_F(Cart8Test, ForcedConsoleStaysExceptGameGearInMasterSystemMode)
{
    core_config.console = MODEL_GAME_GEAR;
    console_model = MODEL_GAME_GEAR;
    start(0x20000, 0x6630E5FD);  // a row for the Game Gear in Master System mode
    EXPECT_EQ(console_model, MODEL_GG_SMS);

    cart8_reset_fakes();
    core_config.console = MODEL_SMS;
    console_model = MODEL_SMS;
    start(0x20000, 0x2DA8E943);  // a Game Gear row
    EXPECT_EQ(console_model, MODEL_SMS);
}

TEST_F(Cart8Test, SavedPortKindIsKeptFromTheFirstDevice)
{
    input_state.system[0] = 1;
    // 5 stands for a kind saved earlier. Saving the current 1 over it would lose the port's first
    // setting, so only the device itself changes, from 1 to 10.
    saved_port1_kind = 5;
    start(0x20000, 0x276AA542);
    EXPECT_EQ(saved_port1_kind, 5);
    EXPECT_EQ(input_state.system[0], 10);
}

TEST_F(Cart8Test, LightGunOffsetFollowsTheCrc)
{
    start(0x20000, 0x5359762D);
    EXPECT_EQ(input_state.gun_x_offset, 16);
    EXPECT_EQ(input_state.gun_y_offset, 0);
    cart8_reset_fakes();
    start(0x20000, 0x861B6E79);
    EXPECT_EQ(input_state.gun_x_offset, 20);
}

TEST_F(Cart8Test, FmTurnedOnForJapaneseMasterSystemWithoutHit)
{
    // Mode 2 is automatic, and without a database row the region decides: for Japan bit 0 is
    // added, giving 3.
    core_config.ym2413_mode = 2;
    region_bits = REGION_JAPAN;
    start(0x8000);
    EXPECT_EQ(core_config.ym2413_mode, 3);
    cart8_reset_fakes();
    core_config.ym2413_mode = 1;  // forced on stays as set
    start(0x8000);
    EXPECT_EQ(core_config.ym2413_mode, 1);
}

TEST_F(Cart8Test, FmUnitForcesJapanForTwoGames)
{
    core_config.ym2413_mode = 1;
    start(0x20000, 0x22CCA9BB);  // a USA row
    EXPECT_EQ(eightbit_cart_region(), REGION_JAPAN);
    // The region is worked out at the call from the current mode, so no new start() is needed to
    // see the row's USA value return.
    core_config.ym2413_mode = 0;
    EXPECT_EQ(eightbit_cart_region(), REGION_USA);
}

struct HeaderRegionCase {
    uint8_t model;
    const char *text;
    uint8_t region;
};

TEST_F(Cart8Test, RegionWithoutHitComesFromTheHeaderText)
{
    // The text has to match in full: "SMS Japa" gives 0x80 where "SMS Japan" gives 0x00. The model
    // matters too, as the same "SMS Japan" gives 0x80 on MODEL_MARK3.
    const HeaderRegionCase cases[] = {
        {MODEL_SMS, "", 0x00},
        {MODEL_SMS, "SMS Japan", 0x00},
        {MODEL_GAME_GEAR, "GG Japan", 0x00},
        {MODEL_GAME_GEAR, "GG Export", 0x80},
        {MODEL_SMS, "SMS Export", 0x80},
        {MODEL_SMS, "SMS Japa", 0x80},
        {MODEL_SG1000, "", 0x80},
        {MODEL_MARK3, "SMS Japan", 0x80},
    };
    start(0x8000);
    for (const HeaderRegionCase &c : cases) {
        console_model = c.model;
        snprintf(rom_header_info.region, sizeof rom_header_info.region, "%s", c.text);
        EXPECT_EQ(eightbit_cart_region(), c.region) << c.text << " model " << int(c.model);
    }
    // Here the call matters for its side effect: with MODEL_MARK3 forced it rewrites region_bits
    // from USA to Japan, so the return value is ignored.
    region_bits = REGION_USA;
    core_config.console = MODEL_MARK3;
    eightbit_cart_region();
    EXPECT_EQ(region_bits, REGION_JAPAN);
}
