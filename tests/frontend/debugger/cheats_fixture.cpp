/*
 * Puts the globals the cheat engine works on into a known state for each case and back to rest
 * after it. SetUp empties the list and points the log at a fresh file; a case then calls start for
 * a filled ROM, zeroed RAM and idle input, and reads the outcome back through log_text and
 * rom_word.
 */
#include "cheats_fixture.h"

#include <cstring>
#include <string>
#include <fstream>
#include <iterator>

#include "base/app_settings.h"
#include "base/paths.h"
#include "cartridge/md_cart.h"
#include "core/host.h"
#include "debugger/cheat_engine.h"
#include "base/log.h"
#include "machine.h"
#include "ops/shell_ops.h"

void CheatsTest::SetUp()
{
    shell_ops_reset_all();
    std::memset(&cheat_list, 0, sizeof cheat_list);
    cheat_freeze_host = CheatFreezeHost{};
    app_settings.cheats_enabled = 1;
    app_settings.log = 1;
    // One log per process: CTest runs the cases side by side.
    log_file = ::testing::TempDir() + "cheats_test" + std::to_string(platform_process_id()) + ".log";
    // log_text returns the whole file, so text left under the same name would show up in this
    // case's checks.
    std::remove(log_file.c_str());
    log_set_path(log_file.c_str());
}

void CheatsTest::TearDown()
{
    cheats_clear();
    game_running = 0;
    cart_set_rom_size(0);
    log_set_path(nullptr);
    app_settings.log = 0;
    shell_ops_reset_all();
}

void CheatsTest::start(uint8_t model, uint32_t size)
{
    console_model = model;
    uint8_t *rom = cart_rom_buffer();
    for (uint32_t i = 0; i < size; i++) rom[i] = (uint8_t)i;
    cart_set_rom_size(size);
    std::memset(work_ram, 0, sizeof work_ram);
    std::memset(&input_state, 0, sizeof input_state);
    game_running = 1;
}

std::string CheatsTest::log_text() const
{
    std::ifstream in(log_file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint16_t CheatsTest::rom_word(uint32_t address) const
{
    uint16_t w;
    // Address 0x101 reads the bytes at 0x100 and 0x101, in the host's byte order.
    std::memcpy(&w, cart_rom_buffer() + (address & ~1u), 2);
    return w;
}
