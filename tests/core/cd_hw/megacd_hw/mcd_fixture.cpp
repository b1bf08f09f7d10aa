/*
 * Builds a Mega CD with an idling main CPU for each test, then lets the test load a sub CPU
 * program, advance time and look at memory. SetUp must have run before the other helpers touch the
 * machine. Programs and results pass through PRG-RAM as host-order 16-bit words, so tests can
 * write opcodes as plain numbers.
 */
#include "mcd_fixture.h"

#include <cstdio>
#include <cstring>

#include "audio_mix.h"
#include "cd_hw/disc_image.h"
#include "cd_hw/megacd_regs.h"
#include "config.h"
#include "cpu_68000/cpu68k.h"
#include "input_devices.h"
#include "machine.h"
#include "mcd_test_disc.h"
#include "rom_loader.h"
#include "test_machine.h"

namespace {

std::vector<uint16_t> bitmap(720 * 576);

// Takes an even byte address; the halved value indexes words, so $200 is word $100.
void put_bios_word(uint32_t address, uint16_t w) { reinterpret_cast<uint16_t *>(megacd_bios_area())[address >> 1] = w; }


}  // namespace

std::string mcd_temp_path(const char *name)
{
    // The test info is null outside a running test, so call this only from a test or its SetUp and
    // TearDown.
    const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
    return ::testing::TempDir() + "megacd_hw_" + t->name() + "_" + name;
}

void MegaCdMachine::SetUp()
{
    // An idle cartridge program; the console forced to the Mega CD boots the BIOS area.
    std::vector<uint8_t> rom(0x400, 0);
    std::memcpy(rom.data() + 0x100, "SEGA MEGA DRIVE ", 16);
    std::memcpy(rom.data() + 0x1F0, "JUE", 3);
    const std::string path = mcd_temp_path("cart.bin");
    ASSERT_TRUE(mcd_disc_write_file(path, rom.data(), rom.size()));
    test_machine_prepare(bitmap.data());
    core_config.console = MODEL_MEGA_CD;
    ASSERT_TRUE(rom_load_game(path.c_str()));
    std::remove(path.c_str());
    ASSERT_EQ(console_model, MODEL_MEGA_CD);
    megacd_set_boot_cartridge(0);
    core_init();
    ASSERT_EQ(core_audio_init(44100, 0), 0);
    std::memset(megacd_bios_area(), 0, MEGACD_BIOS_SIZE);
    // The vectors must be in place before core_reset, as a 68000 fetches its stack and start
    // address at reset. Word 4, the start's high half, stays 0 from the memset.
    put_bios_word(0, 0x00FF);  // stack $FFFE00, start $200: bra.s to itself
    put_bios_word(2, 0xFE00);
    put_bios_word(6, 0x0200);
    put_bios_word(0x200, 0x60FE);
    core_reset();
}

void MegaCdMachine::TearDown()
{
    disc_image_close();
    for (const char *name : {"disc.iso", "disc.bin", "disc.cue", "disc.sub"}) std::remove(mcd_temp_path(name).c_str());
    cd_drive_reset();
    core_audio_free();
    // This global outlives the fixture, so a test that turns it off must not affect the next.
    megacd_poll_detection = 1;
}

uint16_t &mcd_prg_word(uint32_t address)
{
    return reinterpret_cast<uint16_t *>(megacd_hw.prg_ram)[(address & 0x7FFFF) >> 1];
}

void mcd_start_sub(const std::vector<uint16_t> &program)
{
    // Stack $7F000, start $200. The stack grows down, away from the result word tests keep at
    // $7F100.
    const uint16_t vectors[4] = {0x0007, 0xF000, 0x0000, 0x0200};
    for (uint32_t i = 0; i < 4; i++) mcd_prg_word(2 * i) = vectors[i];
    for (size_t i = 0; i < program.size(); i++) mcd_prg_word(0x200 + 2 * (uint32_t)i) = program[i];
    megacd_regs_write8(0xA12001, 1);  // reset released, bus not requested
}

uint32_t mcd_sub_read16(uint32_t address)
{
    const Cpu68kMapEntry &e = cpu68k_sub_state.memory_map[(address >> 16) & 0xFF];
    // Without a handler the 64 KB bank is plain memory: $080010 reads word 8 of entry 8's base.
    return e.read16 ? e.read16(address) & 0xFFFF : e.base[(address & 0xFFFF) >> 1];
}

void mcd_sub_write16(uint32_t address, uint32_t data)
{
    const Cpu68kMapEntry &e = cpu68k_sub_state.memory_map[(address >> 16) & 0xFF];
    if (e.write16) e.write16(address, data);
    else e.base[(address & 0xFFFF) >> 1] = (uint16_t)data;
}

void mcd_run_lines(int n)
{
    // Times are cumulative: two lines run to 3420, then 6840. Another call starts again at 3420.
    for (int line = 0; line < n; line++) megacd_run((uint32_t)(line + 1) * 3420u);
}

bool mcd_open_iso(int sectors)
{
    const std::vector<uint8_t> iso = mcd_disc_iso(sectors);
    const std::string path = mcd_temp_path("disc.iso");
    if (!mcd_disc_write_file(path, iso.data(), iso.size())) {
        ADD_FAILURE() << "cannot write " << path;
        return false;
    }
    uint8_t header[528];
    if (disc_image_open(path.c_str(), header, sizeof header) <= 0) {
        ADD_FAILURE() << "the ISO was not taken";
        return false;
    }
    cd_drive_reset();
    return true;
}

uint8_t mcd_iso_byte(int s, int j)
{
    // The whole sector is rebuilt for one byte; j must be 0 to 2047.
    uint8_t data[2048];
    mcd_disc_user_data(data, s);
    return data[j];
}
