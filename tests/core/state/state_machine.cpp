#include "state_machine.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "audio_mix.h"
#include "byte_order.h"
#include "cd_hw/megacd_state.h"
#include "config.h"
#include "core_state.h"
#include "frame_loops.h"
#include "host.h"
#include "input_devices.h"
#include "machine.h"
#include "rom_loader.h"
#include "test_machine.h"

namespace {

std::vector<uint16_t> bitmap(720 * 576);

}  // namespace

std::vector<uint8_t> state_md_program(bool hold_z80_bus, bool pico)
{
    std::vector<uint8_t> rom(0x800, 0);
    rom_put_md_header(rom, pico ? "SEGA PICO       " : "SEGA MEGA DRIVE ");
    rom_put_words(rom, 0x200,
                  {
                      0x46FC,
                      0x2700,  // move.w #$2700,sr
                      0x33FC,
                      0x0100,
                      0x00A1,
                      0x1100,  // move.w #$100,$A11100  (bus request)
                      0x33FC,
                      0x0100,
                      0x00A1,
                      0x1200,  // move.w #$100,$A11200  (reset released)
                      0x43F8,
                      0x0500,  // lea $500,a1
                      0x45F9,
                      0x00A0,
                      0x0000,  // lea $A00000,a2
                      0x323C,
                      0x003F,  // move.w #$3F,d1
                      0x14D9,  // zcopy: move.b (a1)+,(a2)+
                      0x51C9,
                      0xFFFC,                                      // dbra d1,zcopy
                      (uint16_t)(hold_z80_bus ? 0x4E71 : 0x33FC),  // move.w #0,$A11100 (the Z80 runs)
                      (uint16_t)(hold_z80_bus ? 0x4E71 : 0x0000),
                      (uint16_t)(hold_z80_bus ? 0x4E71 : 0x00A1),
                      (uint16_t)(hold_z80_bus ? 0x4E71 : 0x1100),
                      0x41F9,
                      0x00C0,
                      0x0004,  // lea $C00004,a0
                      0x30BC,
                      0x8164,  // display on, frame interrupt, Mode 5
                      0x30BC,
                      0x8C81,  // H40
                      0x30BC,
                      0x8F02,  // auto-increment 2
                      0x46FC,
                      0x2000,  // move.w #$2000,sr
                      0x52B9,
                      0x00FF,
                      0x0004,  // idle: addq.l #1,$FF0004
                      0x60F8,  // bra.s idle
                  });
    rom_put_words(rom, 0x300,
                  {
                      0x52B9, 0x00FF, 0x0000,                  // addq.l #1,$FF0000
                      0x23FC, 0xC000, 0x0000, 0x00C0, 0x0004,  // move.l #$C0000000,$C00004 (CRAM 0)
                      0x33F9, 0x00FF, 0x0002, 0x00C0, 0x0000,  // move.w $FF0002,$C00000
                      0x13F9, 0x00FF, 0x0003, 0x00C0, 0x0011,  // move.b $FF0003,$C00011 (PSG)
                      0x4E73,                                  // rte
                  });
    rom_put_words(rom, 0x340, {0x4E73});
    // Z80: di; ld sp,$2000; ld hl,$7F11; ld a,$90; ld (hl),a; ld a,$28; ld ($4000),a;
    // ld a,$F0; ld ($4001),a
    // loop: ld a,($1F00); inc a; ld ($1F00),a; and $0F; or $80; ld (hl),a; ld a,5;
    // ld (hl),a; jr loop
    rom_put_bytes(rom, 0x500, {0xF3, 0x31, 0x00, 0x20, 0x21, 0x11, 0x7F, 0x3E, 0x90, 0x77, 0x3E, 0x28, 0x32,
                               0x00, 0x40, 0x3E, 0xF0, 0x32, 0x01, 0x40, 0x3A, 0x00, 0x1F, 0x3C, 0x32, 0x00,
                               0x1F, 0xE6, 0x0F, 0xF6, 0x80, 0x77, 0x3E, 0x05, 0x77, 0x18, 0xEF});
    return rom;
}

std::vector<uint8_t> state_8bit_program(bool mode4)
{
    std::vector<uint8_t> rom(0x8000, 0);
    // di; im 1; ld sp,$DFF0; ld hl,$0080; ld b,12; ld c,$BF; otir; ei
    // loop: ld hl,($C000); inc hl; ld ($C000),hl; jr loop
    rom_put_bytes(rom, 0x00, {0xF3, 0xED, 0x56, 0x31, 0xF0, 0xDF, 0x21, 0x80, 0x00, 0x06, 0x0C, 0x0E, 0xBF,
                              0xED, 0xB3, 0xFB, 0x2A, 0x00, 0xC0, 0x23, 0x22, 0x00, 0xC0, 0x18, 0xF7});
    // $38: push af; in a,($BF); ld a,($C002); inc a; ld ($C002),a; out ($BF),a;
    // and $0F; or $90; out ($7F),a; ld a,$87; out ($BF),a; pop af; ei; reti
    rom_put_bytes(rom, 0x38, {0xF5, 0xDB, 0xBF, 0x3A, 0x02, 0xC0, 0x3C, 0x32, 0x02, 0xC0, 0xD3, 0xBF, 0xE6,
                              0x0F, 0xF6, 0x90, 0xD3, 0x7F, 0x3E, 0x87, 0xD3, 0xBF, 0xF1, 0xFB, 0xED, 0x4D});
    rom_put_bytes(rom, 0x66, {0xED, 0x45});  // retn
    // Registers 0 (Mode 4 or Graphics I), 1 (display and frame interrupt on), 2, 5, 6, 10.
    rom_put_bytes(rom, 0x80,
                  {(uint8_t)(mode4 ? 0x04 : 0x00), 0x80, 0x60, 0x81, 0xFF, 0x82, 0xFF, 0x85, 0xFB, 0x86, 0xFF, 0x8A});
    std::memcpy(rom.data() + 0x7FF0, "TMR SEGA", 8);
    return rom;
}

static bool load_path(const char *path, uint8_t forced_console = 0)
{
    test_machine_prepare(bitmap.data());
    core_config.console = forced_console;
    frame_bitmap.viewport = FrameViewport{0, 0, 0, 0, 0, 0, 3};
    if (!rom_load_game(path)) return false;
    core_init();
    if (core_audio_init(44100, 0) != 0) return false;
    core_reset();
    game_running = 1;
    return true;
}

bool state_machine_load(const std::vector<uint8_t> &image, const char *ext, uint8_t forced_console)
{
    // CTest runs tests side by side: each test writes a file of its own name.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string path = ::testing::TempDir() + "state_" + (test ? test->test_suite_name() : "") + "_" +
                       (test ? test->name() : "") + ext;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    bool loaded = load_path(path.c_str(), forced_console);
    std::remove(path.c_str());
    return loaded;
}

bool state_machine_load_testdata(const char *name)
{
    std::string path = std::string(VANTREL_TESTDATA) + "/" + name;
    return load_path(path.c_str());
}

std::vector<uint32_t> state_machine_run(int frames)
{
    std::vector<uint32_t> crcs;
    for (int i = 0; i < frames; i++) {
        test_machine_run_frame(0);
        // The shell mixes the frame's sound right after the frame.
        static int16_t sound[2 * 4096];
        core_audio_mix_frame(sound, 4096);
        uLong crc = crc32(0, reinterpret_cast<const Bytef *>(bitmap.data()), (uInt)(bitmap.size() * sizeof bitmap[0]));
        crcs.push_back((uint32_t)crc);
    }
    return crcs;
}

std::vector<uint8_t> state_machine_save(void)
{
    std::vector<uint8_t> state(CORE_STATE_MAX_SIZE);
    int32_t n = core_state_save(state.data());
    state.resize(n > 0 ? (size_t)n : 0);
    return state;
}

MegaCdBlockFake mcd_block;

namespace {

bool older_signature(const uint8_t *signature)
{
    return signature[11] == '1' && signature[13] == '7' && signature[15] == '5';
}

}  // namespace

uint32_t megacd_state_size(void) { return MCD_BLOCK_SIZE; }

uint32_t megacd_save_state(uint8_t *buffer)
{
    std::memcpy(buffer, "MCDB", 4);
    put_le32(buffer + 4, mcd_block.value);
    std::memset(buffer + 8, 0xCD, MCD_BLOCK_SIZE - 8);
    return MCD_BLOCK_SIZE;
}

uint32_t megacd_stream_state_size(const uint8_t *signature)
{
    return older_signature(signature) ? MCD_BLOCK_SIZE - 8 : MCD_BLOCK_SIZE;
}

uint32_t megacd_load_state(const uint8_t *buffer, uint32_t length, const uint8_t *signature)
{
    mcd_block.loads++;
    std::memcpy(mcd_block.signature, signature, 16);
    const uint32_t size = megacd_stream_state_size(signature);
    if (mcd_block.refuse || length < size || std::memcmp(buffer, "MCDB", 4) != 0) return 0;
    mcd_block.value = get_le32(buffer + 4);
    return size;
}
