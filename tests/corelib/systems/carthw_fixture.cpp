/*
 * Builds and tears down a machine around a generated cartridge whose memory the fixture maps
 * itself. SetUp starts the machine, make_rom supplies the block and fresh save memory, and insert
 * or insert_with_database then starts a module. The cartridge lives in the global Lumo, where
 * insert_with_database picks up the ROM and size, so make_rom has to come before it. TearDown
 * settles who owns the block before unmapping it.
 */
#include "carthw_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cart.h"
#include "cpu_glue.h"
#include "lumo_host.h"

void CartHwTest::SetUp()
{
    carthw_clear_hooks();
    std::memset(&LumoIn, 0, sizeof LumoIn);
    LumoIn.option_word = OPT_DEFAULT;
    LumoIn.region_order = 0x184;
    LumoInit();
    LogCapture::lines.clear();
}

void CartHwTest::TearDown()
{
    carthw_clear_hooks();
    SekFinishIdleDet();
    // The machine's shut-down takes out a cartridge a module moved; the fixture's own block
    // (with its guard page) it frees itself. A module that grew the block remapped it: the
    // old address is no longer the fixture's, and may be anyone's mapping by now.
    if (Lumo.rom != block && Lumo.rom_alloc_size > block_cart) block = nullptr;
    // The block leaves Lumo before LumoExit, so the shut-down finds no cartridge to release and
    // the block is unmapped once, below.
    if (Lumo.rom == block) {
        Lumo.rom = nullptr;
        Lumo.rom_alloc_size = 0;
    }
    LumoExit();
    if (block) plat_munmap(block, block_size);
    block = nullptr;
    Lumo.rom = nullptr;
    Lumo.rom_size = Lumo.rom_alloc_size = 0;
}

void CartHwTest::make_rom(uint32_t size)
{
    // Rounds up to a multiple of 64 KB: 0x8000 gives 0x10000, while 0x100000 stays as it is.
    uint32_t cart = (size + 0xFFFF) & ~0xFFFFu;
    block_size = cart + 0x10000;
    block_cart = cart;
    block = plat_mmap(0, block_size, 0, 0);
    ASSERT_NE(block, nullptr);
    uint16_t *w = static_cast<uint16_t *>(block);
    for (uint32_t o = 0; o < cart; o += 2) w[o / 2] = (uint16_t)(o >> 12);
    for (uint32_t o = cart; o < block_size; o += 2) w[o / 2] = GUARD;
    Lumo.rom = w;
    Lumo.rom_size = size;
    Lumo.rom_alloc_size = cart;

    // The old buffer is freed before the memset wipes the pointer to it.
    std::free(Lumo.sram.data);
    std::memset(&Lumo.sram, 0, sizeof Lumo.sram);
    Lumo.sram.start = 0x200000;
    Lumo.sram.end = 0x203FFF;
    Lumo.sram.flags = SRAM_ENABLED;
    Lumo.sram.size = 0x4000;
    Lumo.sram.data = static_cast<uint8_t *>(std::calloc(1, Lumo.sram.size));
    Lumo.sram.eeprom_lines[0] = 1;
}

void CartHwTest::insert(CarthwStartup startup)
{
    carthw_clear_hooks();
    if (startup) startup();
    LumoMemSetup();
    // Runs after LumoMemSetup, so the module's windows are laid over the machine's map and not
    // wiped by it.
    if (LumoCartMemSetup) LumoCartMemSetup();
    LumoPower();
}

void CartHwTest::insert_with_database(const std::string &text)
{
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Names of parameterised tests hold a slash, as in EachDatabaseNameStartsItsModule/ssf2, which
    // the path would take for a directory.
    for (char &ch : name)
        if (ch == '/') ch = '_';
    const std::string path = ::testing::TempDir() + "carthw_" + name + ".cfg";
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    LumoCartInsert(reinterpret_cast<uint8_t *>(Lumo.rom), Lumo.rom_size, path.c_str());
    std::remove(path.c_str());
}

void CartHwTest::restore(int id, const void *data, uint32_t len)
{
    // A result other than 1 returns here, so the hook never runs on a refused chunk.
    ASSERT_EQ(carthw_chunk_load(id, static_cast<const uint8_t *>(data), len), 1);
    if (LumoLoadStateHook) LumoLoadStateHook();
}

int CartHwTest::logged(const std::string &text) const
{
    int n = 0;
    // Counts matching lines, not matches: a line that holds the text twice adds one.
    for (const CapturedLog &line : LogCapture::lines) n += line.text.find(text) != std::string::npos;
    return n;
}
