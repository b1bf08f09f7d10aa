// Battery saves: the file of each memory at its place and size, the Mega CD backup RAM
// formatted when blank and left alone when the game unformatted it, searches of older
// console folders, and failed writes that leave the old file and keep retrying.
#include "frontend/shell/battery_save.h"
#include "frontend/base/whole_files.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "frontend/base/paths.h"
#include "saves_support.h"

namespace {

struct FakeMemories {
    int megacd = 0;
    int is32x = 0;
    std::vector<uint8_t> cart;      // empty: BackupRam off
    std::vector<uint8_t> brm;       // empty: no Mega CD
    std::vector<uint8_t> ram_cart;  // empty: no RAM cartridge
    std::vector<uint8_t> sram32x;
};
FakeMemories *mem;

int fake_running(void) { return save_game && save_game->running; }
int fake_32x(void) { return mem->is32x; }
int fake_megacd(void) { return mem->megacd; }
uint8_t *fake_cart(void) { return mem->cart.empty() ? nullptr : mem->cart.data(); }
uint8_t *fake_brm(void) { return mem->brm.empty() ? nullptr : mem->brm.data(); }
uint8_t *fake_ram_cart(uint32_t *size)
{
    *size = (uint32_t)mem->ram_cart.size();
    return mem->ram_cart.empty() ? nullptr : mem->ram_cart.data();
}
uint8_t *fake_sram32x(uint32_t *size)
{
    *size = (uint32_t)mem->sram32x.size();
    return mem->sram32x.empty() ? nullptr : mem->sram32x.data();
}

std::vector<uint8_t> pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) v[i] = (uint8_t)(seed + i * 7 + (i >> 8));
    return v;
}

class Battery : public SavesTest {
protected:
    void SetUp() override
    {
        SavesTest::SetUp();
        mem = &memories;
        saved_machine = battery_machine;
        battery_machine = {fake_running, fake_32x, fake_megacd, fake_cart, fake_brm, fake_ram_cart, fake_sram32x};
        battery_saving_suspend(0);
    }
    void TearDown() override
    {
        battery_machine = saved_machine;
        mem = nullptr;
        SavesTest::TearDown();
    }
    void megacd_game()
    {
        game.console = "MegaCD";
        memories.megacd = 1;
        memories.brm.assign(BRM_INTERNAL_BYTES, 0xEE);
    }
    FakeMemories memories;
    BatteryMachine saved_machine;
};

}  // namespace

TEST(BackupRamFormat, FooterBytesAndBlockCounts)
{
    const uint8_t internal[BRM_FOOTER_BYTES] = {
        '_',  '_',  '_',  '_',  '_',  '_',  '_',  '_',  '_', '_', '_', 0,   0,   0,   0,   0x40,
        0x00, 0x7D, 0x00, 0x7D, 0x00, 0x7D, 0x00, 0x7D, 0,   0,   0,   0,   0,   0,   0,   0,
        'S',  'E',  'G',  'A',  '_',  'C',  'D',  '_',  'R', 'O', 'M', 0,   1,   0,   0,   0,
        'R',  'A',  'M',  '_',  'C',  'A',  'R',  'T',  'R', 'I', 'D', 'G', 'E', '_', '_', '_'};
    uint8_t footer[BRM_FOOTER_BYTES];
    brm_footer_build(BRM_INTERNAL_BYTES, footer);
    EXPECT_EQ(0, std::memcmp(footer, internal, sizeof footer));

    // RAM cartridges: (size / 64) - 3, its low 16 bits.
    const struct {
        uint32_t size;
        uint16_t blocks;
    } carts[] = {{0x2000, 125}, {0x20000, 2045}, {0x80000, 8189}, {0x400000, 65533}, {0x800000, 0xFFFD}};
    for (const auto &c : carts) {
        brm_footer_build(c.size, footer);
        for (int i = 0; i < 4; i++) EXPECT_EQ(c.blocks, footer[16 + 2 * i] << 8 | footer[17 + 2 * i]) << c.size;
    }

    // Formatted means the last 32 bytes match; the free-block count does not matter.
    std::vector<uint8_t> ram(BRM_INTERNAL_BYTES, 0x55);
    EXPECT_FALSE(brm_is_formatted(ram.data(), BRM_INTERNAL_BYTES));
    brm_format(ram.data(), BRM_INTERNAL_BYTES, 512);
    EXPECT_TRUE(brm_is_formatted(ram.data(), BRM_INTERNAL_BYTES));
    EXPECT_EQ(0, ram[511]);
    EXPECT_EQ(0x55, ram[512]);
    ram[BRM_INTERNAL_BYTES - 48] = 0x12;
    EXPECT_TRUE(brm_is_formatted(ram.data(), BRM_INTERNAL_BYTES));
    ram[BRM_INTERNAL_BYTES - 32] = 'X';
    EXPECT_FALSE(brm_is_formatted(ram.data(), BRM_INTERNAL_BYTES));
}

TEST_F(Battery, CartridgeRamKeptWholeAtItsPlace)
{
    memories.cart = pattern(BATTERY_CART_BYTES, 3);
    ASSERT_EQ(1, battery_ram_save(1));
    std::string srm = game_file("Saves", ".srm");
    EXPECT_EQ(memories.cart, read_bytes(srm));
    EXPECT_TRUE(files_containing(folder, ".tmp").empty());

    std::vector<uint8_t> kept = memories.cart;
    memories.cart.assign(BATTERY_CART_BYTES, 0);
    battery_ram_load();
    EXPECT_EQ(kept, memories.cart);
    EXPECT_FALSE(battery_ram_changed());
    memories.cart[100] ^= 1;
    EXPECT_TRUE(battery_ram_changed());
}

TEST_F(Battery, ShortAndMissingFilesLeaveTheRestOfTheMemory)
{
    memories.cart.assign(BATTERY_CART_BYTES, 0xAA);
    battery_ram_load();  // no file
    EXPECT_EQ(std::vector<uint8_t>(BATTERY_CART_BYTES, 0xAA), memories.cart);

    write_bytes(game_file("Saves", ".srm"), std::vector<uint8_t>(1000, 0x11));
    battery_ram_load();
    EXPECT_EQ(0x11, memories.cart[999]);
    EXPECT_EQ(0xAA, memories.cart[1000]);
    EXPECT_NE(std::string::npos, log_text().find("holds 1000 of 65536 bytes"));
}

// A save file larger than the game's memory (another program's, or another kind) is
// copied whole to ".bak" before the first write, once.
TEST_F(Battery, AnOversizedSaveFileIsKeptAsABackupBeforeTheFirstWrite)
{
    std::string srm = game_file("Saves", ".srm");
    std::vector<uint8_t> big = pattern(1024 * 1024 + 5, 9);
    write_bytes(srm, big);
    memories.cart.assign(BATTERY_CART_BYTES, 0);
    battery_ram_load();
    EXPECT_EQ(std::vector<uint8_t>(big.begin(), big.begin() + BATTERY_CART_BYTES), memories.cart);
    EXPECT_NE(std::string::npos, log_text().find("holds 1048581 bytes, more than the game's 65536"));
    EXPECT_FALSE(exists(srm + ".bak"));  // nothing happens before the game saves

    memories.cart[0] ^= 0xFF;
    ASSERT_EQ(1, battery_ram_save(0));
    EXPECT_EQ(big, read_bytes(srm + ".bak"));
    EXPECT_EQ(memories.cart, read_bytes(srm));
    ASSERT_FALSE(game.notices.empty());
    EXPECT_EQ(
        game.notices.back().rfind("The save file was larger than this game's save memory; the old file is kept as ", 0),
        0u);
    // Later writes leave the backup alone.
    memories.cart[1] ^= 0xFF;
    ASSERT_EQ(1, battery_ram_save(0));
    EXPECT_EQ(big, read_bytes(srm + ".bak"));
}

TEST(TemporaryFiles, NamesThatCarryAProcess)
{
    const struct {
        const char *name;
        unsigned long owner;
    } cases[] = {
        {"vantrel.ini.4242.tmp", 4242},
        {"Sonic.srm.7.tmp", 7},
        {"Sonic.srm.tmp", 0},
        {".12.tmp", 0},
        {"a.12x.tmp", 0},
        {"a.12.TMP", 0},
        {"a.12345678901.tmp", 0},
        {"a.12.tmp.bak", 0},
        {nullptr, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(c.owner, temporary_file_owner(c.name)) << (c.name ? c.name : "null");
}

// A write cut short by a kill leaves "<file>.<pid>.tmp"; opening the game removes the
// ones whose process is gone, and nothing else.
TEST_F(Battery, TemporaryFilesOfAGoneProcessAreRemovedWhenTheGameOpens)
{
    std::string srm = game_file("Saves", ".srm");
    std::string gone = srm + ".2147483644.tmp";  // no such process
    std::string mine = srm + "." + std::to_string(platform_process_id()) + ".tmp";
    std::string other = game_file("Saves", ".srm.tmp");
    std::string state = game_file("States", ".vn3.2147483644.tmp");
    for (const std::string &p : {gone, mine, other, state}) write_bytes(p, {});
    battery_ram_load();
    EXPECT_FALSE(exists(gone));
    EXPECT_FALSE(exists(state));
    EXPECT_TRUE(exists(mine));
    EXPECT_TRUE(exists(other));
    EXPECT_NE(std::string::npos, log_text().find("left by a copy of the program that no longer runs"));
}

TEST_F(Battery, OlderConsoleFolderIsFoundAndNewFilesGoToTheCurrentOne)
{
    std::vector<uint8_t> old = pattern(BATTERY_CART_BYTES, 9);
    write_bytes(game_file("Saves", ".srm", "Pico"), old);
    memories.cart.assign(BATTERY_CART_BYTES, 0);
    battery_ram_load();
    EXPECT_EQ(old, memories.cart);

    memories.cart[0] = 0x42;
    ASSERT_EQ(1, battery_ram_save(2));
    EXPECT_EQ(memories.cart, read_bytes(game_file("Saves", ".srm")));
    EXPECT_EQ(old, read_bytes(game_file("Saves", ".srm", "Pico")));
}

TEST_F(Battery, BlankMegaCdBackupRamIsFormattedAndSaved)
{
    megacd_game();
    battery_ram_load();
    uint8_t footer[BRM_FOOTER_BYTES];
    brm_footer_build(BRM_INTERNAL_BYTES, footer);
    EXPECT_EQ(0, std::memcmp(memories.brm.data() + BRM_INTERNAL_BYTES - 64, footer, 64));
    EXPECT_EQ(0, memories.brm[0]);
    EXPECT_EQ(0xEE, memories.brm[512]);
    ASSERT_EQ(1, battery_ram_save(1));
    EXPECT_EQ(memories.brm, read_bytes(game_file("Saves", ".brm", "MegaCD")));

    // A memory the game left unformatted is not written, and that is no failure.
    std::vector<uint8_t> on_disk = memories.brm;
    std::memset(memories.brm.data() + BRM_INTERNAL_BYTES - 32, 0, 32);
    EXPECT_EQ(1, battery_ram_save(1));
    EXPECT_EQ(on_disk, read_bytes(game_file("Saves", ".brm", "MegaCD")));
}

TEST_F(Battery, RamCartridgeFileIsFormattedWholeAndFoundAtItsOldPlace)
{
    megacd_game();
    memories.ram_cart.assign(0x20000, 0x77);
    battery_ram_load();
    EXPECT_TRUE(brm_is_formatted(memories.ram_cart.data(), 0x20000));
    EXPECT_EQ(0, memories.ram_cart[0x1FFBF]);  // cleared up to the footer
    EXPECT_EQ(0x07, memories.ram_cart[0x20000 - 48]);
    EXPECT_EQ(0xFD, memories.ram_cart[0x20000 - 47]);
    ASSERT_EQ(1, battery_ram_save(1));
    EXPECT_EQ(memories.ram_cart, read_bytes(folder + "/Saves/MegaCD/cart.brm"));

    // Only the old place holds a file: it is read from there.
    std::filesystem::remove(folder + "/Saves/MegaCD/cart.brm");
    std::vector<uint8_t> old = memories.ram_cart;
    old[5] = 0x99;
    write_bytes(folder + "/Saves/cart.brm", old);
    battery_ram_load();
    EXPECT_EQ(old, memories.ram_cart);
}

TEST_F(Battery, ThirtyTwoXSaveRamUsesTheLibrarysSize)
{
    game.console = "32X";
    memories.is32x = 1;
    memories.cart = pattern(BATTERY_CART_BYTES, 1);  // not the 32X game's memory
    memories.sram32x = pattern(0x8000, 5);
    ASSERT_EQ(1, battery_ram_save(1));
    EXPECT_EQ(memories.sram32x, read_bytes(game_file("Saves", ".srm", "32X")));
}

TEST_F(Battery, FailedWriteReportsByModeAndKeepsTheChecksumStale)
{
    memories.cart = pattern(BATTERY_CART_BYTES, 2);
    // A file where the game's folder belongs: nothing can be written under it.
    std::string game_folder = folder + "/Saves/MegaDrive/Sonic";
    write_bytes(game_folder, {0});
    EXPECT_EQ(0, battery_ram_save(0));
    EXPECT_EQ(0, battery_ram_save(0));
    EXPECT_TRUE(battery_ram_changed());
    EXPECT_NE(std::string::npos, log_text().find("The save file "));
    EXPECT_NE(std::string::npos, log_text().find("Sonic.srm could not be written"));
    // Mode 0 notifies at most once a minute, mode 1 shows the box, mode 2 says nothing.
    EXPECT_EQ(1, std::count(game.notices.begin(), game.notices.end(),
                            "The save data could not be written (check the Saves folder)"));
    EXPECT_EQ(0, battery_ram_save(1));
    EXPECT_EQ(1u, game.boxes.size());
    size_t notices = game.notices.size();
    EXPECT_EQ(0, battery_ram_save(2));
    EXPECT_EQ(1u, game.boxes.size());
    EXPECT_EQ(notices, game.notices.size());
    EXPECT_TRUE(files_containing(folder, ".tmp").empty());

    // Once the folder can be made the next try succeeds.
    std::filesystem::remove(game_folder);
    EXPECT_EQ(1, battery_ram_save(0));
    EXPECT_FALSE(battery_ram_changed());
    EXPECT_EQ(memories.cart, read_bytes(game_file("Saves", ".srm")));
}

TEST_F(Battery, NothingWrittenWhileSuspendedOrWithoutAGame)
{
    memories.cart = pattern(BATTERY_CART_BYTES, 4);
    battery_saving_suspend(1);
    EXPECT_EQ(0, battery_ram_save(1));
    battery_saving_suspend(0);
    game.running = 0;
    EXPECT_EQ(0, battery_ram_save(1));
    EXPECT_TRUE(files_containing(folder, ".srm").empty());
}

TEST_F(Battery, WholeFileWritesReplaceOnlyWhenComplete)
{
    std::string target = folder + "/data.bin";
    std::string wtarget = target;
    for (char &c : wtarget)
        if (c == '/') c = '\\';
    write_bytes(target, {1, 2, 3});
    // The temporary name carries this process, so two copies of the program never share it.
    static std::string temporary_seen;
    temporary_seen.clear();
    file_write_atomic_before_move = [](const char *temporary, const char *) { temporary_seen = temporary; };
    EXPECT_EQ(1, file_write_atomic(wtarget.c_str(), "abcd", 4));
    file_write_atomic_before_move = nullptr;
    EXPECT_EQ(wtarget + "." + std::to_string(platform_process_id()) + ".tmp", temporary_seen);
    EXPECT_EQ((std::vector<uint8_t>{'a', 'b', 'c', 'd'}), read_bytes(target));
    EXPECT_EQ(1, file_write_atomic(wtarget.c_str(), "", 0));
    EXPECT_TRUE(exists(target));
    EXPECT_TRUE(read_bytes(target).empty());
    size_t size = 99;
    EXPECT_EQ(nullptr, file_read_all(wtarget.c_str(), &size));  // empty counts as missing
    EXPECT_EQ(0u, size);

    // A target that cannot be replaced (a folder) fails and leaves no temporary file.
    std::filesystem::create_directories(folder + "/sub/dir.bin/inner");
    std::string dir = folder + "/sub/dir.bin";
    for (char &c : dir)
        if (c == '/') c = '\\';
    EXPECT_EQ(0, file_write_atomic(dir.c_str(), "x", 1));
    EXPECT_TRUE(files_containing(folder, ".tmp").empty());
    // Nor is a folder read as a file, whatever length its seek tells.
    EXPECT_EQ(nullptr, file_read_all(dir.c_str(), &size));
    EXPECT_EQ(0u, size);
}
